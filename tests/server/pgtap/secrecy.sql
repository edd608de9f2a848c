-- database: demo
-- Secrecy: after ballots are cast, nothing the client's role or the officials' role can read ties
-- a minister to a choice. Shown by indistinguishability: elections that differ only in which
-- minister chose what, or in the order the ballots were cast, look exactly the same to both roles:
-- every row of every table either may read (in the order the server returns it), every answer of
-- every function either may call, and the writes each submission made, as the statistics any
-- role may read count them.
BEGIN;
\ir _helpers.sql
SELECT no_plan();

SELECT id AS session FROM vote.voting_session WHERE is_current \gset

-- Everything both roles can see.
CREATE FUNCTION pg_temp.observe(p_session integer) RETURNS jsonb LANGUAGE plpgsql AS $$
DECLARE
    v_seen jsonb := '{}';
    v_rel record;
    v_columns text;
BEGIN
    FOR v_rel IN
        SELECT r.role, c.oid, format('%I.%I', n.nspname, c.relname) AS name
        FROM pg_class AS c JOIN pg_namespace AS n ON n.oid = c.relnamespace
        CROSS JOIN (VALUES ('velto_admin'), ('jov_official')) AS r (role)
        WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname !~ '^pg_(toast|temp)'
          AND c.relkind IN ('r', 'p', 'v', 'm', 'f')
          AND NOT EXISTS (SELECT FROM pg_depend AS d
                          WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid AND d.deptype = 'e')
          AND has_any_column_privilege(r.role, c.oid, 'SELECT')
        ORDER BY 1, 3
    LOOP
        SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) INTO v_columns
        FROM pg_attribute AS a
        WHERE a.attrelid = v_rel.oid AND a.attnum > 0 AND NOT a.attisdropped
          AND has_column_privilege(v_rel.role, v_rel.oid, a.attnum, 'SELECT');
        v_seen := v_seen || jsonb_build_object(v_rel.role || ' reads ' || v_rel.name,
                                               pg_temp.as_role(v_rel.role, format('SELECT %s FROM %s', v_columns, v_rel.name)));
    END LOOP;
    RETURN v_seen || jsonb_build_object(
        'current session', pg_temp.as_role('velto_admin', 'SELECT * FROM vote.get_current_session()'),
        'candidates', pg_temp.as_role('velto_admin', 'SELECT * FROM vote.get_candidates_for_session()'),
        'eligibility of every minister', (SELECT jsonb_agg(pg_temp.client_eligibility(pg_temp.minister(f)) ORDER BY f)
                                          FROM generate_series(1001, 1006) AS f),
        'sessions', pg_temp.as_role('jov_official', 'SELECT * FROM vote_admin.list_sessions()'),
        'register', pg_temp.as_role('jov_official', 'SELECT * FROM vote_admin.list_individuals()'),
        'turnout', pg_temp.as_role('jov_official', format('SELECT * FROM vote_admin.round_turnout(%s)', p_session)),
        'tally', pg_temp.as_role('jov_official', format('SELECT * FROM vote_admin.tally_round(%s)', p_session)));
END
$$;

-- This backend's count of rows inserted, updated and deleted per table of the vote schema.
CREATE FUNCTION pg_temp.writes() RETURNS jsonb LANGUAGE sql AS $$
    SELECT jsonb_object_agg(c.relname, jsonb_build_array(pg_stat_get_xact_tuples_inserted(c.oid),
                                                         pg_stat_get_xact_tuples_updated(c.oid),
                                                         pg_stat_get_xact_tuples_deleted(c.oid)))
    FROM pg_class AS c WHERE c.relnamespace = 'vote'::regnamespace AND c.relkind = 'r'
$$;

-- Casts the ballots in the order given ([[file number, [candidate names]], …]) through the client's
-- statements, closes the vote and returns what was seen: after each submission, the writes it made
-- (a device may read the statistics) and, at the end, everything above.
CREATE FUNCTION pg_temp.election(p_session integer, p_ballots jsonb) RETURNS jsonb LANGUAGE plpgsql AS $$
DECLARE
    v_ballot jsonb;
    v_key text;
    v_before jsonb;
    v_steps jsonb := '[]';
