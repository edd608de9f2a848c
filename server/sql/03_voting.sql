-- The functions the voting client calls. Each runs as vote_owner (SECURITY DEFINER) with a pinned
-- search_path and names every object with its schema. Bad input from a device is answered with a
-- refusal in words for the voter, not an SQL error: an error would also write the statement (with
-- its ballot key and choices) to the server log.

SET LOCAL ROLE vote_owner;

-- A random positive 63-bit ballot key. gen_random_uuid() draws from the server's strong random
-- source; the bits a version-4 UUID fixes (version and variant) are left out.
CREATE FUNCTION vote.new_ballot_id() RETURNS bigint
LANGUAGE sql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT (('x' || substr(h, 1, 12) || substr(h, 14, 3) || substr(h, 18, 1))::bit(64)::bigint)
           & 9223372036854775807
    FROM (SELECT replace(gen_random_uuid()::text, '-', '') AS h) AS u
$$;

-- What the stored id of a cast ballot becomes: a one-way digest of its key, positive like every key.
CREATE FUNCTION vote.spent_ballot_id(p_key bigint) RETURNS bigint
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT greatest(1, ('x' || encode(substr(sha256(convert_to('spent ballot key ' || p_key::text, 'UTF8')), 1, 8), 'hex'))::bit(64)::bigint
                       & 9223372036854775807)
$$;

-- The receipt of a cast ballot: sha256 of the key and the sorted candidate ids. The key is not stored
-- once the ballot is cast, so the receipt can only be tested by whoever holds the key.
CREATE FUNCTION vote.replay_receipt(p_key bigint, candidate_ids integer[]) RETURNS bytea
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT sha256(int8send(p_key) || convert_to(array_to_string(candidate_ids, ','), 'UTF8'))
$$;

-- How long a resent submission is still recognised: far longer than a device needs to reconnect and
-- resend (its connect timeout is seconds), short enough that no receipt outlives the moment.
CREATE FUNCTION vote.receipt_lifetime() RETURNS interval
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$ SELECT interval '10 minutes' $$;

-- How many shards of counters a round gets when it first opens: as many casts as this can run side by
-- side. Each shard is a full set of the round's counters, so a round holds this many times as many rows.
CREATE FUNCTION vote.tally_shard_count() RETURNS integer
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$ SELECT 8 $$;

-- Erases the receipts whose time is up. Called by every function that devices and officials call, so a
-- running election keeps no receipt much longer than its lifetime. Rows another transaction holds are
-- left for the next call rather than waited for.
CREATE FUNCTION vote.forget_expired_receipts() RETURNS void
LANGUAGE sql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
    UPDATE vote.ballot_record SET replay_receipt = NULL, receipt_expires = NULL
    WHERE id IN (SELECT id FROM vote.ballot_record WHERE receipt_expires <= now() FOR UPDATE SKIP LOCKED)
$$;

-- Whether the session's login role is a device of its own (not the shared client role, not revoked).
CREATE FUNCTION vote.caller_is_own_device() RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT FROM vote.device WHERE role_name = session_user AND revoked IS NULL)
$$;

-- Every login asks this first, so it also erases the receipts whose time is up. Plain SQL: a device's first
-- call on a new connection then loads and compiles no procedural code.
CREATE FUNCTION vote.get_current_session()
RETURNS TABLE (pitotalallowed integer, piroundnumber integer, pccommitteename text, votingopen boolean)
LANGUAGE sql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT vote.forget_expired_receipts();
    SELECT s.total_allowed, s.round_number, c.name, s.voting_open
    FROM vote.voting_session AS s
    JOIN vote.committee AS c ON c.id = s.committee_id
    WHERE s.is_current;
$$;

CREATE FUNCTION vote.get_candidates_for_session()
RETURNS TABLE (pcfullindividualname text, piid integer)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT btrim(concat_ws(' ', i.firstname, i.lastname)) AS name, i.id
    FROM vote.voting_session AS s
    JOIN vote.candidate AS c ON c.session_id = s.id
    JOIN public.fmindividual AS i ON i.id = c.individual_id
    WHERE s.is_current
    ORDER BY name, i.id
$$;

