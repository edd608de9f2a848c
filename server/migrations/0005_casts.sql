-- Casts that tell a listener, a journal's reader and a shard's holder nothing:
-- - a submission may carry padding (the element 0, ignored) and a seal (one negative number far below
--   the integers, ignored for counting), so that the client's statement has one length per round
--   whatever it chose;
-- - the replay receipt is keyed with that seal, which no log holds: with the ballot key alone (as a
--   journal may hold it) a resend with guessed choices is told nothing;
-- - a cast that finds no free shard answers at once that it should be sent again (submitvote NULL),
--   instead of waiting for a shard into the lock timeout;
-- - closing writes every counter of the round, whatever it holds;
-- - the officials see which device sessions hold a shard and can end them all at once;
-- - the client's deletion of an uncast ballot by its key is honoured for every login, the shared and
--   the pooled one too: only the holder of the key can name it.

-- Padding and seals are told apart from candidates by their values, so no candidate may have them.
ALTER TABLE vote.candidate ADD CONSTRAINT candidate_is_a_positive_id CHECK (individual_id > 0);

SET LOCAL ROLE vote_owner;

-- The receipt of a cast ballot: a digest of the key and the sorted candidate ids, keyed with the seal the
-- device sent with them. The seal is stored nowhere and logged nowhere (the client withholds the whole
-- candidate list from its journal), so the receipt can be tested only by the device that cast the ballot,
-- even by someone who learnt its key. A submission without a seal gets a receipt of the key and the ids
-- alone, as before seals existed.
DROP FUNCTION vote.replay_receipt(bigint, integer[]);
CREATE FUNCTION vote.replay_receipt(p_key bigint, candidate_ids integer[], p_seal numeric DEFAULT NULL)
RETURNS bytea
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN p_seal IS NULL
                THEN sha256(int8send(p_key) || convert_to(array_to_string(candidate_ids, ','), 'UTF8'))
                ELSE vote.hmac_sha256(convert_to('seal ' || p_seal::text, 'UTF8'),
                                      int8send(p_key) || convert_to(array_to_string(candidate_ids, ','), 'UTF8'))
           END
$$;

