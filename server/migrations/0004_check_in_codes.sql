-- Check-in codes that one device's credentials cannot take over, block or probe.
--
-- * An offer hands its caller a one-time token, and only the redemption that brings that token compares
--   the offer: another connection of the same login role (the shared client login, the pool's one login)
--   can no longer redeem a minister's code between the two halves of their code entry. A redemption
--   without its offer is answered as for a minister who has not checked in, and counted as a wrong code.
-- * Wrong codes are limited per minister (three void the code) and by a cap over the whole server per
--   minute, beyond which the first wrong code voids a code; never per login role, so one device's
--   guesses never stop another minister's right code.
-- * Whether a minister holds a code is told only after a committed, counted step: the offer answers the
--   same for every minister, the redemption without its offer answers the same for every minister, and
--   the code entry's question "may I type a code?" (an empty code) is counted, and answered alike for
--   everyone once too many are asked in a minute.
-- * The eligibility check tells the client to ask for the code by a column of its own (`entercheckincode`),
--   not by its words, and tells a minister who has voted, or who is not on the list, as it does in an
--   election without codes, before asking for any code.
-- * The code entry answers how many tries are left (`triesleft`).

SET LOCAL ROLE vote_owner;

-- The offers now live in their own rows (several may be on their way for one minister); a code keeps its
-- count of wrong codes only.
ALTER TABLE vote.check_in_code
    DROP COLUMN offer_digest,
    DROP COLUMN offer_xact,
    DROP COLUMN offer_role,
    ADD CHECK (state = 'issued' OR wrong_attempts = 0);

DROP TABLE vote.check_in_rate;

-- Every code entry's first half, for one minute: the digest of its one-time token (the token itself is
-- held only by the code entry that asked for it), the minister, the typed code's keyed digest until it is
-- compared (none for a question), the transaction that recorded it, and whether it counts as a wrong code
-- (every code offer does until it matches; so does a redemption without its offer). A question asks only
-- whether the minister may type a code. The rows of the last minute are the server's count of wrong codes
-- and questions (vote.check_in_counts); no login role and no device is in them.
CREATE TABLE vote.check_in_offer (
    token_digest bytea PRIMARY KEY CHECK (length(token_digest) = 32),
    session_id integer NOT NULL,
    round_number integer NOT NULL,
    minister_id integer,
    question boolean NOT NULL,
    code_digest bytea,
    xact xid8 NOT NULL,
    made timestamptz NOT NULL,
    used boolean NOT NULL DEFAULT false,
    counted boolean NOT NULL,
    CHECK (NOT (question AND (code_digest IS NOT NULL OR counted))),
    CHECK (NOT (used AND code_digest IS NOT NULL))
);
CREATE INDEX check_in_offer_by_time ON vote.check_in_offer (made);
CREATE INDEX check_in_offer_by_round ON vote.check_in_offer (session_id, round_number);

-- Wrong codes one minister's code survives; wrong codes and questions the whole server takes in a minute
-- before it becomes wary: past the first, a wrong code voids the code it was meant for at once; past the
-- second, every minister's question is answered alike (type your code). Neither ever refuses a right code.
CREATE OR REPLACE FUNCTION vote.check_in_wrong_codes_per_minute() RETURNS integer
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$ SELECT 30 $$;
CREATE FUNCTION vote.check_in_questions_per_minute() RETURNS integer
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$ SELECT 60 $$;

-- The server's wrong codes and questions of the last minute.
CREATE FUNCTION vote.check_in_counts(OUT wrong_codes integer, OUT questions integer)
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT (count(*) FILTER (WHERE o.counted))::integer, (count(*) FILTER (WHERE o.question))::integer
    FROM vote.check_in_offer AS o WHERE o.made > now() - interval '1 minute'
$$;

-- How many codes a minister may still type: the code's own allowance, or one while the server is wary.
CREATE FUNCTION vote.check_in_tries_left(p_wrong_attempts integer, p_server_wrong_codes integer) RETURNS integer
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN p_server_wrong_codes >= vote.check_in_wrong_codes_per_minute() THEN 1
                ELSE greatest(vote.check_in_wrong_codes_allowed() - p_wrong_attempts, 1) END
$$;

