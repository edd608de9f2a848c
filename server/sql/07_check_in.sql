-- Check-in codes: an election may require each minister to check in at the officials' desk, where they
-- are given a one-time 4-digit code for the current round; a device then opens their ballot only with the
-- file number and that code. Off by default: a session without codes behaves as if this file were not here.
--
-- A code links a minister to the time of their check-in, never to a choice. Codes and the codes typed
-- at devices are stored only as digests keyed with a secret that no login role can read, and they are
-- erased once redeemed or expired. What stays is a count per round (vote.check_in_event) for the audit.

SET LOCAL ROLE vote_owner;

ALTER TABLE vote.voting_session
    ADD COLUMN check_in_required boolean NOT NULL DEFAULT false,
    ADD COLUMN check_in_lifetime interval NOT NULL DEFAULT interval '15 minutes'
        CHECK (check_in_lifetime BETWEEN interval '1 minute' AND interval '1 day');

-- The key of the codes' digests, made at installation from the server's strong random source. A 4-digit
-- code has 10,000 values: a plain digest of it is undone by trying them all, so a stolen copy of the codes'
-- table must be useless without this key, which only the owner reads (and which is not in that table).
CREATE TABLE vote.check_in_secret (
    one_row boolean PRIMARY KEY DEFAULT true CHECK (one_row),
    digest_key bytea NOT NULL CHECK (length(digest_key) = 32)
);
INSERT INTO vote.check_in_secret (digest_key)
SELECT uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid());

-- The codes of the current rounds, one row per minister and round. `issued`: a code that can be redeemed
-- until `expires`. `expired` and `void` (three wrong codes) keep no code and no time, only the fact, so the
-- device can say why a code no longer works; the rows of a round go when the round ends.
--
-- Every code typed at a device is first recorded as an offer (its digest, the transaction that recorded it
-- and the login role that typed it) and counted as a wrong attempt, and that is committed before the code is
-- compared: rolling back the comparison cannot take a guess back (see vote.log_in_with_check_in_code).
CREATE TABLE vote.check_in_code (
    session_id integer NOT NULL REFERENCES vote.voting_session,
    round_number integer NOT NULL,
    minister_id integer NOT NULL REFERENCES public.fmindividual,
    state text NOT NULL CHECK (state IN ('issued', 'expired', 'void')),
    code_digest bytea,
    expires timestamptz,
    wrong_attempts integer NOT NULL DEFAULT 0 CHECK (wrong_attempts >= 0),
    offer_digest bytea,
    offer_xact xid8,
    offer_role name,
    PRIMARY KEY (session_id, round_number, minister_id),
    CHECK ((state = 'issued') = (code_digest IS NOT NULL)),
    CHECK ((code_digest IS NULL) = (expires IS NULL)),
    CHECK (state = 'issued' OR (offer_digest IS NULL AND wrong_attempts = 0)),
    CHECK ((offer_digest IS NULL) = (offer_xact IS NULL) AND (offer_xact IS NULL) = (offer_role IS NULL))
);
CREATE INDEX check_in_code_by_expiry ON vote.check_in_code (expires) WHERE expires IS NOT NULL;

-- Wrong codes per device login role in the current minute: one device cannot sweep codes over many
-- ministers. No minister and no code in it.
CREATE TABLE vote.check_in_rate (
    device_role name PRIMARY KEY,
    window_start timestamptz NOT NULL,
    wrong_codes integer NOT NULL CHECK (wrong_codes >= 0)
);

-- A redeemed code's permission for the eligibility check in the same transaction: the only way past its
-- refusal while codes are required. Only the owner writes it, and a row lives within one transaction.
CREATE TABLE vote.check_in_pass (
    xact xid8 NOT NULL,
    minister_id integer NOT NULL,
    PRIMARY KEY (xact, minister_id)
);

