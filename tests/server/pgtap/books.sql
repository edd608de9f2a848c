-- database: demo
-- The books of a round (kept by triggers) and the officials' functions jov-admin calls: who may call
-- them, what the turnout and the audit count, that the audit finds books that do not agree, that an
-- import is whole or refused, and that none of them tells one minister's choice from another's.
BEGIN;
\ir _helpers.sql
SELECT no_plan();

SELECT id AS session FROM vote.voting_session WHERE is_current \gset

CREATE FUNCTION pg_temp.audit(p_session integer) RETURNS jsonb LANGUAGE sql AS $$
    SELECT pg_temp.official(format('SELECT * FROM vote_admin.audit_round(%s)', p_session))
$$;
CREATE FUNCTION pg_temp.audit_passed(p_session integer) RETURNS boolean[] LANGUAGE sql AS $$
    SELECT ARRAY(SELECT (c ->> 'passed')::boolean FROM jsonb_array_elements(pg_temp.audit(p_session)) AS c)
$$;
CREATE FUNCTION pg_temp.books(p_session integer) RETURNS jsonb LANGUAGE sql AS $$
    SELECT pg_temp.official(format('SELECT * FROM vote_admin.round_books(%s)', p_session)) -> 0
$$;
CREATE FUNCTION pg_temp.vote(p_file_number integer, p_names text[], p_role text DEFAULT 'velto_admin') RETURNS text
LANGUAGE sql AS $$
    SELECT pg_temp.client_submit(pg_temp.client_eligibility(pg_temp.minister(p_file_number), p_role) ->> 'ballotid',
                                 format('''{%s}''', (SELECT string_agg(pg_temp.candidate(n)::text, ',') FROM unnest(p_names) AS n)),
                                 p_role) ->> 'submitvote'
$$;

-- --- Who may call what

SELECT is(ARRAY(SELECT format('%s %s %s %s', p.oid::regprocedure, pg_get_userbyid(p.proowner), p.prosecdef, p.proconfig)
                FROM pg_proc AS p
                WHERE p.proname IN ('import_individuals', 'set_candidates_from_register', 'set_voters_from_register',
                                    'round_books', 'audit_round', 'open_round_books', 'record_ballot_event', 'count_choices')
                ORDER BY 1),
    ARRAY['vote.count_choices() vote_owner t {"search_path=pg_catalog, pg_temp"}',
          'vote.open_round_books() vote_owner t {"search_path=pg_catalog, pg_temp"}',
          'vote.record_ballot_event() vote_owner t {"search_path=pg_catalog, pg_temp"}',
          'vote_admin.audit_round(integer,integer) vote_owner t {"search_path=pg_catalog, pg_temp"}',
          'vote_admin.import_individuals(text,text[],text[],integer[]) vote_owner t {"search_path=pg_catalog, pg_temp"}',
          'vote_admin.round_books(integer,integer) vote_owner t {"search_path=pg_catalog, pg_temp"}',
          'vote_admin.set_candidates_from_register(integer) vote_owner t {"search_path=pg_catalog, pg_temp"}',
          'vote_admin.set_voters_from_register(integer) vote_owner t {"search_path=pg_catalog, pg_temp"}'],
    'the books'' functions belong to vote_owner, run as it and pin their search_path');
SELECT is(ARRAY(SELECT format('%s %s', r.rolname, p.oid::regprocedure) FROM pg_proc AS p
                CROSS JOIN (SELECT rolname FROM pg_roles WHERE rolname IN ('velto_admin', 'jov_official', 'vote_device_keeper')
                            UNION ALL SELECT 'public') AS r
                WHERE p.proname IN ('import_individuals', 'set_candidates_from_register', 'set_voters_from_register',
                                    'round_books', 'audit_round', 'open_round_books', 'record_ballot_event', 'count_choices')
                  AND has_function_privilege(r.rolname, p.oid, 'EXECUTE')
                ORDER BY 1),
    ARRAY['jov_official vote_admin.audit_round(integer,integer)',
          'jov_official vote_admin.import_individuals(text,text[],text[],integer[])',
          'jov_official vote_admin.round_books(integer,integer)',
          'jov_official vote_admin.set_candidates_from_register(integer)',
          'jov_official vote_admin.set_voters_from_register(integer)'],
    'only the officials may call them; the triggers'' functions nobody');