-- The words for a minister who may not type a code: voted already (as the eligibility check says it), or
-- their code's state.
CREATE FUNCTION vote.check_in_standing(p_session integer, p_round integer, p_minister integer, p_state text)
RETURNS text
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN EXISTS (SELECT FROM vote.ballot_record AS b
                             WHERE b.session_id = p_session AND b.round_number = p_round
                               AND b.minister_id = p_minister AND b.ballot_cast)
                THEN 'You have already voted in this round.'
                ELSE vote.check_in_refusal(p_state) END
$$;

CREATE OR REPLACE FUNCTION vote.expire_check_in_codes(p_session integer, p_round integer, p_ministers integer[])
RETURNS void
LANGUAGE sql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
    WITH gone AS (
        UPDATE vote.check_in_code AS c
        SET state = 'expired', code_digest = NULL, expires = NULL, wrong_attempts = 0
        WHERE c.session_id = p_session AND c.round_number = p_round AND c.minister_id = ANY (p_ministers)
          AND c.state = 'issued'
        RETURNING c.session_id, c.round_number
    )
    INSERT INTO vote.check_in_event (session_id, round_number, kind)
    SELECT g.session_id, g.round_number, 'expired' FROM gone AS g
$$;

CREATE OR REPLACE FUNCTION vote.void_check_in_code(p_session integer, p_round integer, p_minister integer)
RETURNS void
LANGUAGE sql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
    UPDATE vote.check_in_code AS c
    SET state = 'void', code_digest = NULL, expires = NULL, wrong_attempts = 0
    WHERE c.session_id = p_session AND c.round_number = p_round AND c.minister_id = p_minister;
    INSERT INTO vote.check_in_event (session_id, round_number, kind) VALUES (p_session, p_round, 'voided');
$$;

-- Erases the codes whose time is up and the offers older than a minute (by then their code entry has long
-- ended; an offer never compared stays counted against its code). Rows another transaction holds are left
-- for the next call.
CREATE OR REPLACE FUNCTION vote.forget_expired_check_in_codes() RETURNS void
LANGUAGE plpgsql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_round record;
BEGIN
    FOR v_round IN
        SELECT c.session_id, c.round_number, array_agg(c.minister_id) AS ministers
        FROM (SELECT * FROM vote.check_in_code WHERE state = 'issued' AND expires <= now()
              FOR UPDATE SKIP LOCKED) AS c
        GROUP BY c.session_id, c.round_number
    LOOP
        PERFORM vote.expire_check_in_codes(v_round.session_id, v_round.round_number, v_round.ministers);
    END LOOP;
    DELETE FROM vote.check_in_offer
    WHERE token_digest IN (SELECT token_digest FROM vote.check_in_offer
                           WHERE made <= now() - interval '1 minute' FOR UPDATE SKIP LOCKED);
END
$$;

CREATE OR REPLACE FUNCTION vote.end_check_in_round() RETURNS trigger
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    INSERT INTO vote.check_in_event (session_id, round_number, kind)
    SELECT c.session_id, c.round_number, 'expired' FROM vote.check_in_code AS c
    WHERE c.session_id = OLD.id AND c.round_number = OLD.round_number AND c.state = 'issued';
    DELETE FROM vote.check_in_code AS c WHERE c.session_id = OLD.id AND c.round_number = OLD.round_number;
    DELETE FROM vote.check_in_offer AS o WHERE o.session_id = OLD.id AND o.round_number = OLD.round_number;
    RETURN NULL;
END
$$;

-- Counts a wrong code against the minister's live code: the allowance's last one voids it. False when that
-- voided it.
CREATE FUNCTION vote.count_wrong_check_in_code(p_session integer, p_round integer, p_minister integer)
RETURNS boolean
LANGUAGE plpgsql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_attempts integer;
BEGIN
    UPDATE vote.check_in_code AS c SET wrong_attempts = c.wrong_attempts + 1
    WHERE c.session_id = p_session AND c.round_number = p_round AND c.minister_id = p_minister
      AND c.state = 'issued'
    RETURNING c.wrong_attempts INTO v_attempts;
    IF v_attempts >= vote.check_in_wrong_codes_allowed() THEN
        PERFORM vote.void_check_in_code(p_session, p_round, p_minister);
        RETURN false;
    END IF;
    RETURN true;
END
$$;