-- Records a ballot: the candidates' counters and the ballot's cast flag change in this one
-- transaction, or nothing changes and the voter is told why. The candidate list is taken as text
-- so that any literal the client sends (an id too large for an integer, a NULL element) reaches
-- this function and is refused in words.
--
-- Besides candidate ids the list may hold padding, the element 0, as often as the allowance leaves room
-- for, and one seal, an integer below every integer a candidate id could be (the client writes a long
-- random one): neither is a choice. The client pads every list to the allowance and seals it, so that its
-- statement has the same length whatever was chosen, and no record on the wire tells how many.
--
-- Every answer but a new vote is given after the locks taken for it are released again (the work
-- runs in a block that is rolled back), so a device that keeps its transaction open after a refusal
-- or a resend holds nobody up. And what a cast reads and writes is the same whatever was chosen: it
-- takes one shard of the round's counters (which one does not depend on the choices), reads all of
-- that shard's counters once and writes all of them, so no statistic tells one choice from another.
-- Casts hold a shard each, so they run side by side, as many at once as the round has shards; a cast
-- that finds every shard taken waits for none: it answers submitvote NULL (neither recorded nor refused),
-- and the device sends it again.
CREATE OR REPLACE FUNCTION vote.submit_vote(p_ballot_id numeric, p_candidate_ids text)
RETURNS TABLE (submitvote boolean, errormessage text)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    c_bad_ballot constant text := 'This ballot is not valid. Please log in again.';
    c_unreadable constant text := 'Your ballot could not be read. Please vote again.';
    c_not_standing constant text := 'A chosen candidate is not standing in this vote.';
    c_none_chosen constant text := 'Please choose at least one candidate.';
    c_busy constant text := 'Many ballots are being cast at this moment. Please cast yours again.';
    v_raw numeric[];
    v_seal numeric;
    v_listed integer;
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
        RETURN QUERY SELECT false, c_none_chosen;
        RETURN;
    END IF;
    BEGIN
        v_raw := p_candidate_ids::numeric[];
    EXCEPTION WHEN data_exception THEN
        RETURN QUERY SELECT false, c_unreadable;
        RETURN;
    END;
    IF cardinality(v_raw) = 0 THEN
        RETURN QUERY SELECT false, c_none_chosen;
        RETURN;
    END IF;
    IF array_ndims(v_raw) <> 1 OR array_position(v_raw, NULL) IS NOT NULL THEN
        RETURN QUERY SELECT false, c_unreadable;
        RETURN;
    END IF;
    -- The seal: one whole number below the integers. Two cannot be told apart, so they are not read.
    IF (SELECT count(*) FROM unnest(v_raw) AS x WHERE x = trunc(x) AND x < -2147483648) > 1 THEN
        RETURN QUERY SELECT false, c_unreadable;
        RETURN;
    END IF;
    SELECT x INTO v_seal FROM unnest(v_raw) AS x WHERE x = trunc(x) AND x < -2147483648;
    IF EXISTS (SELECT FROM unnest(v_raw) AS x
               WHERE x IS DISTINCT FROM v_seal AND (x <> trunc(x) OR x NOT BETWEEN -2147483648 AND 2147483647)) THEN
        RETURN QUERY SELECT false, c_not_standing;
        RETURN;
    END IF;
    -- What the allowance is measured against: the choices and the padding.
    v_listed := cardinality(v_raw) - (v_seal IS NOT NULL)::integer;
    -- Sorted, so that a resent vote compares equal whatever order the client put the ids in.
    SELECT array_agg(x::integer ORDER BY x) INTO v_ids FROM unnest(v_raw) AS x WHERE x IS DISTINCT FROM v_seal AND x <> 0;
    IF v_ids IS NULL THEN
        RETURN QUERY SELECT false, c_none_chosen;
        RETURN;
    END IF;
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
        -- first one no other cast holds (so a quiet vote counts in shard 0 alone). When every one is taken
        -- (by casts in progress, by a close, or by sessions that hold casts open and sit) the cast waits
        -- for none and is sent again by the device. Closing the vote takes every shard, so it waits for each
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
                v_answer := NULL;
                v_message := c_busy;
                RAISE EXCEPTION USING ERRCODE = 'JV000';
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
                        AND v_ballot.replay_receipt = vote.replay_receipt(v_key, v_ids, v_seal);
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
        ELSIF v_listed > v_session.total_allowed THEN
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
            replay_receipt = vote.replay_receipt(v_key, v_ids, v_seal),
            receipt_expires = now() + vote.receipt_lifetime()
        WHERE id = v_key;
    EXCEPTION WHEN SQLSTATE 'JV000' THEN
        RETURN QUERY SELECT v_answer, v_message;
        RETURN;
    END;
    RETURN QUERY SELECT true, NULL::text;
END
$$;

-- The ballot key that the statement being run deletes, when that statement is exactly the client's deletion
-- of an uncast ballot ("DELETE FROM vote.ballot WHERE id = K AND ballot_cast=false", sent on its own); NULL
-- for every other statement. A login shared by many devices cannot be told apart from the others using it,
-- so the client's view of the ballots cannot list that login's ballots; but whoever names a key in the
-- deletion holds it already, and only the device it was handed to does.
CREATE FUNCTION vote.ballot_key_named_by_deletion() RETURNS bigint
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN k.digits IS NOT NULL AND k.digits::numeric BETWEEN 1 AND 9223372036854775807
                THEN k.digits::bigint END
    FROM (SELECT substring(pg_catalog.current_query() FROM
              '(?i)^\s*delete\s+from\s+vote\.ballot\s+where\s+id\s*=\s*([0-9]{1,30})\s+and\s+ballot_cast\s*=\s*false\s*;?\s*$')
                 AS digits) AS k
$$;

-- The client's view of the ballots: those handed to this very login role and not yet cast, with the two
-- columns its deletion names. A device with a role of its own sees all of its own; a login that many devices
-- share sees only the one ballot its deletion names by key (see vote.ballot_key_named_by_deletion). Built on
-- a function, not on the table, so that the client's right to delete from the view gives it no way to lock
-- the table.
CREATE OR REPLACE FUNCTION vote.own_open_ballots() RETURNS TABLE (id bigint, ballot_cast boolean)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT b.id, b.ballot_cast FROM vote.ballot_record AS b
    WHERE NOT b.ballot_cast AND b.device_role = session_user
      AND (vote.caller_is_own_device() OR b.id = vote.ballot_key_named_by_deletion())
    ORDER BY b.id