SELECT is(ARRAY(SELECT format('%s %s', r.role, c.relname) FROM pg_class AS c
                CROSS JOIN (VALUES ('velto_admin'), ('jov_official')) AS r (role)
                WHERE c.oid IN ('vote.ballot_event'::regclass, 'vote.round_books'::regclass, 'vote.register_list'::regclass)
                  AND has_any_column_privilege(r.role, c.oid, 'SELECT')),
    '{}'::text[], 'neither the client nor the officials read the books'' tables');

-- --- The turnout while voting is open: counts only

SELECT pg_temp.new_device('books_tab') AS tab \gset
SELECT is(pg_temp.vote(1001, ARRAY['Abena Mensah', 'Bram Visser']), 'true', 'a ballot is cast');
SELECT is(pg_temp.vote(1002, ARRAY['Abena Mensah'], :'tab'), 'true', 'one from a device''s own role');
SELECT (pg_temp.client_eligibility(pg_temp.minister(1003), :'tab') ->> 'ballotid') AS abandoned \gset
SELECT is(pg_temp.client_delete(:'abandoned', :'tab'), 1::bigint, 'a device deletes the ballot it opened');
SELECT pg_temp.client_eligibility(pg_temp.minister(1004));
SELECT pg_temp.client_eligibility(pg_temp.minister(1004)); -- taken over: not a second ballot
-- A lost device's open ballot, removed by its revocation (which runs as the device keeper).
SELECT pg_temp.new_device('books_lost') AS lost \gset
SELECT pg_temp.client_eligibility(pg_temp.minister(1005), :'lost');
SELECT pg_temp.official(format('SELECT vote_admin.revoke_device(%L)', :'lost'));
SELECT is(pg_temp.books(:session),
    '{"round_number": 1, "voting_open": true, "tallied": false, "voters": 25, "opened": 5, "ballots_cast": 2,
      "abandoned": 2, "still_open": 1}'::jsonb,
    'the turnout counts ballots opened, cast, abandoned and still open');
SELECT throws_ok(format('SELECT pg_temp.audit(%s)', :session), 'P0001',
    format('Voting is open in round 1 of session %s: close it before the audit.', :session),
    'no audit while voting is open');

-- --- The audit of a closed round

SELECT pg_temp.official(format('SELECT vote_admin.close_voting(%s)', :session));
SELECT is(pg_temp.audit(:session), '[
    {"check_name": "ballots opened = cast + abandoned + still open", "expected": 5, "found": 5, "passed": true},
    {"check_name": "ballots cast = cast ballots in the ballot table (none uncast or removed)", "expected": 2, "found": 2, "passed": true},
    {"check_name": "cast ballots = ministers with a cast ballot (none cast twice)", "expected": 2, "found": 2, "passed": true},
    {"check_name": "choices of the cast ballots = total of the counters", "expected": null, "found": null, "passed": true},
    {"check_name": "every cast ballot chose 1 to 5 candidates", "expected": null, "found": null, "passed": true}]'::jsonb,
    'the books of a closed round agree; the sums of the choices stay hidden until the tally');
SELECT pg_temp.official(format('SELECT * FROM vote_admin.tally_round(%s)', :session));
SELECT is(ARRAY(SELECT format('%s %s', c ->> 'expected', c ->> 'found') FROM jsonb_array_elements(pg_temp.audit(:session)) AS c),
    ARRAY['5 5', '2 2', '2 2', '3 3', '2 3'], 'once tallied, the sums are shown');