-- The first half of a device's code entry: records the typed code (or, for an empty code, the question
-- whether the minister may type one) as an offer, counts a code as a wrong one for the minister and for the
-- server, and hands back the offer's one-time token. It answers every minister of a session with codes
-- alike, whether they hold a code or not; only the refusals that concern no minister come as words (and then
-- no token and nothing recorded). The caller must commit before the second half compares the offer.
DROP FUNCTION vote.offer_check_in_code(numeric, text);
CREATE FUNCTION vote.offer_check_in_code(p_minister_id numeric, p_code text)
RETURNS TABLE (errormessage text, token text)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session;
    v_minister integer;
    v_code vote.check_in_code;
    v_question boolean := coalesce(p_code, '') = '';
    v_token bytea := uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid());
BEGIN
    PERFORM vote.forget_expired_check_in_codes();
    SELECT * INTO v_session FROM vote.voting_session WHERE is_current;
    IF NOT FOUND OR NOT v_session.voting_open THEN
        RETURN QUERY SELECT 'Voting is closed.', NULL::text;
        RETURN;
    END IF;
    IF NOT v_session.check_in_required THEN
        RETURN QUERY SELECT 'This vote does not use check-in codes. Please log in again.', NULL::text;
        RETURN;
    END IF;
    IF p_minister_id IS NULL OR p_minister_id <> trunc(p_minister_id)
       OR p_minister_id NOT BETWEEN 1 AND 2147483647 THEN
        -- No register id is like this: nobody's code is told of.
        RETURN QUERY SELECT vote.check_in_refusal(NULL), NULL::text;
        RETURN;
    END IF;
    v_minister := p_minister_id::integer;

    IF NOT v_question THEN
        SELECT * INTO v_code FROM vote.check_in_code AS c
        WHERE c.session_id = v_session.id AND c.round_number = v_session.round_number AND c.minister_id = v_minister
        FOR UPDATE;
        IF FOUND AND v_code.state = 'issued' THEN
            IF v_code.expires <= now() THEN
                PERFORM vote.expire_check_in_codes(v_session.id, v_session.round_number, ARRAY[v_minister]);
            ELSIF v_code.wrong_attempts >= vote.check_in_wrong_codes_allowed() THEN
                -- Offers that were recorded but never compared count as the wrong codes they may have been.
                PERFORM vote.void_check_in_code(v_session.id, v_session.round_number, v_minister);
            ELSE
                UPDATE vote.check_in_code AS c SET wrong_attempts = c.wrong_attempts + 1
                WHERE c.session_id = v_session.id AND c.round_number = v_session.round_number
                  AND c.minister_id = v_minister;
            END IF;
        END IF;
    END IF;
    INSERT INTO vote.check_in_offer (token_digest, session_id, round_number, minister_id, question, code_digest,
                                     xact, made, counted)
    VALUES (sha256(v_token), v_session.id, v_session.round_number, v_minister, v_question,
            CASE WHEN v_question THEN NULL
                 ELSE vote.check_in_digest(v_session.id, v_session.round_number, v_minister, p_code) END,
            pg_current_xact_id(), now(), NOT v_question);
    RETURN QUERY SELECT NULL::text, encode(v_token, 'hex');
END
$$;

