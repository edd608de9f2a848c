-- The election officials' functions (role jov_official). Officials work at a console, so a wrong
-- step raises an error with a plain message. None of them returns anything that ties a minister to
-- a choice: tallies are counts per candidate, and only of a round whose voting is over.

SET LOCAL ROLE vote_owner;

-- The session row, locked against other officials' changes (submissions only key-share lock it: closing
-- the vote waits for them through the shards of the counters, see close_voting).
CREATE FUNCTION vote_admin.locked_session(p_session integer) RETURNS vote.voting_session
LANGUAGE plpgsql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session;
BEGIN
    SELECT * INTO v_session FROM vote.voting_session WHERE id = p_session FOR NO KEY UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'There is no voting session %.', p_session;
    END IF;
    RETURN v_session;
END
$$;

-- Creates a session for a committee (created too when new), in round 1 with voting closed, and
-- makes it the current session: the one the voting devices see.
CREATE FUNCTION vote_admin.create_session(p_committee text, p_total_allowed integer) RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_committee integer;
    v_session integer;
BEGIN
    IF p_committee IS NULL OR btrim(p_committee) = '' THEN
        RAISE EXCEPTION 'The committee needs a name.';
    END IF;
    IF p_total_allowed IS NULL OR p_total_allowed < 1 THEN
        RAISE EXCEPTION 'A ballot must allow at least one candidate.';
    END IF;
    PERFORM FROM vote.voting_session WHERE is_current AND voting_open FOR NO KEY UPDATE;
    IF FOUND THEN
        RAISE EXCEPTION 'Voting is open in the current session: close it first.';
    END IF;
    INSERT INTO vote.committee (name) VALUES (p_committee) ON CONFLICT (name) DO NOTHING;
    SELECT id INTO v_committee FROM vote.committee WHERE name = p_committee;
    UPDATE vote.voting_session SET is_current = false WHERE is_current;
    INSERT INTO vote.voting_session (committee_id, total_allowed, is_current)
    VALUES (v_committee, p_total_allowed, true)
    RETURNING id INTO v_session;
    RETURN v_session;
END
$$;

-- Replaces the candidates of the session's coming round. A round's candidates are fixed when it
-- first opens; change them before that, or with next_round.
CREATE FUNCTION vote_admin.set_candidates(p_session integer, p_individual_ids integer[]) RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session := vote_admin.locked_session(p_session);
    v_missing integer;
BEGIN
    IF EXISTS (SELECT FROM vote.round WHERE session_id = p_session AND round_number = v_session.round_number) THEN
        RAISE EXCEPTION 'Round % of session % has been opened already: its candidates are fixed. Start the next round to change them.',
            v_session.round_number, p_session;
    END IF;
    IF p_individual_ids IS NULL OR array_position(p_individual_ids, NULL) IS NOT NULL THEN
        RAISE EXCEPTION 'The list of candidates must not be or hold NULL.';
    END IF;
    SELECT x INTO v_missing FROM unnest(p_individual_ids) AS x
    WHERE NOT EXISTS (SELECT FROM public.fmindividual WHERE id = x) LIMIT 1;
    IF FOUND THEN
        RAISE EXCEPTION 'There is no individual %.', v_missing;
    END IF;
    DELETE FROM vote.candidate WHERE session_id = p_session;
    INSERT INTO vote.candidate (session_id, individual_id)
    SELECT DISTINCT p_session, x FROM unnest(p_individual_ids) AS x;
    RETURN (SELECT count(*) FROM vote.candidate WHERE session_id = p_session);
END
$$;

-- Replaces the ministers who may vote in the session (individuals with a file number).
CREATE FUNCTION vote_admin.set_voters(p_session integer, p_individual_ids integer[]) RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session := vote_admin.locked_session(p_session);
    v_bad integer;
BEGIN
    IF v_session.voting_open THEN
        RAISE EXCEPTION 'Voting is open in session %: close it before changing the voters.', p_session;
    END IF;
    IF p_individual_ids IS NULL OR array_position(p_individual_ids, NULL) IS NOT NULL THEN
        RAISE EXCEPTION 'The list of voters must not be or hold NULL.';
    END IF;
    SELECT x INTO v_bad FROM unnest(p_individual_ids) AS x
    WHERE NOT EXISTS (SELECT FROM public.fmindividual WHERE id = x AND ministerfilenumber IS NOT NULL) LIMIT 1;
    IF FOUND THEN
        RAISE EXCEPTION 'Individual % is not a minister with a file number, so cannot log in to vote.', v_bad;
    END IF;
    DELETE FROM vote.voter WHERE session_id = p_session;
    INSERT INTO vote.voter (session_id, individual_id)
    SELECT DISTINCT p_session, x FROM unnest(p_individual_ids) AS x;
    RETURN (SELECT count(*) FROM vote.voter WHERE session_id = p_session);