-- Books that do not agree, each made behind the functions' back (as only the owner could).
CREATE TEMP TABLE tampering (label text, statement text, failed boolean[]);
INSERT INTO tampering VALUES
    ('a counter raised with the triggers off',
     'SET LOCAL session_replication_role = replica; UPDATE vote.candidate_tally SET votes = votes + 1 WHERE shard = 0 AND candidate_id = '
         || pg_temp.candidate('Chidi Okafor'),
     ARRAY[true, true, true, false, true]),
    ('a cast ballot removed',
     'DELETE FROM vote.ballot_record WHERE ballot_cast AND minister_id = ' || pg_temp.minister(1001),
     ARRAY[true, false, true, true, true]),
    ('a cast ballot made uncast',
     'UPDATE vote.ballot_record SET ballot_cast = false, replay_receipt = NULL, receipt_expires = NULL WHERE ballot_cast AND minister_id = '
         || pg_temp.minister(1002),
     ARRAY[false, false, true, true, true]),
    ('a second cast ballot for a minister',
     'SET LOCAL session_replication_role = replica; DROP INDEX vote.ballot_one_per_minister_and_round; '
         || 'INSERT INTO vote.ballot_record (id, session_id, round_number, minister_id, device_role, ballot_cast) '
         || format('VALUES (42, %s, 1, %s, ''velto_admin'', true)', :session, pg_temp.minister(1001)),
     ARRAY[true, false, false, true, true]);
CREATE FUNCTION pg_temp.tampered(p_statement text) RETURNS boolean[] LANGUAGE plpgsql AS $$
DECLARE
    v_passed boolean[];
BEGIN
    EXECUTE p_statement;
    SET LOCAL session_replication_role = origin;
    v_passed := pg_temp.audit_passed(current_setting('books.session')::integer);
    RAISE EXCEPTION USING ERRCODE = 'JVT00', MESSAGE = v_passed::text;
EXCEPTION WHEN SQLSTATE 'JVT00' THEN
    RETURN SQLERRM::boolean[];
END
$$;
SELECT set_config('books.session', :'session', true);
SELECT is(pg_temp.tampered(statement), failed, 'the audit finds it: ' || label) FROM tampering;
SELECT is(pg_temp.audit_passed(:session), ARRAY[true, true, true, true, true], 'and the books are whole again');

-- The next round abandons the ballot left open.
SELECT pg_temp.official(format('SELECT vote_admin.next_round(%s)', :session));
SELECT is(pg_temp.official(format('SELECT opened, ballots_cast, abandoned, still_open FROM vote_admin.round_books(%s, 1)', :session)) -> 0,
    '{"opened": 5, "ballots_cast": 2, "abandoned": 3, "still_open": 0}', 'the next round abandons round 1''s open ballot');
SELECT is(pg_temp.official(format('SELECT opened, ballots_cast, abandoned, still_open FROM vote_admin.round_books(%s)', :session)) -> 0,
    '{"opened": 0, "ballots_cast": 0, "abandoned": 0, "still_open": 0}', 'and round 2 starts with empty books');

-- --- Importing the register: all or nothing

SELECT count(*) AS register FROM public.fmindividual \gset
SELECT is(pg_temp.official($$SELECT * FROM vote_admin.import_individuals('ministers', '{Ann,"",Cy,Di,Ed}',
                                 '{Lee,"  ",Ng,Oh,Po}', '{5001,5002,NULL,5001,1001}')$$),
    '[{"list_row": 2, "problem": "missing name"},
      {"list_row": 3, "problem": "missing file number"},
      {"list_row": 4, "problem": "duplicate file number 5001 (also on row 1)"},
      {"list_row": 5, "problem": "duplicate file number 1001 (in the register already)"}]'::jsonb,
    'every bad row is named, with what is wrong');
SELECT is((SELECT count(*) FROM public.fmindividual), :register::bigint, 'and nothing is imported');
SELECT throws_ok($$SELECT pg_temp.official('SELECT * FROM vote_admin.import_individuals(''ministers'', ''{a}'', ''{}'', ''{1}'')')$$,
    'P0001', 'The first names, last names and file numbers must be given for every row.', 'arrays of unequal length are refused');