-- The second half: compares the offer that `p_token` was handed out with, once, for this minister and
-- round, and only when it was committed in an earlier transaction. A match takes the wrong code back,
-- redeems the code and opens the ballot through the eligibility check, in this one transaction; a mismatch
-- stays counted, and the allowance's last one (or, while the server is wary, the first) voids the code. A
-- question is answered with the minister's standing: a code to type (and its tries), or why not.
-- A redemption without its offer (no token, someone else's, used, of the same transaction) is counted as a
-- wrong code and answered as for a minister who has not checked in, whatever the minister holds.
-- `trycodeagain`: the minister may type a code (again); otherwise the visit ends here. `triesleft`: how many
-- codes the minister may still type, with `trycodeagain`.
DROP FUNCTION vote.redeem_check_in_code(numeric);
CREATE FUNCTION vote.redeem_check_in_code(p_minister_id numeric, p_token text DEFAULT NULL)
RETURNS TABLE (ministercanvote boolean, ballotid bigint, errormessage text, trycodeagain boolean, triesleft integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    c_enter_code constant text := 'Please enter your check-in code.';
    v_session vote.voting_session;
    v_minister integer;
    v_offer vote.check_in_offer;
    v_code vote.check_in_code;
    v_counts record;
    v_answer record;
BEGIN
    PERFORM vote.forget_expired_check_in_codes();
    SELECT * INTO v_session FROM vote.voting_session WHERE is_current;
    IF p_minister_id IS NOT NULL AND p_minister_id = trunc(p_minister_id)
       AND p_minister_id BETWEEN 1 AND 2147483647 THEN
        v_minister := p_minister_id::integer;
    END IF;
    IF v_session.id IS NOT NULL AND v_minister IS NOT NULL AND p_token ~ '^[0-9a-f]{64}$' THEN
        SELECT * INTO v_offer FROM vote.check_in_offer AS o
        WHERE o.token_digest = sha256(decode(p_token, 'hex')) AND NOT o.used
          AND o.session_id = v_session.id AND o.round_number = v_session.round_number AND o.minister_id = v_minister
          AND pg_xact_status(o.xact) = 'committed'
        FOR UPDATE;
    END IF;
    IF v_offer.token_digest IS NULL THEN
        IF v_session.id IS NOT NULL THEN
            PERFORM vote.count_wrong_check_in_code(v_session.id, v_session.round_number, v_minister);
            INSERT INTO vote.check_in_offer (token_digest, session_id, round_number, minister_id, question, xact,
                                             made, used, counted)
            VALUES (sha256(uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid())), v_session.id,
                    v_session.round_number, v_minister, false, pg_current_xact_id(), now(), true, true);
        END IF;
        RETURN QUERY SELECT false, NULL::bigint, vote.check_in_refusal(NULL), false, NULL::integer;
        RETURN;
    END IF;
    UPDATE vote.check_in_offer AS o SET used = true, code_digest = NULL WHERE o.token_digest = v_offer.token_digest;

    SELECT * INTO v_counts FROM vote.check_in_counts();
    SELECT * INTO v_code FROM vote.check_in_code AS c
    WHERE c.session_id = v_session.id AND c.round_number = v_session.round_number AND c.minister_id = v_minister
    FOR UPDATE;
    IF v_code.state = 'issued' AND v_code.expires <= now() THEN
        PERFORM vote.expire_check_in_codes(v_session.id, v_session.round_number, ARRAY[v_minister]);
        v_code.state := 'expired';
    END IF;

    IF v_offer.question THEN
        IF v_counts.questions > vote.check_in_questions_per_minute() THEN
            -- Too many questions at once: nobody learns from the answer who holds a code.
            RETURN QUERY SELECT false, NULL::bigint, c_enter_code, true, NULL::integer;
        ELSIF v_code.state = 'issued' THEN
            RETURN QUERY SELECT false, NULL::bigint, c_enter_code, true,
                                vote.check_in_tries_left(v_code.wrong_attempts, v_counts.wrong_codes);
        ELSE
            RETURN QUERY SELECT false, NULL::bigint,
                                vote.check_in_standing(v_session.id, v_session.round_number, v_minister, v_code.state),
                                false, NULL::integer;
        END IF;
        RETURN;
    END IF;

    IF v_code.state IS DISTINCT FROM 'issued' THEN
        RETURN QUERY SELECT false, NULL::bigint,
                            vote.check_in_standing(v_session.id, v_session.round_number, v_minister, v_code.state),
                            false, NULL::integer;
        RETURN;
    END IF;
    IF v_offer.code_digest <> v_code.code_digest THEN
        IF v_code.wrong_attempts >= vote.check_in_wrong_codes_allowed()
           OR v_counts.wrong_codes > vote.check_in_wrong_codes_per_minute() THEN
            PERFORM vote.void_check_in_code(v_session.id, v_session.round_number, v_minister);
            RETURN QUERY SELECT false, NULL::bigint, vote.check_in_refusal('void'), false, NULL::integer;
            RETURN;
        END IF;
        RETURN QUERY SELECT false, NULL::bigint, 'That is not your check-in code. Please try again.', true,
                            vote.check_in_tries_left(v_code.wrong_attempts, v_counts.wrong_codes);
        RETURN;
    END IF;

    UPDATE vote.check_in_code AS c SET wrong_attempts = c.wrong_attempts - 1
    WHERE c.session_id = v_code.session_id AND c.round_number = v_code.round_number AND c.minister_id = v_minister;
    UPDATE vote.check_in_offer AS o SET counted = false WHERE o.token_digest = v_offer.token_digest;
    INSERT INTO vote.check_in_pass (xact, minister_id) VALUES (pg_current_xact_id(), v_minister);
    SELECT * INTO v_answer FROM vote.can_minister_login_to_vote(v_minister);
    DELETE FROM vote.check_in_pass WHERE xact = pg_current_xact_id();
    IF v_answer.ministercanvote THEN
        DELETE FROM vote.check_in_code AS c
        WHERE c.session_id = v_code.session_id AND c.round_number = v_code.round_number AND c.minister_id = v_minister;
        INSERT INTO vote.check_in_event (session_id, round_number, kind)
        VALUES (v_code.session_id, v_code.round_number, 'redeemed');
    END IF;
    RETURN QUERY SELECT v_answer.ministercanvote, v_answer.ballotid, v_answer.errormessage, false, NULL::integer;
END
$$;

-- Checks a minister in at the desk, as before, without the offers' columns that moved out of the codes.
CREATE OR REPLACE FUNCTION vote_admin.check_in(p_file_number integer)
RETURNS TABLE (code text, minister text, expires timestamptz, lifetime_minutes integer, replaced boolean)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session;
    v_individual public.fmindividual;
    v_previous text;
    v_code text;
    v_expires timestamptz;
BEGIN
    PERFORM vote.forget_expired_check_in_codes();
    SELECT * INTO v_session FROM vote.voting_session AS s WHERE s.is_current FOR KEY SHARE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'There is no current session.';
    END IF;
    IF NOT v_session.check_in_required THEN
        RAISE EXCEPTION 'Session % does not use check-in codes.', v_session.id;
    END IF;
    SELECT * INTO v_individual FROM public.fmindividual AS i WHERE i.ministerfilenumber = p_file_number;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'No minister has file number %.', p_file_number;
    END IF;
    IF NOT EXISTS (SELECT FROM vote.voter AS v WHERE v.session_id = v_session.id AND v.individual_id = v_individual.id) THEN
        RAISE EXCEPTION 'File number % is not on the list of voters of session %.', p_file_number, v_session.id;
    END IF;
    IF EXISTS (SELECT FROM vote.round AS r
               WHERE r.session_id = v_session.id AND r.round_number = v_session.round_number AND r.tallied) THEN
        RAISE EXCEPTION 'Round % of session % has been tallied: start the next round.', v_session.round_number, v_session.id;
    END IF;
    IF EXISTS (SELECT FROM vote.ballot_record AS b
               WHERE b.session_id = v_session.id AND b.round_number = v_session.round_number
                 AND b.minister_id = v_individual.id AND b.ballot_cast) THEN
        RAISE EXCEPTION 'File number % has already voted in round % of session %.', p_file_number,
            v_session.round_number, v_session.id;
    END IF;

    -- Four digits from the server's strong random source (the first 32 bits of a version-4 UUID are random).
    v_code := lpad((('x' || lpad(substr(gen_random_uuid()::text, 1, 8), 16, '0'))::bit(64)::bigint % 10000)::text,
                   4, '0');
    v_expires := now() + v_session.check_in_lifetime;
    SELECT c.state INTO v_previous FROM vote.check_in_code AS c
    WHERE c.session_id = v_session.id AND c.round_number = v_session.round_number AND c.minister_id = v_individual.id
    FOR UPDATE;
    INSERT INTO vote.check_in_code AS c (session_id, round_number, minister_id, state, code_digest, expires)
    VALUES (v_session.id, v_session.round_number, v_individual.id, 'issued',
            vote.check_in_digest(v_session.id, v_session.round_number, v_individual.id, v_code), v_expires)
    ON CONFLICT (session_id, round_number, minister_id) DO UPDATE
    SET state = 'issued', code_digest = EXCLUDED.code_digest, expires = EXCLUDED.expires, wrong_attempts = 0;
    IF v_previous = 'issued' THEN
        INSERT INTO vote.check_in_event (session_id, round_number, kind)
        VALUES (v_session.id, v_session.round_number, 'replaced');
    END IF;
    INSERT INTO vote.check_in_event (session_id, round_number, kind)
    VALUES (v_session.id, v_session.round_number, 'checked_in');
    RETURN QUERY SELECT v_code, btrim(concat_ws(' ', v_individual.firstname, v_individual.lastname)), v_expires,
                        (extract(epoch FROM v_session.check_in_lifetime) / 60)::integer,
                        coalesce(v_previous = 'issued', false);
END
$$;

-- May this minister vote now? As before, and in an election with check-in codes the minister's standing
-- first, as without codes (voting closed, not on the list, voted already), then the code:
-- `entercheckincode` is true when the device is to ask for the minister's code (the words then say so too,
-- for whoever reads them; the client goes by the column).
DROP FUNCTION vote.can_minister_login_to_vote(numeric);
CREATE FUNCTION vote.can_minister_login_to_vote(p_minister_id numeric)
RETURNS TABLE (ministercanvote boolean, ballotid bigint, errormessage text, entercheckincode boolean)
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
    entercheckincode := false;
    PERFORM vote.forget_expired_receipts();
    SELECT s.id, s.round_number, s.voting_open, s.check_in_required INTO v_session, v_round, v_open, v_codes
    FROM vote.voting_session AS s WHERE s.is_current;
    IF v_open IS NOT TRUE THEN
        errormessage := 'Voting is closed.';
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
    -- An election with check-in codes opens ballots only with a code (vote.log_in_with_check_in_code):
    -- a file number alone, typed at any device or by hand, is not enough. A minister who has voted is told
    -- so first, as without codes, rather than being asked for a code they can no longer have.
    IF v_codes THEN
        IF EXISTS (SELECT FROM vote.ballot_record AS b
                   WHERE b.session_id = v_session AND b.round_number = v_round AND b.minister_id = v_minister
                     AND b.ballot_cast) THEN
            errormessage := 'You have already voted in this round.';
            RETURN NEXT;
            RETURN;
        END IF;
        IF NOT vote.check_in_gate(v_minister) THEN
            errormessage := 'Please enter your check-in code.';
            entercheckincode := true;
            RETURN NEXT;
            RETURN;
        END IF;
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