END
$$;

-- Opens voting in the current round of the current session. The first opening of a round fixes
-- its candidates: their counters are created, all at zero, in every shard of the round (the shards'
-- books rows come with the round, 06_books).
CREATE FUNCTION vote_admin.open_voting(p_session integer) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session := vote_admin.locked_session(p_session);
    v_round vote.round;
BEGIN
    IF NOT v_session.is_current THEN
        RAISE EXCEPTION 'Session % is not the current session.', p_session;
    END IF;
    SELECT * INTO v_round FROM vote.round WHERE session_id = p_session AND round_number = v_session.round_number;
    IF FOUND AND v_round.tallied THEN
        RAISE EXCEPTION 'Round % of session % has been tallied: start the next round.', v_session.round_number, p_session;
    END IF;
    IF NOT FOUND THEN
        IF NOT EXISTS (SELECT FROM vote.candidate WHERE session_id = p_session) THEN
            RAISE EXCEPTION 'Session % has no candidates.', p_session;
        END IF;
        INSERT INTO vote.round (session_id, round_number) VALUES (p_session, v_session.round_number);
        INSERT INTO vote.candidate_tally (session_id, round_number, shard, candidate_id)
        SELECT p_session, v_session.round_number, b.shard, c.individual_id
        FROM vote.round_books AS b JOIN vote.candidate AS c ON c.session_id = b.session_id
        WHERE b.session_id = p_session AND b.round_number = v_session.round_number
        ORDER BY b.shard, c.individual_id;
    END IF;
    IF NOT EXISTS (SELECT FROM vote.voter WHERE session_id = p_session) THEN
        RAISE EXCEPTION 'Session % has no voters.', p_session;
    END IF;
    UPDATE vote.voting_session SET voting_open = true WHERE id = p_session;
END
$$;

-- Closes voting. Waits for the submissions in progress (not for those that start meanwhile: they
-- take free shards and are counted before the close ends); every later one is refused. Then folds the
-- round's shards into shard 0: a closed round keeps one total per candidate, and no shard keeps a
-- share of the votes small enough to be a few ballots' choices. Receipts of the last few minutes'
-- ballots are kept until they expire, so that a device resending its submission across the pause is
-- still told that its vote counted.
CREATE FUNCTION vote_admin.close_voting(p_session integer) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session := vote_admin.locked_session(p_session);
BEGIN
    UPDATE vote.voting_session SET voting_open = false WHERE id = v_session.id;
    -- Every shard of the round, in order: this waits for each cast in progress (a cast holds its shard
    -- to its end) and keeps the counters still while they are folded. A cast that gets a shard after
    -- this commits finds voting closed. The books follow the counters (vote.count_choices).
    PERFORM FROM vote.round_books AS b
    WHERE b.session_id = v_session.id AND b.round_number = v_session.round_number
    ORDER BY b.shard
    FOR NO KEY UPDATE;
    UPDATE vote.candidate_tally AS t SET votes = CASE WHEN t.shard = 0 THEN f.total ELSE 0 END
    FROM (SELECT c.candidate_id, sum(c.votes)::integer AS total FROM vote.candidate_tally AS c
          WHERE c.session_id = v_session.id AND c.round_number = v_session.round_number
          GROUP BY c.candidate_id) AS f
    WHERE t.session_id = v_session.id AND t.round_number = v_session.round_number
      AND t.candidate_id = f.candidate_id
      AND t.votes <> CASE WHEN t.shard = 0 THEN f.total ELSE 0 END;
    PERFORM vote.forget_expired_receipts();
END
$$;

-- Moves a closed session to its next round, optionally with new candidates (NULL keeps them).
-- Ballots opened but never cast in the finished round are removed. Returns the new round number.
CREATE FUNCTION vote_admin.next_round(p_session integer, p_candidate_ids integer[] DEFAULT NULL) RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session := vote_admin.locked_session(p_session);
BEGIN
    IF v_session.voting_open THEN
        RAISE EXCEPTION 'Voting is open in session %: close it before the next round.', p_session;
    END IF;
    IF NOT EXISTS (SELECT FROM vote.round WHERE session_id = p_session AND round_number = v_session.round_number) THEN
        RAISE EXCEPTION 'Round % of session % has not been opened yet.', v_session.round_number, p_session;
    END IF;
    DELETE FROM vote.ballot_record
    WHERE session_id = p_session AND round_number = v_session.round_number AND NOT ballot_cast;
    UPDATE vote.voting_session SET round_number = round_number + 1 WHERE id = p_session;
    IF p_candidate_ids IS NOT NULL THEN
        PERFORM vote_admin.set_candidates(p_session, p_candidate_ids);
    END IF;
    RETURN v_session.round_number + 1;