SELECT is(pg_temp.official($$SELECT * FROM vote_admin.import_individuals('candidates', '{Xena,Yuri}', '{Ray,Sol}', '{NULL,6001}')$$),
    '[]', 'a good list is imported');
SELECT is(ARRAY(SELECT format('%s %s %s', i.firstname, i.ministerfilenumber, l.list) FROM public.fmindividual AS i
                JOIN vote.register_list AS l ON l.individual_id = i.id ORDER BY i.id),
    ARRAY['Xena  candidates', 'Yuri 6001 candidates'], 'with its list');
SELECT is(pg_temp.official(format('SELECT vote_admin.set_candidates_from_register(%s) AS n', :session)) -> 0 ->> 'n', '2',
    'the imported candidates become the candidates of the coming round');
SELECT is(pg_temp.official(format('SELECT vote_admin.set_voters_from_register(%s) AS n', :session)) -> 0 ->> 'n', '25',
    'every minister votes; a candidate''s file number does not make a voter');

-- --- Nothing here tells one minister's choice from another's

CREATE FUNCTION pg_temp.officials_see(p_ballots jsonb) RETURNS jsonb LANGUAGE plpgsql AS $$
DECLARE
    v_ballot jsonb;
    v_session integer;
    v_seen jsonb := '[]';
BEGIN
    SELECT id INTO v_session FROM vote.voting_session WHERE is_current;
    UPDATE vote.voting_session SET round_number = 7, voting_open = false WHERE id = v_session;
    PERFORM pg_temp.official(format('SELECT vote_admin.set_candidates(%s, %L)', v_session,
                                    ARRAY(SELECT id FROM public.fmindividual WHERE ministerfilenumber IS NULL)));
    PERFORM pg_temp.official(format('SELECT vote_admin.open_voting(%s)', v_session));
    FOR v_ballot IN SELECT * FROM jsonb_array_elements(p_ballots) LOOP
        PERFORM pg_temp.vote((v_ballot ->> 0)::integer, ARRAY(SELECT jsonb_array_elements_text(v_ballot -> 1)));
        v_seen := v_seen || jsonb_build_array(pg_temp.books(v_session));
    END LOOP;
    PERFORM pg_temp.official(format('SELECT vote_admin.close_voting(%s)', v_session));
    v_seen := v_seen || jsonb_build_array(pg_temp.audit(v_session));
    PERFORM pg_temp.official(format('SELECT * FROM vote_admin.tally_round(%s)', v_session));
    RETURN v_seen || jsonb_build_array(pg_temp.audit(v_session), pg_temp.books(v_session));
END
$$;
SAVEPOINT before_the_vote;
SELECT pg_temp.officials_see('[[1011, ["Abena Mensah"]], [1012, ["Bram Visser", "Chidi Okafor"]], [1013, ["Dmitri Volkov"]]]') AS first \gset
ROLLBACK TO SAVEPOINT before_the_vote;
SELECT pg_temp.officials_see('[[1011, ["Bram Visser", "Chidi Okafor"]], [1012, ["Dmitri Volkov"]], [1013, ["Abena Mensah"]]]') AS swapped \gset
ROLLBACK TO SAVEPOINT before_the_vote;
SELECT pg_temp.officials_see('[[1011, ["Abena Mensah"]], [1012, ["Bram Visser", "Chidi Okafor"]], [1013, ["Dmitri Volkov", "van Dijk"]]]') AS other \gset
ROLLBACK TO SAVEPOINT before_the_vote;
SELECT is(:'swapped'::jsonb, :'first'::jsonb, 'the turnout and the audit look the same when ministers swap their choices');
SELECT isnt(:'other'::jsonb, :'first'::jsonb, 'they do count the choices once the round is tallied');

SELECT * FROM finish();
ROLLBACK;