-- The device's statement, as before (the same CALL), with `triesleft` besides. The token the first half
-- hands back stays in this procedure's variable across its COMMIT and goes only to the second half: no
-- other connection, of whatever login role, can bring it. An empty code asks only whether the minister may
-- type one (the client asks so before it shows its code screen).
DROP PROCEDURE vote.log_in_with_check_in_code(numeric, text, boolean, bigint, text, boolean);
CREATE PROCEDURE vote.log_in_with_check_in_code(p_minister_id numeric, p_code text,
                                                INOUT ministercanvote boolean DEFAULT NULL,
                                                INOUT ballotid bigint DEFAULT NULL,
                                                INOUT errormessage text DEFAULT NULL,
                                                INOUT trycodeagain boolean DEFAULT NULL,
                                                INOUT triesleft integer DEFAULT NULL)
LANGUAGE plpgsql
AS $$
DECLARE
    v_token text;
BEGIN
    SELECT o.errormessage, o.token INTO errormessage, v_token FROM vote.offer_check_in_code(p_minister_id, p_code) AS o;
    IF v_token IS NULL THEN
        ministercanvote := false;
        trycodeagain := false;
        RETURN;
    END IF;
    COMMIT;
    SELECT r.ministercanvote, r.ballotid, r.errormessage, r.trycodeagain, r.triesleft
    INTO ministercanvote, ballotid, errormessage, trycodeagain, triesleft
    FROM vote.redeem_check_in_code(p_minister_id, v_token) AS r;