END
$$;

-- The result of a round whose voting is over (default: the current round): votes per candidate.
-- Tallying the current round fixes it: it cannot be opened again, so no one can learn a single
-- ballot by tallying, reopening for one more vote and tallying again.
CREATE FUNCTION vote_admin.tally_round(p_session integer, p_round integer DEFAULT NULL)
RETURNS TABLE (candidate_id integer, candidate_name text, votes integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session := vote_admin.locked_session(p_session);
    v_round integer := coalesce(p_round, v_session.round_number);
BEGIN
    IF NOT EXISTS (SELECT FROM vote.round AS r WHERE r.session_id = p_session AND r.round_number = v_round) THEN
        RAISE EXCEPTION 'Round % of session % has not been held.', v_round, p_session;
    END IF;
    IF v_round = v_session.round_number AND v_session.voting_open THEN
        RAISE EXCEPTION 'Voting is open in round % of session %: close it before the tally.', v_round, p_session;
    END IF;
    PERFORM vote.forget_expired_receipts();
    UPDATE vote.round AS r SET tallied = true WHERE r.session_id = p_session AND r.round_number = v_round;
    RETURN QUERY
    SELECT t.candidate_id, btrim(concat_ws(' ', i.firstname, i.lastname)), t.votes
    FROM (SELECT c.candidate_id, sum(c.votes)::integer AS votes FROM vote.candidate_tally AS c
          WHERE c.session_id = p_session AND c.round_number = v_round
          GROUP BY c.candidate_id) AS t
    JOIN public.fmindividual AS i ON i.id = t.candidate_id
    ORDER BY t.votes DESC, 2, t.candidate_id;
END
$$;

-- How many of the session's voters have cast a ballot in a round (default: the current round).
CREATE FUNCTION vote_admin.round_turnout(p_session integer, p_round integer DEFAULT NULL)
RETURNS TABLE (ballots_cast integer, voters integer)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT (SELECT count(*) FROM vote.ballot_record AS b
            WHERE b.session_id = s.id AND b.round_number = coalesce(p_round, s.round_number) AND b.ballot_cast)::integer,
           (SELECT count(*) FROM vote.voter AS v WHERE v.session_id = s.id)::integer
    FROM vote.voting_session AS s
    WHERE s.id = p_session
$$;

CREATE FUNCTION vote_admin.list_sessions()
RETURNS TABLE (session_id integer, committee text, round_number integer, total_allowed integer,
               voting_open boolean, is_current boolean)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT s.id, c.name, s.round_number, s.total_allowed, s.voting_open, s.is_current
    FROM vote.voting_session AS s
    JOIN vote.committee AS c ON c.id = s.committee_id
    ORDER BY s.id
$$;

-- The register, to find the ids of candidates and voters.
CREATE FUNCTION vote_admin.list_individuals()
RETURNS TABLE (id integer, name text, ministerfilenumber integer)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT i.id, btrim(concat_ws(' ', i.firstname, i.lastname)), i.ministerfilenumber
    FROM public.fmindividual AS i
    ORDER BY 2, i.id
$$;

RESET ROLE;

GRANT USAGE ON SCHEMA vote TO vote_device_keeper;
GRANT USAGE, CREATE ON SCHEMA vote_admin TO vote_device_keeper;
GRANT SELECT, INSERT, UPDATE ON vote.device TO vote_device_keeper;
GRANT SELECT (id, device_role, ballot_cast), DELETE ON vote.ballot_record TO vote_device_keeper;

-- Devices with login roles of their own, and the sessions of every device. These run as
-- vote_device_keeper, the one role that may create login roles and end other sessions; vote_owner,
-- which runs everything else, can do neither.
SET LOCAL ROLE vote_device_keeper;

-- Whether a login role is the shared client role or one of its members (a device's own role).
CREATE FUNCTION vote_admin.is_client_role(p_role name) RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p_role = 'velto_admin'
        OR EXISTS (SELECT FROM pg_catalog.pg_auth_members AS m JOIN pg_catalog.pg_roles AS r ON r.oid = m.member
                   WHERE m.roleid = 'velto_admin'::regrole AND r.rolname = p_role)
$$;

-- What every client login role carries: its statements are neither shown to other sessions nor logged
-- (every device may read its own sessions' activity, and statements hold ballot keys); no statement,
-- lock wait or open transaction lasts much longer than a real one needs; no large temporary files; and a
-- vote the device was told of is on disk before it is told, whatever a server tuned for speed says
-- (synchronous_commit off loses the last commits of a crash, acknowledged ones too).
CREATE FUNCTION vote_admin.apply_client_settings(p_role name, p_connection_limit integer) RETURNS void
LANGUAGE plpgsql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_setting text;
BEGIN
    FOREACH v_setting IN ARRAY ARRAY[
        'track_activities = off', 'log_statement = none', 'log_min_duration_statement = -1',
        'log_min_error_statement = panic', 'statement_timeout = ''30s''', 'lock_timeout = ''10s''',
        'idle_in_transaction_session_timeout = ''30s''', 'temp_file_limit = ''16MB''',
        'synchronous_commit = on']
    LOOP
        EXECUTE format('ALTER ROLE %I SET %s', p_role, v_setting);
    END LOOP;
    EXECUTE format('ALTER ROLE %I CONNECTION LIMIT %s', p_role, p_connection_limit);
END
$$;

-- Adds a device: a login role of its own, member of the client role, and returns its password (made
-- here, from the server's strong random source, so it crosses no command line and no statement).
CREATE FUNCTION vote_admin.add_device(p_name text) RETURNS text
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_password text := encode(uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid()), 'hex');
BEGIN
    IF p_name IS NULL OR p_name !~ '^[a-z][a-z0-9_]{2,39}$' OR p_name ~ '^pg_' THEN
        RAISE EXCEPTION 'A device name is 3 to 40 lower-case letters, digits and underscores, starting with a letter (and not with pg_).';
    END IF;
    IF EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = p_name) THEN
        RAISE EXCEPTION 'A role named % exists already.', p_name;
    END IF;
    EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS '
                   'INHERIT IN ROLE velto_admin', p_name, v_password);
    PERFORM vote_admin.apply_client_settings(p_name, 2);
    INSERT INTO vote.device (role_name) VALUES (p_name);
    RETURN v_password;
END
$$;

-- Revokes a device (a lost one, say): it can no longer log in, its sessions end, and the ballots it
-- holds open are removed. The role stays, so the list keeps the record. Returns the sessions ended.
CREATE FUNCTION vote_admin.revoke_device(p_name text) RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_ended integer;
BEGIN
    IF NOT EXISTS (SELECT FROM vote.device WHERE role_name = p_name) THEN
        RAISE EXCEPTION 'There is no device %.', p_name;
    END IF;
    EXECUTE format('ALTER ROLE %I NOLOGIN PASSWORD NULL', p_name);
    UPDATE vote.device SET revoked = coalesce(revoked, now()) WHERE role_name = p_name;
    SELECT count(*) FILTER (WHERE pg_catalog.pg_terminate_backend(a.pid, 5000))::integer INTO v_ended
    FROM pg_catalog.pg_stat_activity AS a WHERE a.usename = p_name;
    DELETE FROM vote.ballot_record WHERE device_role = p_name AND NOT ballot_cast;
    RETURN v_ended;
END
$$;

CREATE FUNCTION vote_admin.list_devices()
RETURNS TABLE (device name, added timestamptz, revoked timestamptz, can_log_in boolean, sessions integer)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT d.role_name, d.added, d.revoked, coalesce(r.rolcanlogin, false),
           (SELECT count(*) FROM pg_catalog.pg_stat_activity AS a WHERE a.usename = d.role_name)::integer
    FROM vote.device AS d LEFT JOIN pg_catalog.pg_roles AS r ON r.rolname = d.role_name
    ORDER BY d.role_name
$$;

-- The sessions of the client role and of every device in this database, and whether each holds up
-- another session (a lock another waits for). One that stalls others can be ended with end_device_session.
CREATE FUNCTION vote_admin.device_sessions()
RETURNS TABLE (pid integer, device name, client_addr inet, backend_start timestamptz, blocking_others boolean)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT a.pid, a.usename, a.client_addr, a.backend_start,
           EXISTS (SELECT FROM pg_catalog.pg_stat_activity AS o WHERE a.pid = ANY (pg_catalog.pg_blocking_pids(o.pid)))
    FROM pg_catalog.pg_stat_activity AS a
    WHERE a.datname = current_database() AND vote_admin.is_client_role(a.usename)
    ORDER BY a.backend_start, a.pid
$$;

-- Ends one session of the client role or of a device (never anyone else's). True when it ended.
CREATE FUNCTION vote_admin.end_device_session(p_pid integer) RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_stat_activity AS a
                   WHERE a.pid = p_pid AND a.datname = current_database() AND vote_admin.is_client_role(a.usename)) THEN
        RAISE EXCEPTION 'Process % is not a session of a voting device.', p_pid;
    END IF;
    RETURN pg_catalog.pg_terminate_backend(p_pid, 5000);
END
$$;

RESET ROLE;
REVOKE CREATE ON SCHEMA vote_admin FROM vote_device_keeper;