-- May this minister vote now? Yes: a fresh key to their ballot for this round, opened now or, when
-- they already hold one uncast (a resent statement, a device that crashed, a deletion that was refused
-- or never arrived), that ballot taken over. The fresh key is handed to the asking login role alone and
-- the earlier key stops working: no statement hands one device the key another is holding. The
-- argument is numeric so that any number the client writes is answered, not refused by the parser.
--
-- Every device connection is a new server process, and this is among its first calls there: the usual way
-- through (a new ballot) is one insertion, with plain variables rather than row types and bounds of the
-- argument's own type, so that the first call looks up as little as it can.
CREATE FUNCTION vote.can_minister_login_to_vote(p_minister_id numeric)
RETURNS TABLE (ministercanvote boolean, ballotid bigint, errormessage text)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session integer;
    v_round integer;
    v_open boolean;
    v_codes boolean;
    v_minister integer;
    v_held bigint;
    v_cast boolean;
BEGIN
    ministercanvote := false;
    PERFORM vote.forget_expired_receipts();
    SELECT s.id, s.round_number, s.voting_open, s.check_in_required INTO v_session, v_round, v_open, v_codes
    FROM vote.voting_session AS s WHERE s.is_current;
    IF v_open IS NOT TRUE THEN
        errormessage := 'Voting is closed.';
        RETURN NEXT;
        RETURN;
    END IF;
    -- An election with check-in codes opens ballots only with a code (vote.log_in_with_check_in_code,
    -- 07_check_in.sql): a file number alone, typed at any device or by hand, is not enough.
    IF v_codes AND NOT vote.check_in_gate(p_minister_id) THEN
        errormessage := 'Please enter your check-in code.';
        RETURN NEXT;
        RETURN;
    END IF;

    IF p_minister_id IS NULL OR p_minister_id <> trunc(p_minister_id)
       OR p_minister_id NOT BETWEEN 1::numeric AND 2147483647::numeric THEN
        errormessage := 'You are not on the list of voters for this vote.';
        RETURN NEXT;
        RETURN;
    END IF;
    v_minister := p_minister_id::integer;
    IF NOT EXISTS (SELECT FROM vote.voter AS v WHERE v.session_id = v_session AND v.individual_id = v_minister) THEN
        errormessage := 'You are not on the list of voters for this vote.';
        RETURN NEXT;
        RETURN;
    END IF;

    FOR attempt IN 1..20 LOOP
        -- Nothing instead of an error when the minister's ballot exists (opened earlier, or by another device at
        -- this same moment: the insertion waits for that one to end) or, once in 2^63, the random key is taken.
        INSERT INTO vote.ballot_record (id, session_id, round_number, minister_id, device_role)
        VALUES (vote.new_ballot_id(), v_session, v_round, v_minister, session_user)
        ON CONFLICT DO NOTHING
        RETURNING id INTO ballotid;
        IF ballotid IS NULL THEN
            SELECT b.id, b.ballot_cast INTO v_held, v_cast FROM vote.ballot_record AS b
            WHERE b.session_id = v_session AND b.round_number = v_round AND b.minister_id = v_minister
            FOR UPDATE;
            IF v_cast THEN
                errormessage := 'You have already voted in this round.';
                RETURN NEXT;
                RETURN;
            ELSIF v_held IS NOT NULL THEN
                BEGIN
                    UPDATE vote.ballot_record SET id = vote.new_ballot_id(), device_role = session_user
                    WHERE id = v_held
                    RETURNING id INTO ballotid;
                EXCEPTION WHEN unique_violation THEN
                    NULL; -- the random key was taken: look again
                END;
            END IF;
            -- Neither found nor opened: the ballot was removed meanwhile, or the key was taken. Look again.
        END IF;
        IF ballotid IS NOT NULL THEN
            ministercanvote := true;
            RETURN NEXT;
            RETURN;
        END IF;
    END LOOP;
    errormessage := 'Your ballot could not be opened. Please try again.';
    RETURN NEXT;
END
$$;