END
$$;

RESET ROLE;

REVOKE ALL ON vote.check_in_offer FROM PUBLIC;
REVOKE ALL ON FUNCTION
    vote.check_in_questions_per_minute(),
    vote.check_in_counts(),
    vote.check_in_tries_left(integer, integer),
    vote.check_in_standing(integer, integer, integer, text),
    vote.count_wrong_check_in_code(integer, integer, integer),
    vote.offer_check_in_code(numeric, text),
    vote.redeem_check_in_code(numeric, text),
    vote.can_minister_login_to_vote(numeric)
FROM PUBLIC;
REVOKE ALL ON PROCEDURE vote.log_in_with_check_in_code(numeric, text, boolean, bigint, text, boolean, integer)
FROM PUBLIC;
-- The devices (their group role): the eligibility check, the code entry and its two halves (the procedure runs
-- as the device).
GRANT EXECUTE ON FUNCTION vote.can_minister_login_to_vote(numeric) TO jov_device;
GRANT EXECUTE ON PROCEDURE vote.log_in_with_check_in_code(numeric, text, boolean, bigint, text, boolean, integer)
TO jov_device;
GRANT EXECUTE ON FUNCTION vote.offer_check_in_code(numeric, text), vote.redeem_check_in_code(numeric, text)
TO jov_device;
