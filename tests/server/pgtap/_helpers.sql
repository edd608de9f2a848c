-- Helpers for the pgTAP files (included with \ir after BEGIN). pg_prove connects as a superuser;
-- these run a statement as one of the voting roles, so that its privileges apply exactly as they
-- would to a device or an official. They switch the session user, not just the current role: the
-- server ties a ballot to the login role that asked for it, which is the session user.

-- The rows of a query run as `role`, as a JSON array in the order the query returned them.
CREATE FUNCTION pg_temp.as_role(p_role text, p_sql text) RETURNS jsonb
LANGUAGE plpgsql AS $$
DECLARE
    v_rows jsonb;
BEGIN
    EXECUTE format('SET LOCAL SESSION AUTHORIZATION %I', p_role);
    EXECUTE format('SELECT coalesce(jsonb_agg(to_jsonb(q)), ''[]'') FROM (%s) AS q', p_sql) INTO v_rows;
    RESET SESSION AUTHORIZATION;
    RETURN v_rows;
END
$$;

-- The last row of a query run as `role` (as the client reads its answers), or NULL without rows.
CREATE FUNCTION pg_temp.last_row_as(p_role text, p_sql text) RETURNS jsonb
LANGUAGE sql AS $$
    SELECT r -> (jsonb_array_length(r) - 1) FROM (SELECT pg_temp.as_role(p_role, p_sql) AS r) AS x
$$;

-- A statement without rows (DELETE, CREATE, SET …) run as `role`; the number of rows it touched.
CREATE FUNCTION pg_temp.exec_as(p_role text, p_sql text) RETURNS bigint
LANGUAGE plpgsql AS $$
DECLARE
    v_count bigint;
BEGIN
    EXECUTE format('SET LOCAL SESSION AUTHORIZATION %I', p_role);
    EXECUTE p_sql;
    GET DIAGNOSTICS v_count = ROW_COUNT;
    RESET SESSION AUTHORIZATION;
    RETURN v_count;
END
$$;

-- The client's statements, written as the client writes them, sent by the shared client role or by
-- a device's own role.
CREATE FUNCTION pg_temp.client_eligibility(p_minister integer, p_role text DEFAULT 'velto_admin') RETURNS jsonb
LANGUAGE sql AS $$
    SELECT pg_temp.last_row_as(p_role, format('SELECT * FROM vote.can_minister_login_to_vote(%s)', p_minister))
$$;
CREATE FUNCTION pg_temp.client_submit(p_ballot text, p_candidates text, p_role text DEFAULT 'velto_admin') RETURNS jsonb
LANGUAGE sql AS $$
    SELECT pg_temp.last_row_as(p_role, format('SELECT * FROM vote.submit_vote(%s, %s)', p_ballot, p_candidates))
$$;
CREATE FUNCTION pg_temp.client_delete(p_ballot text, p_role text DEFAULT 'velto_admin') RETURNS bigint
LANGUAGE sql AS $$
    SELECT pg_temp.exec_as(p_role, format('DELETE FROM vote.ballot WHERE id = %s AND ballot_cast=false', p_ballot))
$$;

-- A statement run by an official (the rows, as for as_role), and one the officials' functions refuse with
-- these words (a pgTAP test).
CREATE FUNCTION pg_temp.official(p_sql text) RETURNS jsonb LANGUAGE sql AS $$
    SELECT pg_temp.as_role('jov_official', p_sql)
$$;
CREATE FUNCTION pg_temp.official_refused(p_sql text, p_message text) RETURNS text LANGUAGE sql AS $$
    SELECT throws_ok(format('SELECT pg_temp.official(%L)', p_sql), 'P0001', p_message, 'refused: ' || p_sql)
$$;

-- A device with a login role of its own, added as the officials add one (undone with the test's
-- transaction). Returns its role name.
CREATE FUNCTION pg_temp.new_device(p_name text) RETURNS text
LANGUAGE sql AS $$
    SELECT pg_temp.as_role('jov_official', format('SELECT vote_admin.add_device(%L)', p_name)) IS NOT NULL;
    SELECT p_name
$$;

-- The stored row of a ballot by the key its device holds: under the key while uncast, under the key's
-- spent form once cast.
CREATE FUNCTION pg_temp.ballot(p_key bigint) RETURNS vote.ballot_record
LANGUAGE sql AS $$
    SELECT * FROM vote.ballot_record WHERE id IN (p_key, vote.spent_ballot_id(p_key)) ORDER BY ballot_cast DESC LIMIT 1
$$;

-- The minister id (fmindividual.id) of a file number, and the id of a candidate by full name.
CREATE FUNCTION pg_temp.minister(p_file_number integer) RETURNS integer
LANGUAGE sql AS $$ SELECT id FROM public.fmindividual WHERE ministerfilenumber = p_file_number $$;
CREATE FUNCTION pg_temp.candidate(p_name text) RETURNS integer
LANGUAGE sql AS $$ SELECT id FROM public.fmindividual WHERE btrim(concat_ws(' ', firstname, lastname)) = p_name $$;

-- Everything a vote may write, down to the physical place of each row (an update moves a row
-- even when it writes the same values), and the writes this transaction has counted.
CREATE FUNCTION pg_temp.voting_state() RETURNS text
LANGUAGE sql AS $$
    SELECT md5(concat_ws('|',
        (SELECT string_agg(format('%s %s', b.ctid, b), ';' ORDER BY b.id) FROM vote.ballot_record AS b),
        (SELECT string_agg(format('%s %s', t.ctid, t), ';' ORDER BY t.session_id, t.round_number, t.shard, t.candidate_id)
         FROM vote.candidate_tally AS t),
        (SELECT string_agg(format('%s %s', s.ctid, s), ';' ORDER BY s.id) FROM vote.voting_session AS s),
        (SELECT string_agg(format('%s %s', r.ctid, r), ';' ORDER BY r.session_id, r.round_number) FROM vote.round AS r),
        (SELECT sum(pg_stat_get_xact_tuples_inserted(c.oid) + pg_stat_get_xact_tuples_updated(c.oid)
                    + pg_stat_get_xact_tuples_deleted(c.oid))
         FROM pg_class AS c WHERE c.relnamespace = 'vote'::regnamespace AND c.relkind = 'r')))
$$;

-- The cast ballots of a minister in the current round of the current session.
CREATE FUNCTION pg_temp.cast_ballots(p_minister integer) RETURNS bigint
LANGUAGE sql AS $$
    SELECT count(*) FROM vote.ballot_record AS b JOIN vote.voting_session AS s
        ON s.id = b.session_id AND s.round_number = b.round_number AND s.is_current
    WHERE b.minister_id = p_minister AND b.ballot_cast
$$;

-- The votes counted for a candidate in the current round of the current session.
CREATE FUNCTION pg_temp.votes(p_candidate integer) RETURNS integer
LANGUAGE sql AS $$
    SELECT sum(t.votes)::integer FROM vote.candidate_tally AS t JOIN vote.voting_session AS s
        ON s.id = t.session_id AND s.round_number = t.round_number AND s.is_current
    WHERE t.candidate_id = p_candidate
$$;

-- The result columns of a view, with their types.
CREATE FUNCTION pg_temp.columns(p_view regclass) RETURNS TABLE (name text, type text)
LANGUAGE sql AS $$
    SELECT attname::text, format_type(atttypid, atttypmod) FROM pg_attribute
    WHERE attrelid = p_view AND attnum > 0 AND NOT attisdropped ORDER BY attnum
$$;