-- Records a ballot: the candidates' counters and the ballot's cast flag change in this one
-- transaction, or nothing changes and the voter is told why. The candidate list is taken as text
-- so that any literal the client sends (an id too large for an integer, a NULL element) reaches
-- this function and is refused in words.
--
-- Every answer but a new vote is given after the locks taken for it are released again (the work
-- runs in a block that is rolled back), so a device that keeps its transaction open after a refusal
-- or a resend holds nobody up. And what a cast reads and writes is the same whatever was chosen: it
-- takes one shard of the round's counters (which one does not depend on the choices), reads all of
-- that shard's counters once and writes all of them, so no statistic tells one choice from another.
-- Casts hold a shard each, so they run side by side, as many at once as the round has shards.
CREATE FUNCTION vote.submit_vote(p_ballot_id numeric, p_candidate_ids text)
RETURNS TABLE (submitvote boolean, errormessage text)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    c_bad_ballot constant text := 'This ballot is not valid. Please log in again.';
    c_unreadable constant text := 'Your ballot could not be read. Please vote again.';
    c_not_standing constant text := 'A chosen candidate is not standing in this vote.';
    v_raw numeric[];
    v_ids integer[];
    v_key bigint;
    v_row_id bigint;
    v_ballot vote.ballot_record;
    v_session vote.voting_session;
    v_standing integer[];
    v_shard integer;
    v_answer boolean;
    v_message text;