$$;

CREATE OR REPLACE FUNCTION vote.delete_own_open_ballot() RETURNS trigger
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    DELETE FROM vote.ballot_record
    WHERE id = OLD.id AND NOT ballot_cast AND device_role = session_user
      AND (vote.caller_is_own_device() OR OLD.id = vote.ballot_key_named_by_deletion());
    IF FOUND THEN
        RETURN OLD;
    END IF;
    RETURN NULL;
END
$$;

-- Closes voting. Waits for the submissions in progress (not for those that start meanwhile: they
-- take free shards and are counted before the close ends); every later one is refused. Then folds the
-- round's shards into shard 0: a closed round keeps one total per candidate, and no shard keeps a
-- share of the votes small enough to be a few ballots' choices. The fold writes every counter of the
-- round, whatever it held, so the rows it writes (and the statistics every role may read) say nothing
-- of how the votes were spread over the shards. Receipts of the last few minutes' ballots are kept until
-- they expire, so that a device resending its submission across the pause is still told that its vote
-- counted.
CREATE OR REPLACE FUNCTION vote_admin.close_voting(p_session integer) RETURNS void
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
      AND t.candidate_id = f.candidate_id;
    PERFORM vote.forget_expired_receipts();
END
$$;

RESET ROLE;

GRANT CREATE ON SCHEMA vote_admin TO vote_device_keeper;
SET LOCAL ROLE vote_device_keeper;

-- Whether a process holds a shard of the counters: a cast holds the lock on the books table that it took
-- with its shard's row until its transaction ends, and only a cast takes it (a cast refused, or told to
-- send again, gives it back with the rest of its work). Officials' sessions are not asked about.
CREATE FUNCTION vote_admin.holds_shard(p_pid integer) RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT FROM pg_catalog.pg_locks AS l
                   WHERE l.pid = p_pid AND l.locktype = 'relation' AND l.relation = 'vote.round_books'::regclass
                     AND l.database = (SELECT d.oid FROM pg_catalog.pg_database AS d WHERE d.datname = current_database())
                     AND l.granted)
$$;

-- The sessions of the client role and of every device in this database, whether each holds up another
-- session (a lock another waits for), and whether it holds a shard of the counters (a cast in progress,
-- or one held open). One that stalls others can be ended with end_device_session; every one holding a
-- shard at once with end_shard_holders.
DROP FUNCTION vote_admin.device_sessions();
CREATE FUNCTION vote_admin.device_sessions()
RETURNS TABLE (pid integer, device name, client_addr inet, backend_start timestamptz, blocking_others boolean,
               holds_shard boolean)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT a.pid, a.usename, a.client_addr, a.backend_start,
           EXISTS (SELECT FROM pg_catalog.pg_stat_activity AS o WHERE a.pid = ANY (pg_catalog.pg_blocking_pids(o.pid))),
           vote_admin.holds_shard(a.pid)
    FROM pg_catalog.pg_stat_activity AS a
    WHERE a.datname = current_database() AND vote_admin.is_client_role(a.usename)
    ORDER BY a.backend_start, a.pid
$$;

-- Ends every session of the client role or of a device that holds a shard of the counters (sessions that
-- take the shards and sit would make every other cast be sent again and again). A cast in progress at that
-- moment is ended too and rolled back; its device resends it. Returns the sessions ended.
CREATE FUNCTION vote_admin.end_shard_holders() RETURNS integer
LANGUAGE sql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT count(*) FILTER (WHERE pg_catalog.pg_terminate_backend(a.pid, 5000))::integer
    FROM pg_catalog.pg_stat_activity AS a
    WHERE a.datname = current_database() AND vote_admin.is_client_role(a.usename)
      AND vote_admin.holds_shard(a.pid)
$$;

RESET ROLE;
REVOKE CREATE ON SCHEMA vote_admin FROM vote_device_keeper;

REVOKE ALL ON FUNCTION vote_admin.holds_shard(integer), vote_admin.device_sessions(), vote_admin.end_shard_holders()
    FROM PUBLIC;
GRANT EXECUTE ON FUNCTION vote_admin.device_sessions(), vote_admin.end_shard_holders() TO jov_official;