-- The books of the codes: one inserted row per code checked in, replaced by a newer one, redeemed, expired
-- or voided. Counts only: no minister, no code.
CREATE TABLE vote.check_in_event (
    session_id integer NOT NULL,
    round_number integer NOT NULL,
    kind text NOT NULL CHECK (kind IN ('checked_in', 'replaced', 'redeemed', 'expired', 'voided'))
);
CREATE INDEX check_in_event_by_round ON vote.check_in_event (session_id, round_number);

-- HMAC-SHA-256 (RFC 2104), from the built-in sha256, so that no extension is needed.
CREATE FUNCTION vote.hmac_sha256(p_key bytea, p_message bytea) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_key bytea := CASE WHEN length(p_key) > 64 THEN sha256(p_key) ELSE p_key END;
    v_inner bytea;
    v_outer bytea;
BEGIN
    v_key := v_key || decode(repeat('00', 64 - length(v_key)), 'hex');
    v_inner := v_key;
    v_outer := v_key;
    FOR i IN 0..63 LOOP
        v_inner := set_byte(v_inner, i, get_byte(v_key, i) # 54);  -- 0x36
        v_outer := set_byte(v_outer, i, get_byte(v_key, i) # 92);  -- 0x5c
    END LOOP;
    RETURN sha256(v_outer || sha256(v_inner || p_message));
END
$$;

-- The stored form of a code: keyed with the server's secret and bound to its minister, session and round,
-- so a digest copied to another row matches nothing.
CREATE FUNCTION vote.check_in_digest(p_session integer, p_round integer, p_minister integer, p_code text)
RETURNS bytea
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT vote.hmac_sha256(s.digest_key,
                            convert_to(format('check-in %s/%s/%s/%s', p_session, p_round, p_minister, p_code), 'UTF8'))
    FROM vote.check_in_secret AS s
$$;

-- Wrong codes one minister's code survives, and wrong codes one device login role may send per minute.
CREATE FUNCTION vote.check_in_wrong_codes_allowed() RETURNS integer
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$ SELECT 3 $$;
CREATE FUNCTION vote.check_in_wrong_codes_per_minute() RETURNS integer
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$ SELECT 10 $$;

-- The words for a minister whose code cannot be redeemed.
CREATE FUNCTION vote.check_in_refusal(p_state text) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE p_state
        WHEN 'expired' THEN 'Your check-in code has expired. Please see an official for a new one.'
        WHEN 'void' THEN 'Too many wrong check-in codes: your code no longer works. Please see an official.'
        ELSE 'You have not checked in for this vote. Please see an official.'
    END
$$;

-- Turns a code that has lived its time into an expired one: code and time erased, counted.
CREATE FUNCTION vote.expire_check_in_codes(p_session integer, p_round integer, p_ministers integer[]) RETURNS void
LANGUAGE sql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
    WITH gone AS (
        UPDATE vote.check_in_code AS c
        SET state = 'expired', code_digest = NULL, expires = NULL, wrong_attempts = 0,
            offer_digest = NULL, offer_xact = NULL, offer_role = NULL
        WHERE c.session_id = p_session AND c.round_number = p_round AND c.minister_id = ANY (p_ministers)
          AND c.state = 'issued'
        RETURNING c.session_id, c.round_number
    )
    INSERT INTO vote.check_in_event (session_id, round_number, kind)
    SELECT g.session_id, g.round_number, 'expired' FROM gone AS g
$$;

-- Voids a minister's code after too many wrong codes: code and time erased, counted.
CREATE FUNCTION vote.void_check_in_code(p_session integer, p_round integer, p_minister integer) RETURNS void
LANGUAGE sql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
    UPDATE vote.check_in_code AS c
    SET state = 'void', code_digest = NULL, expires = NULL, wrong_attempts = 0,
        offer_digest = NULL, offer_xact = NULL, offer_role = NULL
    WHERE c.session_id = p_session AND c.round_number = p_round AND c.minister_id = p_minister;
    INSERT INTO vote.check_in_event (session_id, round_number, kind) VALUES (p_session, p_round, 'voided');
$$;

-- Erases the codes whose time is up and the rate windows that are over. Called by every function of the
-- codes and by the eligibility check while codes are required; rows another transaction holds are left
-- for the next call.
CREATE FUNCTION vote.forget_expired_check_in_codes() RETURNS void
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
    DELETE FROM vote.check_in_rate
    WHERE device_role IN (SELECT device_role FROM vote.check_in_rate
                          WHERE window_start <= now() - interval '1 minute' FOR UPDATE SKIP LOCKED);
END
$$;

-- Ends a round's codes: when the session moves to its next round or stops being the current one, its
-- codes are of no more use. Unredeemed ones count as expired.
CREATE FUNCTION vote.end_check_in_round() RETURNS trigger
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    INSERT INTO vote.check_in_event (session_id, round_number, kind)
    SELECT c.session_id, c.round_number, 'expired' FROM vote.check_in_code AS c
    WHERE c.session_id = OLD.id AND c.round_number = OLD.round_number AND c.state = 'issued';
    DELETE FROM vote.check_in_code AS c WHERE c.session_id = OLD.id AND c.round_number = OLD.round_number;
    RETURN NULL;
END
$$;
CREATE TRIGGER end_check_in_round AFTER UPDATE OF round_number, is_current ON vote.voting_session
FOR EACH ROW WHEN (NEW.round_number <> OLD.round_number OR (OLD.is_current AND NOT NEW.is_current))
EXECUTE FUNCTION vote.end_check_in_round();

-- Called by vote.can_minister_login_to_vote while the current session requires codes: true only when a
-- code for this minister was redeemed in this very transaction (by vote.redeem_check_in_code). The
-- permission is used up.
CREATE FUNCTION vote.check_in_gate(p_minister_id numeric) RETURNS boolean
LANGUAGE plpgsql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM vote.forget_expired_check_in_codes();
    DELETE FROM vote.check_in_pass WHERE xact = pg_current_xact_id() AND minister_id = p_minister_id;
    RETURN FOUND;
END
$$;

-- The first half of a device's code entry: records the typed code as an offer and counts it as a wrong
-- attempt, for the minister and for the device's login role. NULL when recorded; otherwise the refusal, and
-- nothing was recorded. The caller must commit before the second half compares it.
CREATE FUNCTION vote.offer_check_in_code(p_minister_id numeric, p_code text)
RETURNS TABLE (errormessage text)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session;
    v_minister integer;
    v_code vote.check_in_code;
    v_rate vote.check_in_rate;
BEGIN
    PERFORM vote.forget_expired_check_in_codes();
    SELECT * INTO v_session FROM vote.voting_session WHERE is_current;
    IF NOT FOUND OR NOT v_session.voting_open THEN
        RETURN QUERY SELECT 'Voting is closed.';
        RETURN;
    END IF;
    IF NOT v_session.check_in_required THEN
        RETURN QUERY SELECT 'This vote does not use check-in codes. Please log in again.';
        RETURN;
    END IF;

    -- The role's row, locked (made when new): its offers are counted one after another.
    INSERT INTO vote.check_in_rate AS r (device_role, window_start, wrong_codes) VALUES (session_user, now(), 0)
    ON CONFLICT (device_role) DO UPDATE SET wrong_codes = r.wrong_codes
    RETURNING r.* INTO v_rate;
    IF v_rate.window_start <= now() - interval '1 minute' THEN
        v_rate.window_start := now();
        v_rate.wrong_codes := 0;
    END IF;
    IF v_rate.wrong_codes >= vote.check_in_wrong_codes_per_minute() THEN
        RETURN QUERY SELECT 'Too many wrong check-in codes from this device. Please wait a minute and log in again.';
        RETURN;
    END IF;

    IF p_minister_id IS NULL OR p_minister_id <> trunc(p_minister_id)
       OR p_minister_id NOT BETWEEN 1 AND 2147483647 THEN
        RETURN QUERY SELECT vote.check_in_refusal(NULL);
        RETURN;
    END IF;
    v_minister := p_minister_id::integer;
    SELECT * INTO v_code FROM vote.check_in_code AS c
    WHERE c.session_id = v_session.id AND c.round_number = v_session.round_number AND c.minister_id = v_minister
    FOR UPDATE;
    IF FOUND AND v_code.state = 'issued' AND v_code.expires <= now() THEN
        PERFORM vote.expire_check_in_codes(v_session.id, v_session.round_number, ARRAY[v_minister]);
        v_code.state := 'expired';
    END IF;
    IF FOUND AND v_code.state = 'issued' AND v_code.wrong_attempts >= vote.check_in_wrong_codes_allowed() THEN
        -- Offers that were recorded but never compared count as the wrong codes they may have been.
        PERFORM vote.void_check_in_code(v_session.id, v_session.round_number, v_minister);
        v_code.state := 'void';
    END IF;
    IF NOT FOUND OR v_code.state <> 'issued' THEN
        RETURN QUERY SELECT vote.check_in_refusal(v_code.state);
        RETURN;
    END IF;

    UPDATE vote.check_in_code AS c
    SET wrong_attempts = c.wrong_attempts + 1,
        offer_digest = vote.check_in_digest(v_session.id, v_session.round_number, v_minister, coalesce(p_code, '')),
        offer_xact = pg_current_xact_id(), offer_role = session_user
    WHERE c.session_id = v_code.session_id AND c.round_number = v_code.round_number AND c.minister_id = v_minister;
    UPDATE vote.check_in_rate AS r SET window_start = v_rate.window_start, wrong_codes = v_rate.wrong_codes + 1
    WHERE r.device_role = session_user;
    RETURN QUERY SELECT NULL::text;
END
$$;

-- The second half: compares the offer this login role recorded in an earlier, committed transaction with
-- the code. A match takes the attempt back, redeems the code and opens the ballot through the eligibility
-- check, in this one transaction; a mismatch stays counted, and the third voids the code.
-- `trycodeagain`: the minister may type the code again (a wrong code); otherwise the visit ends here.
CREATE FUNCTION vote.redeem_check_in_code(p_minister_id numeric)
RETURNS TABLE (ministercanvote boolean, ballotid bigint, errormessage text, trycodeagain boolean)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session;
    v_minister integer;
    v_code vote.check_in_code;
    v_answer record;
BEGIN
    PERFORM vote.forget_expired_check_in_codes();
    SELECT * INTO v_session FROM vote.voting_session WHERE is_current;
    IF p_minister_id IS NOT NULL AND p_minister_id = trunc(p_minister_id)
       AND p_minister_id BETWEEN 1 AND 2147483647 AND v_session.id IS NOT NULL THEN
        v_minister := p_minister_id::integer;
        SELECT * INTO v_code FROM vote.check_in_code AS c
        WHERE c.session_id = v_session.id AND c.round_number = v_session.round_number AND c.minister_id = v_minister
        FOR UPDATE;
    END IF;
    IF v_code.state IS DISTINCT FROM 'issued' THEN
        RETURN QUERY SELECT false, NULL::bigint, vote.check_in_refusal(v_code.state), false;
        RETURN;
    END IF;
    -- An offer typed in this same transaction could be rolled back with its count: it is not compared.
    IF v_code.offer_role IS DISTINCT FROM session_user
       OR pg_xact_status(v_code.offer_xact) IS DISTINCT FROM 'committed' THEN
        RETURN QUERY SELECT false, NULL::bigint, 'Your check-in code could not be checked. Please enter it again.', true;
        RETURN;
    END IF;
    UPDATE vote.check_in_code AS c SET offer_digest = NULL, offer_xact = NULL, offer_role = NULL
    WHERE c.session_id = v_code.session_id AND c.round_number = v_code.round_number AND c.minister_id = v_minister;

    IF v_code.offer_digest <> v_code.code_digest THEN
        IF v_code.wrong_attempts >= vote.check_in_wrong_codes_allowed() THEN
            PERFORM vote.void_check_in_code(v_session.id, v_session.round_number, v_minister);
            RETURN QUERY SELECT false, NULL::bigint, vote.check_in_refusal('void'), false;
            RETURN;
        END IF;
        RETURN QUERY SELECT false, NULL::bigint, 'That is not your check-in code. Please try again.', true;
        RETURN;
    END IF;

    UPDATE vote.check_in_code AS c SET wrong_attempts = c.wrong_attempts - 1
    WHERE c.session_id = v_code.session_id AND c.round_number = v_code.round_number AND c.minister_id = v_minister;
    UPDATE vote.check_in_rate AS r SET wrong_codes = greatest(r.wrong_codes - 1, 0) WHERE r.device_role = session_user;
    INSERT INTO vote.check_in_pass (xact, minister_id) VALUES (pg_current_xact_id(), v_minister);
    SELECT * INTO v_answer FROM vote.can_minister_login_to_vote(v_minister);
    DELETE FROM vote.check_in_pass WHERE xact = pg_current_xact_id();
    IF v_answer.ministercanvote THEN
        DELETE FROM vote.check_in_code AS c
        WHERE c.session_id = v_code.session_id AND c.round_number = v_code.round_number AND c.minister_id = v_minister;
        INSERT INTO vote.check_in_event (session_id, round_number, kind)
        VALUES (v_code.session_id, v_code.round_number, 'redeemed');
    END IF;
    RETURN QUERY SELECT v_answer.ministercanvote, v_answer.ballotid, v_answer.errormessage, false;
END
$$;

-- The device's statement for a minister whose election requires codes: the eligibility check with the code.
-- It answers like vote.can_minister_login_to_vote, with `trycodeagain` besides. A procedure, not a function,
-- because it commits between its halves: the typed code is counted before it is compared, so a device that
-- rolls back (or sends a failing statement after it in the same transaction) cannot take a guess back. It
-- cannot run inside a transaction block (the commit is refused there), and it runs as the caller: all it
-- does is call the two halves, which run as the owner.
CREATE PROCEDURE vote.log_in_with_check_in_code(p_minister_id numeric, p_code text,
                                                INOUT ministercanvote boolean DEFAULT NULL,
                                                INOUT ballotid bigint DEFAULT NULL,
                                                INOUT errormessage text DEFAULT NULL,
                                                INOUT trycodeagain boolean DEFAULT NULL)
LANGUAGE plpgsql
AS $$
BEGIN
    SELECT o.errormessage INTO errormessage FROM vote.offer_check_in_code(p_minister_id, p_code) AS o;
    IF errormessage IS NOT NULL THEN
        ministercanvote := false;
        trycodeagain := false;
        RETURN;
    END IF;
    COMMIT;
    SELECT r.ministercanvote, r.ballotid, r.errormessage, r.trycodeagain
    INTO ministercanvote, ballotid, errormessage, trycodeagain
    FROM vote.redeem_check_in_code(p_minister_id) AS r;
END
$$;

-- Whether the session requires codes, and how long a code lives (1 to 1440 minutes; NULL keeps it).
-- Changed only while voting is closed.
CREATE FUNCTION vote_admin.set_check_in(p_session integer, p_required boolean, p_lifetime_minutes integer DEFAULT NULL)
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session := vote_admin.locked_session(p_session);
BEGIN
    IF v_session.voting_open THEN
        RAISE EXCEPTION 'Voting is open in session %: close it before changing its check-in codes.', p_session;
    END IF;
    IF p_required IS NULL THEN
        RAISE EXCEPTION 'Say whether the session requires check-in codes.';
    END IF;
    IF p_lifetime_minutes IS NOT NULL AND p_lifetime_minutes NOT BETWEEN 1 AND 1440 THEN
        RAISE EXCEPTION 'A check-in code lives 1 to 1440 minutes.';
    END IF;
    UPDATE vote.voting_session
    SET check_in_required = p_required,
        check_in_lifetime = coalesce(make_interval(mins => p_lifetime_minutes), check_in_lifetime)
    WHERE id = p_session;
END
$$;

-- Checks a minister in at the desk for the current round of the current session: a fresh one-time code,
-- replacing any earlier one of theirs. Refused when the minister may not vote in this round.
CREATE FUNCTION vote_admin.check_in(p_file_number integer)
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
    SET state = 'issued', code_digest = EXCLUDED.code_digest, expires = EXCLUDED.expires, wrong_attempts = 0,
        offer_digest = NULL, offer_xact = NULL, offer_role = NULL;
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

-- Who holds an unused code in the current round of the current session (never the codes), by name.
CREATE FUNCTION vote_admin.checked_in()
RETURNS TABLE (ministerfilenumber integer, minister text, expires timestamptz)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM vote.forget_expired_check_in_codes();
    RETURN QUERY
    SELECT i.ministerfilenumber, btrim(concat_ws(' ', i.firstname, i.lastname)) AS name, c.expires
    FROM vote.check_in_code AS c
    JOIN vote.voting_session AS s ON s.id = c.session_id AND s.round_number = c.round_number AND s.is_current
    JOIN public.fmindividual AS i ON i.id = c.minister_id
    WHERE c.state = 'issued' AND c.expires > now()
    ORDER BY name, i.ministerfilenumber;
END
$$;

-- The codes of a round (default: the current round): counts only. Every code checked in is replaced,
-- redeemed, expired, voided or still outstanding.
CREATE FUNCTION vote_admin.check_in_books(p_session integer, p_round integer DEFAULT NULL)
RETURNS TABLE (round_number integer, check_in_required boolean, lifetime_minutes integer, checked_in integer,
               replaced integer, redeemed integer, expired integer, voided integer, outstanding integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session;
    v_round integer;
BEGIN
    PERFORM vote.forget_expired_check_in_codes();
    SELECT * INTO v_session FROM vote.voting_session AS s WHERE s.id = p_session;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'There is no voting session %.', p_session;
    END IF;
    v_round := coalesce(p_round, v_session.round_number);
    RETURN QUERY
    SELECT v_round, v_session.check_in_required, (extract(epoch FROM v_session.check_in_lifetime) / 60)::integer,
           count(*) FILTER (WHERE e.kind = 'checked_in')::integer,
           count(*) FILTER (WHERE e.kind = 'replaced')::integer,
           count(*) FILTER (WHERE e.kind = 'redeemed')::integer,
           count(*) FILTER (WHERE e.kind = 'expired')::integer,
           count(*) FILTER (WHERE e.kind = 'voided')::integer,
           (SELECT count(*) FROM vote.check_in_code AS c
            WHERE c.session_id = p_session AND c.round_number = v_round AND c.state = 'issued')::integer
    FROM vote.check_in_event AS e WHERE e.session_id = p_session AND e.round_number = v_round;
END
$$;

RESET ROLE;

REVOKE ALL ON vote.check_in_secret, vote.check_in_code, vote.check_in_rate, vote.check_in_pass, vote.check_in_event
FROM PUBLIC;
REVOKE ALL ON PROCEDURE vote.log_in_with_check_in_code(numeric, text, boolean, bigint, text, boolean) FROM PUBLIC;
-- The devices: the code entry and its two halves (the procedure runs as the device).
GRANT EXECUTE ON PROCEDURE vote.log_in_with_check_in_code(numeric, text, boolean, bigint, text, boolean) TO velto_admin;
GRANT EXECUTE ON FUNCTION vote.offer_check_in_code(numeric, text), vote.redeem_check_in_code(numeric) TO velto_admin;
GRANT EXECUTE ON FUNCTION
    vote_admin.set_check_in(integer, boolean, integer),
    vote_admin.check_in(integer),
    vote_admin.checked_in(),
    vote_admin.check_in_books(integer, integer)
TO jov_official;