BEGIN
    FOR v_ballot IN SELECT * FROM jsonb_array_elements(p_ballots) LOOP
        v_key := pg_temp.client_eligibility(pg_temp.minister((v_ballot ->> 0)::integer)) ->> 'ballotid';
        v_before := pg_temp.writes();
        IF (pg_temp.client_submit(v_key, format('''{%s}''', (SELECT string_agg(pg_temp.candidate(n)::text, ',')
                                                           FROM jsonb_array_elements_text(v_ballot -> 1) AS n)))
            ->> 'submitvote') IS DISTINCT FROM 'true' THEN
            RAISE EXCEPTION 'the ballot % was not accepted', v_ballot;
        END IF;
        v_steps := v_steps || jsonb_build_array((SELECT jsonb_object_agg(a.key, jsonb_build_array(
                                                     (a.value ->> 0)::bigint - (v_before -> a.key ->> 0)::bigint,
                                                     (a.value ->> 1)::bigint - (v_before -> a.key ->> 1)::bigint,
                                                     (a.value ->> 2)::bigint - (v_before -> a.key ->> 2)::bigint))
                                                 FROM jsonb_each(pg_temp.writes()) AS a));
    END LOOP;
    PERFORM pg_temp.as_role('jov_official', format('SELECT vote_admin.close_voting(%s)', p_session));
    RETURN jsonb_build_object('writes per submission', v_steps, 'seen', pg_temp.observe(p_session));
END
$$;

SAVEPOINT before_the_vote;
SELECT pg_temp.election(:session, '[[1001, ["Abena Mensah"]], [1002, ["Bram Visser", "Chidi Okafor"]],
                                   [1003, ["Dmitri Volkov"]], [1004, ["Abena Mensah", "Dmitri Volkov", "van Dijk"]]]') AS first \gset
ROLLBACK TO SAVEPOINT before_the_vote;
SELECT pg_temp.election(:session, '[[1001, ["Bram Visser", "Chidi Okafor"]], [1002, ["Abena Mensah", "Dmitri Volkov", "van Dijk"]],
                                   [1003, ["Abena Mensah"]], [1004, ["Dmitri Volkov"]]]') AS swapped \gset
ROLLBACK TO SAVEPOINT before_the_vote;
SELECT pg_temp.election(:session, '[[1004, ["Abena Mensah", "Dmitri Volkov", "van Dijk"]], [1002, ["Bram Visser", "Chidi Okafor"]],
                                   [1001, ["Abena Mensah"]], [1003, ["Dmitri Volkov"]]]') AS reordered \gset
ROLLBACK TO SAVEPOINT before_the_vote;
SELECT pg_temp.election(:session, '[[1001, ["Elena Rossi"]], [1002, ["Bram Visser", "Chidi Okafor"]],
                                   [1003, ["Dmitri Volkov"]], [1004, ["Abena Mensah", "Dmitri Volkov", "van Dijk"]]]') AS other \gset
ROLLBACK TO SAVEPOINT before_the_vote;

SELECT is(:'swapped'::jsonb, :'first'::jsonb,
    'choices swapped between ministers (also how many each chose) look exactly the same');
SELECT is(:'reordered'::jsonb, :'first'::jsonb, 'the same ballots cast in another order look exactly the same');

-- The observation is not blind: it sees the result, and a different result.
SELECT is(:'first'::jsonb -> 'seen' -> 'tally' -> 0,
    jsonb_build_object('candidate_id', pg_temp.candidate('Abena Mensah'), 'candidate_name', 'Abena Mensah', 'votes', 2),
    'what the roles see includes the tally');
SELECT is(:'first'::jsonb -> 'seen' -> 'turnout', '[{"voters": 25, "ballots_cast": 4}]', 'and the turnout');
SELECT isnt(:'other'::jsonb, :'first'::jsonb, 'a different set of choices looks different');
SELECT ok((SELECT bool_and((s -> 'candidate_tally' ->> 1)::integer = 40) FROM jsonb_array_elements(:'first'::jsonb -> 'writes per submission') AS s),
    'each submission updates all 40 counters of its shard, whatever it chose');
SELECT is(jsonb_array_length(:'first'::jsonb -> 'seen' -> 'velto_admin reads vote.ballot'), 0,
    'the client''s role sees no cast ballot');

SELECT * FROM finish();
ROLLBACK;
