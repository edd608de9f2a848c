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

-- The receipt of a cast ballot: salt || sha256(salt || the sorted candidate ids).
CREATE FUNCTION vote.replay_receipt(salt bytea, candidate_ids integer[]) RETURNS bytea
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT salt || sha256(salt || convert_to(array_to_string(candidate_ids, ','), 'UTF8'))
$$;

CREATE FUNCTION vote.get_current_session()
RETURNS TABLE (pitotalallowed integer, piroundnumber integer, pccommitteename text, votingopen boolean)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT s.total_allowed, s.round_number, c.name, s.voting_open
    FROM vote.voting_session AS s
    JOIN vote.committee AS c ON c.id = s.committee_id
    WHERE s.is_current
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

-- May this minister vote now? Yes: the key of their ballot for this round, opened now, or the one
-- they already hold uncast (a resent statement, a device that crashed, a deletion that never
-- arrived). The argument is numeric so that any number the client writes is answered, not refused
-- by the parser.
CREATE FUNCTION vote.can_minister_login_to_vote(p_minister_id numeric)
RETURNS TABLE (ministercanvote boolean, ballotid bigint, errormessage text)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session;
    v_minister integer;
    v_ballot vote.ballot;
    v_new_id bigint;
BEGIN
    SELECT * INTO v_session FROM vote.voting_session WHERE is_current;
    IF NOT FOUND OR NOT v_session.voting_open THEN
        RETURN QUERY SELECT false, NULL::bigint, 'Voting is closed.';
        RETURN;
    END IF;

    IF p_minister_id IS NULL OR p_minister_id <> trunc(p_minister_id)
       OR p_minister_id NOT BETWEEN 1 AND 2147483647 THEN
        RETURN QUERY SELECT false, NULL::bigint, 'You are not on the list of voters for this vote.';
        RETURN;
    END IF;
    v_minister := p_minister_id::integer;
    IF NOT EXISTS (SELECT FROM vote.voter WHERE session_id = v_session.id AND individual_id = v_minister) THEN
        RETURN QUERY SELECT false, NULL::bigint, 'You are not on the list of voters for this vote.';
        RETURN;
    END IF;

    FOR attempt IN 1..20 LOOP
        SELECT * INTO v_ballot FROM vote.ballot
        WHERE session_id = v_session.id AND round_number = v_session.round_number AND minister_id = v_minister
        ORDER BY ballot_cast DESC
        LIMIT 1;
        IF FOUND THEN
            IF v_ballot.ballot_cast THEN
                RETURN QUERY SELECT false, NULL::bigint, 'You have already voted in this round.';
            ELSE
                RETURN QUERY SELECT true, v_ballot.id, NULL::text;
            END IF;
            RETURN;
        END IF;
        BEGIN
            INSERT INTO vote.ballot (id, session_id, round_number, minister_id)
            VALUES (vote.new_ballot_id(), v_session.id, v_session.round_number, v_minister)
            RETURNING id INTO v_new_id;
            RETURN QUERY SELECT true, v_new_id, NULL::text;
            RETURN;
        EXCEPTION WHEN unique_violation THEN
            -- Another device opened this minister's ballot at the same moment (or, once in 2^63,
            -- the random key was taken): look again.
            NULL;
        END;
    END LOOP;
    RETURN QUERY SELECT false, NULL::bigint, 'Your ballot could not be opened. Please try again.';
END
$$;

-- Records a ballot: the candidates' counters and the ballot's cast flag change in this one
-- transaction, or nothing changes and the voter is told why. The candidate list is taken as text
-- so that any literal the client sends (an id too large for an integer, a NULL element) reaches
-- this function and is refused in words.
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
    v_ballot_id bigint;
    v_ballot vote.ballot;
    v_session vote.voting_session;
BEGIN
    IF p_ballot_id IS NULL OR p_ballot_id <> trunc(p_ballot_id)
       OR p_ballot_id NOT BETWEEN 1 AND 9223372036854775807 THEN
        RETURN QUERY SELECT false, c_bad_ballot;
        RETURN;
    END IF;
    v_ballot_id := p_ballot_id::bigint;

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

    -- Lock the session first, then the ballot, in every submission: submissions of one session run
    -- one after another, and closing the vote waits for the one in progress.
    SELECT * INTO v_session FROM vote.voting_session
    WHERE id = (SELECT session_id FROM vote.ballot WHERE id = v_ballot_id)
    FOR NO KEY UPDATE;
    IF NOT FOUND THEN
        RETURN QUERY SELECT false, c_bad_ballot;
        RETURN;
    END IF;
    SELECT * INTO v_ballot FROM vote.ballot WHERE id = v_ballot_id FOR UPDATE;
    IF NOT FOUND THEN
        RETURN QUERY SELECT false, c_bad_ballot;
        RETURN;
    END IF;

    IF v_ballot.ballot_cast THEN
        IF v_ballot.replay_receipt IS NOT NULL
           AND v_ballot.replay_receipt = vote.replay_receipt(substr(v_ballot.replay_receipt, 1, 16), v_ids) THEN
            -- The same vote again: it was recorded once, and stays so.
            RETURN QUERY SELECT true, NULL::text;
        ELSE
            RETURN QUERY SELECT false, 'You have already voted in this round.';
        END IF;
        RETURN;
    END IF;
    IF NOT v_session.voting_open THEN
        RETURN QUERY SELECT false, 'Voting is closed.';
        RETURN;
    END IF;
    IF v_ballot.round_number <> v_session.round_number THEN
        RETURN QUERY SELECT false, 'This ballot is from an earlier round. Please log in again.';
        RETURN;
    END IF;
    -- The list of voters may have changed while voting was paused.
    IF NOT EXISTS (SELECT FROM vote.voter WHERE session_id = v_ballot.session_id AND individual_id = v_ballot.minister_id) THEN
        RETURN QUERY SELECT false, 'You are not on the list of voters for this vote.';
        RETURN;
    END IF;
    IF cardinality(v_ids) > v_session.total_allowed THEN
        RETURN QUERY SELECT false, format('You may choose at most %s candidates.', v_session.total_allowed);
        RETURN;
    END IF;
    IF EXISTS (SELECT FROM unnest(v_ids) AS x
               WHERE NOT EXISTS (SELECT FROM vote.candidate_tally AS t
                                 WHERE t.session_id = v_ballot.session_id
                                   AND t.round_number = v_ballot.round_number AND t.candidate_id = x)) THEN
        RETURN QUERY SELECT false, c_not_standing;
        RETURN;
    END IF;

    UPDATE vote.candidate_tally
    SET votes = votes + (candidate_id = ANY (v_ids))::integer
    WHERE session_id = v_ballot.session_id AND round_number = v_ballot.round_number;
    UPDATE vote.ballot
    SET ballot_cast = true, replay_receipt = vote.replay_receipt(uuid_send(gen_random_uuid()), v_ids)
    WHERE id = v_ballot_id;
    RETURN QUERY SELECT true, NULL::text;
END
$$;

RESET ROLE;