BEGIN
    PERFORM vote.forget_expired_receipts();
    IF p_ballot_id IS NULL OR p_ballot_id <> trunc(p_ballot_id)
       OR p_ballot_id NOT BETWEEN 1 AND 9223372036854775807 THEN
        RETURN QUERY SELECT false, c_bad_ballot;
        RETURN;
    END IF;
    v_key := p_ballot_id::bigint;

    IF p_candidate_ids IS NULL THEN
        RETURN QUERY SELECT false, 'Please choose at least one candidate.';
        RETURN;
    END IF;
    BEGIN
        v_raw := p_candidate_ids::numeric[];
    EXCEPTION WHEN data_exception THEN
        RETURN QUERY SELECT false, c_unreadable;
        RETURN;
    END;
    IF cardinality(v_raw) = 0 THEN
        RETURN QUERY SELECT false, 'Please choose at least one candidate.';
        RETURN;
    END IF;
    IF array_ndims(v_raw) <> 1 OR array_position(v_raw, NULL) IS NOT NULL THEN
        RETURN QUERY SELECT false, c_unreadable;
        RETURN;
    END IF;
    IF EXISTS (SELECT FROM unnest(v_raw) AS x WHERE x <> trunc(x) OR x NOT BETWEEN -2147483648 AND 2147483647) THEN
        RETURN QUERY SELECT false, c_not_standing;
        RETURN;
    END IF;
    -- Sorted, so that a resent vote compares equal whatever order the client put the ids in.
    SELECT array_agg(x ORDER BY x) INTO v_ids FROM unnest(v_raw::integer[]) AS x;
    IF EXISTS (SELECT FROM unnest(v_ids) AS x GROUP BY x HAVING count(*) > 1) THEN
        RETURN QUERY SELECT false, 'A candidate was chosen more than once.';
        RETURN;
    END IF;

    BEGIN
        -- The ballot this key opens: uncast under the key itself, or cast under the key's spent form.
        -- A ballot handed to another login role is, to this one, no ballot at all.
        SELECT id INTO v_row_id FROM vote.ballot_record
        WHERE id IN (v_key, vote.spent_ballot_id(v_key)) AND device_role = session_user
        ORDER BY ballot_cast LIMIT 1;
        -- The ballot first, then (for an uncast one) a shard of its round's counters, then the session, in
        -- every submission: one lock order, no deadlocks. The shard is held to the end of the cast: the
        -- first one no other cast holds (so a quiet vote counts in shard 0 alone) or, when every one is
        -- taken, one drawn at random to wait for. Closing the vote takes every shard, so it waits for each
        -- cast in progress, and a cast that holds a shard reads the session as the close left it. The
        -- session row itself is only key-share locked, which no official's update waits for.
        SELECT * INTO v_ballot FROM vote.ballot_record WHERE id = v_row_id AND device_role = session_user
        FOR UPDATE;
        IF FOUND AND NOT v_ballot.ballot_cast THEN
            SELECT b.shard INTO v_shard FROM vote.round_books AS b
            WHERE b.session_id = v_ballot.session_id AND b.round_number = v_ballot.round_number
            ORDER BY b.shard LIMIT 1
            FOR NO KEY UPDATE SKIP LOCKED;
            IF NOT FOUND THEN
                SELECT b.shard INTO v_shard FROM vote.round_books AS b
                WHERE b.session_id = v_ballot.session_id AND b.round_number = v_ballot.round_number
                ORDER BY random() LIMIT 1
                FOR NO KEY UPDATE;
            END IF;
        END IF;
        SELECT * INTO v_session FROM vote.voting_session WHERE id = v_ballot.session_id
        FOR KEY SHARE;
        -- Found uncast under the key, or cast under its spent form; anything else (a key taken over by a
        -- newer one meanwhile, a spent form that happens to equal another ballot's key) is not this ballot.
        IF v_session.id IS NULL OR v_ballot.id IS NULL
           OR v_ballot.ballot_cast <> (v_ballot.id <> v_key) THEN
            v_answer := false;
            v_message := c_bad_ballot;
        ELSIF v_ballot.ballot_cast THEN
            -- The same vote again, within the lifetime of the receipt: it was recorded once, and stays so.
            v_answer := v_ballot.replay_receipt IS NOT NULL AND v_ballot.receipt_expires > now()
                        AND v_ballot.replay_receipt = vote.replay_receipt(v_key, v_ids);
            v_message := CASE WHEN NOT v_answer THEN 'You have already voted in this round.' END;
        ELSIF NOT v_session.voting_open THEN
            v_answer := false;
            v_message := 'Voting is closed.';
        ELSIF v_ballot.round_number <> v_session.round_number THEN
            v_answer := false;
            v_message := 'This ballot is from an earlier round. Please log in again.';
        -- The list of voters may have changed while voting was paused.
        ELSIF NOT EXISTS (SELECT FROM vote.voter
                          WHERE session_id = v_ballot.session_id AND individual_id = v_ballot.minister_id) THEN
            v_answer := false;
            v_message := 'You are not on the list of voters for this vote.';
        ELSIF cardinality(v_ids) > v_session.total_allowed THEN
            v_answer := false;
            v_message := format('You may choose at most %s candidates.', v_session.total_allowed);
        END IF;
        IF v_answer IS NOT NULL THEN
            RAISE EXCEPTION USING ERRCODE = 'JV000';
        END IF;

        -- Every counter of the shard is read in this one scan, whatever was chosen.
        SELECT array_agg(candidate_id) INTO v_standing FROM vote.candidate_tally
        WHERE session_id = v_ballot.session_id AND round_number = v_ballot.round_number AND shard = v_shard;
        IF NOT v_ids <@ coalesce(v_standing, '{}') THEN
            v_answer := false;
            v_message := c_not_standing;
            RAISE EXCEPTION USING ERRCODE = 'JV000';
        END IF;

        UPDATE vote.candidate_tally
        SET votes = votes + (candidate_id = ANY (v_ids))::integer
        WHERE session_id = v_ballot.session_id AND round_number = v_ballot.round_number AND shard = v_shard;
        UPDATE vote.ballot_record
        SET id = vote.spent_ballot_id(v_key), ballot_cast = true,
            replay_receipt = vote.replay_receipt(v_key, v_ids), receipt_expires = now() + vote.receipt_lifetime()
        WHERE id = v_key;
    EXCEPTION WHEN SQLSTATE 'JV000' THEN
        RETURN QUERY SELECT v_answer, v_message;
        RETURN;
    END;
    RETURN QUERY SELECT true, NULL::text;
END
$$;

-- The client's view of the ballots: those handed to this very login role and not yet cast, with the
-- two columns its deletion names. The shared client role cannot be told apart from any other device
-- that uses it, so it sees none (and its deletions delete nothing: a ballot left behind is taken over by
-- the minister's next eligibility check). Built on a function, not on the table, so that the client's
-- right to delete from the view gives it no way to lock the table.
CREATE FUNCTION vote.own_open_ballots() RETURNS TABLE (id bigint, ballot_cast boolean)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT b.id, b.ballot_cast FROM vote.ballot_record AS b
    WHERE NOT b.ballot_cast AND b.device_role = session_user AND vote.caller_is_own_device()
    ORDER BY b.id
$$;

CREATE VIEW vote.ballot AS SELECT id, ballot_cast FROM vote.own_open_ballots();

CREATE FUNCTION vote.delete_own_open_ballot() RETURNS trigger
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    DELETE FROM vote.ballot_record
    WHERE id = OLD.id AND NOT ballot_cast AND device_role = session_user AND vote.caller_is_own_device();
    IF FOUND THEN
        RETURN OLD;
    END IF;
    RETURN NULL;
END
$$;

CREATE TRIGGER delete_own_open_ballot INSTEAD OF DELETE ON vote.ballot
FOR EACH ROW EXECUTE FUNCTION vote.delete_own_open_ballot();

RESET ROLE;
