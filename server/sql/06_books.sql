-- The books of each round, kept by triggers beside the voting functions, and the officials' functions
-- that import the register, set voters and candidates from it, watch the turnout and audit a round.
-- Nothing here records which ballot or minister chose whom.

SET LOCAL ROLE vote_owner;

-- Which list of the register an individual was imported with, so that the candidates of a session can
-- be set from the imported candidates and its voters from the ministers.
CREATE TABLE vote.register_list (
    individual_id integer PRIMARY KEY REFERENCES public.fmindividual,
    list text NOT NULL CHECK (list IN ('ministers', 'candidates'))
);

-- One row per ballot opened, cast or abandoned (opened but never cast, then removed). Inserted, never
-- updated, so devices opening ballots at the same time never wait for one another here, and a device
-- that keeps its transaction open holds up nobody. The rows name no ballot, no minister and no choice.
CREATE TABLE vote.ballot_event (
    session_id integer NOT NULL,
    round_number integer NOT NULL,
    kind text NOT NULL CHECK (kind IN ('opened', 'cast', 'abandoned'))
);
CREATE INDEX ballot_event_by_round ON vote.ballot_event (session_id, round_number);

-- The sum of the choices of every cast ballot of a round, one aggregate per shard of the round's
-- counters (vote.candidate_tally); the round's total is the sum over its shards. It is not a record
-- per ballot: that would keep how many candidates each ballot chose next to the transaction that cast
-- it. Updated once per statement that changes the counters, so a cast writes its shard's row whatever
-- it chose. A cast also locks its shard's row here for as long as it runs: that is how casts share
-- out the shards (vote.submit_vote).
CREATE TABLE vote.round_books (
    session_id integer NOT NULL,
    round_number integer NOT NULL,
    shard integer NOT NULL CHECK (shard >= 0),
    choices bigint NOT NULL DEFAULT 0,
    PRIMARY KEY (session_id, round_number, shard),
    FOREIGN KEY (session_id, round_number) REFERENCES vote.round
);

-- The triggers run as the owner: a device's revocation deletes ballots as the device keeper.
CREATE FUNCTION vote.open_round_books() RETURNS trigger
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    INSERT INTO vote.round_books (session_id, round_number, shard)
    SELECT NEW.session_id, NEW.round_number, s FROM generate_series(0, vote.tally_shard_count() - 1) AS s;
    RETURN NULL;
END
$$;
CREATE TRIGGER open_round_books AFTER INSERT ON vote.round
FOR EACH ROW EXECUTE FUNCTION vote.open_round_books();

CREATE FUNCTION vote.record_ballot_event() RETURNS trigger
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        INSERT INTO vote.ballot_event (session_id, round_number, kind)
        VALUES (OLD.session_id, OLD.round_number, 'abandoned');
    ELSE
        INSERT INTO vote.ballot_event (session_id, round_number, kind)
        VALUES (NEW.session_id, NEW.round_number, CASE TG_OP WHEN 'INSERT' THEN 'opened' ELSE 'cast' END);
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER ballot_opened AFTER INSERT ON vote.ballot_record
FOR EACH ROW EXECUTE FUNCTION vote.record_ballot_event();
CREATE TRIGGER ballot_cast AFTER UPDATE OF ballot_cast ON vote.ballot_record
FOR EACH ROW WHEN (NOT OLD.ballot_cast AND NEW.ballot_cast) EXECUTE FUNCTION vote.record_ballot_event();
CREATE TRIGGER ballot_abandoned AFTER DELETE ON vote.ballot_record
FOR EACH ROW WHEN (NOT OLD.ballot_cast) EXECUTE FUNCTION vote.record_ballot_event();

-- What a statement added to the counters, added to the books of their shards. Per statement, not per
-- row: a cast updates every counter of its shard, and this writes that shard's books row once for all
-- of them.
CREATE FUNCTION vote.count_choices() RETURNS trigger
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    UPDATE vote.round_books AS b SET choices = b.choices + d.added
    FROM (SELECT c.session_id, c.round_number, c.shard, sum(c.votes) AS added
          FROM (SELECT n.session_id, n.round_number, n.shard, n.votes FROM new_counters AS n
                UNION ALL
                SELECT o.session_id, o.round_number, o.shard, -o.votes FROM old_counters AS o) AS c
          GROUP BY c.session_id, c.round_number, c.shard) AS d
    WHERE b.session_id = d.session_id AND b.round_number = d.round_number AND b.shard = d.shard;
    RETURN NULL;
END
$$;
CREATE TRIGGER count_choices AFTER UPDATE ON vote.candidate_tally
REFERENCING OLD TABLE AS old_counters NEW TABLE AS new_counters
FOR EACH STATEMENT EXECUTE FUNCTION vote.count_choices();

-- Imports a list of the register (p_list: 'ministers' or 'candidates'), given as parallel arrays, one
-- element per row of the file: the whole list or nothing. Answers one row per problem (the row's
-- position in the arrays, from 1, and what is wrong); without problems every row is added and nothing
-- is answered. Ministers need a file number; candidates may have one. A file number must be unique in
-- the list and in the register.
CREATE FUNCTION vote_admin.import_individuals(p_list text, p_firstnames text[], p_lastnames text[],
                                              p_file_numbers integer[])
RETURNS TABLE (list_row integer, problem text)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_count integer := coalesce(cardinality(p_firstnames), 0);
BEGIN
    IF p_list IS NULL OR p_list NOT IN ('ministers', 'candidates') THEN
        RAISE EXCEPTION 'A list of the register is either ministers or candidates.';
    END IF;
    IF coalesce(cardinality(p_lastnames), 0) <> v_count OR coalesce(cardinality(p_file_numbers), 0) <> v_count THEN
        RAISE EXCEPTION 'The first names, last names and file numbers must be given for every row.';
    END IF;
    -- Another import at the same time would check against a register without this one's rows. The
    -- devices only read the register, which this lock lets them do.
    LOCK TABLE public.fmindividual IN SHARE ROW EXCLUSIVE MODE;

    RETURN QUERY
    WITH r AS (
        SELECT x.n::integer AS n, nullif(btrim(x.f), '') AS firstname, nullif(btrim(x.l), '') AS lastname,
               x.fn AS file_number
        FROM unnest(p_firstnames, p_lastnames, p_file_numbers) WITH ORDINALITY AS x (f, l, fn, n)
    )
    SELECT p.n, p.what FROM (
        SELECT i.n, 1 AS k, 'missing name'::text AS what FROM r AS i
        WHERE i.firstname IS NULL AND i.lastname IS NULL
        UNION ALL
        SELECT i.n, 2, 'missing file number' FROM r AS i WHERE p_list = 'ministers' AND i.file_number IS NULL
        UNION ALL
        SELECT i.n, 3, format('file number %s is not a positive number', i.file_number) FROM r AS i
        WHERE i.file_number <= 0
        UNION ALL
        SELECT i.n, 4, format('duplicate file number %s (also on row %s)', i.file_number, i.first)
        FROM (SELECT o.n, o.file_number, min(o.n) OVER (PARTITION BY o.file_number) AS first
              FROM r AS o WHERE o.file_number IS NOT NULL) AS i
        WHERE i.n > i.first
        UNION ALL
        SELECT i.n, 5, format('duplicate file number %s (in the register already)', i.file_number) FROM r AS i
        WHERE EXISTS (SELECT FROM public.fmindividual AS f WHERE f.ministerfilenumber = i.file_number)
    ) AS p
    ORDER BY p.n, p.k;
    IF NOT FOUND THEN
        WITH added AS (
            INSERT INTO public.fmindividual (firstname, lastname, ministerfilenumber)
            SELECT nullif(btrim(x.f), ''), nullif(btrim(x.l), ''), x.fn
            FROM unnest(p_firstnames, p_lastnames, p_file_numbers) WITH ORDINALITY AS x (f, l, fn, n)
            ORDER BY x.n
            RETURNING id
        )
        INSERT INTO vote.register_list (individual_id, list) SELECT a.id, p_list FROM added AS a;
    END IF;
END
$$;

-- The session's candidates for its coming round: every individual imported as a candidate.
CREATE FUNCTION vote_admin.set_candidates_from_register(p_session integer) RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_ids integer[] := ARRAY(SELECT l.individual_id FROM vote.register_list AS l WHERE l.list = 'candidates'
                             ORDER BY l.individual_id);
BEGIN
    IF cardinality(v_ids) = 0 THEN
        RAISE EXCEPTION 'No candidates have been imported into the register.';
    END IF;
    RETURN vote_admin.set_candidates(p_session, v_ids);
END
$$;

-- The session's voters: every individual of the register with a file number, but those imported as
-- candidates (a candidate's file number does not make them a minister).
CREATE FUNCTION vote_admin.set_voters_from_register(p_session integer) RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_ids integer[] := ARRAY(SELECT i.id FROM public.fmindividual AS i
                             WHERE i.ministerfilenumber IS NOT NULL
                               AND NOT EXISTS (SELECT FROM vote.register_list AS l
                                               WHERE l.individual_id = i.id AND l.list = 'candidates')
                             ORDER BY i.id);
BEGIN
    IF cardinality(v_ids) = 0 THEN
        RAISE EXCEPTION 'The register holds no ministers with file numbers.';
    END IF;
    RETURN vote_admin.set_voters(p_session, v_ids);
END
$$;

-- The turnout of a round (default: the current round): voters, and ballots opened, cast, abandoned and
-- still open. Counts only, no choices, so it may be read while voting is open.
CREATE FUNCTION vote_admin.round_books(p_session integer, p_round integer DEFAULT NULL)
RETURNS TABLE (round_number integer, voting_open boolean, tallied boolean, voters integer, opened integer,
               ballots_cast integer, abandoned integer, still_open integer)
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session;
    v_round integer;
BEGIN
    SELECT * INTO v_session FROM vote.voting_session AS s WHERE s.id = p_session;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'There is no voting session %.', p_session;
    END IF;
    v_round := coalesce(p_round, v_session.round_number);
    RETURN QUERY
    SELECT v_round, v_round = v_session.round_number AND v_session.voting_open,
           coalesce((SELECT r.tallied FROM vote.round AS r WHERE r.session_id = p_session AND r.round_number = v_round), false),
           (SELECT count(*) FROM vote.voter AS v WHERE v.session_id = p_session)::integer,
           count(*) FILTER (WHERE e.kind = 'opened')::integer,
           count(*) FILTER (WHERE e.kind = 'cast')::integer,
           count(*) FILTER (WHERE e.kind = 'abandoned')::integer,
           (SELECT count(*) FROM vote.ballot_record AS b
            WHERE b.session_id = p_session AND b.round_number = v_round AND NOT b.ballot_cast)::integer
    FROM vote.ballot_event AS e WHERE e.session_id = p_session AND e.round_number = v_round;
END
$$;

-- Checks the books of a round whose voting is closed (default: the current round), one row per check:
-- what the books expect, what the tables hold, and whether they agree. The sums of the choices are
-- shown once the round is tallied; before that only whether they agree, so that closing, auditing,
-- reopening for one ballot and auditing again cannot tell how many candidates that ballot chose.
CREATE FUNCTION vote_admin.audit_round(p_session integer, p_round integer DEFAULT NULL)
RETURNS TABLE (check_name text, expected bigint, found bigint, passed boolean)
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_session vote.voting_session;
    v_round integer;
    v_tallied boolean;
    v_opened bigint;
    v_cast_events bigint;
    v_abandoned bigint;
    v_still_open bigint;
    v_cast_rows bigint;
    v_cast_ministers bigint;
    v_books_choices bigint;
    v_counted bigint;
BEGIN
    SELECT * INTO v_session FROM vote.voting_session AS s WHERE s.id = p_session;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'There is no voting session %.', p_session;
    END IF;
    v_round := coalesce(p_round, v_session.round_number);
    SELECT r.tallied INTO v_tallied FROM vote.round AS r WHERE r.session_id = p_session AND r.round_number = v_round;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Round % of session % has not been held.', v_round, p_session;
    END IF;
    IF v_round = v_session.round_number AND v_session.voting_open THEN
        RAISE EXCEPTION 'Voting is open in round % of session %: close it before the audit.', v_round, p_session;
    END IF;
    SELECT count(*) FILTER (WHERE e.kind = 'opened'), count(*) FILTER (WHERE e.kind = 'cast'),
           count(*) FILTER (WHERE e.kind = 'abandoned')
    INTO v_opened, v_cast_events, v_abandoned
    FROM vote.ballot_event AS e WHERE e.session_id = p_session AND e.round_number = v_round;
    SELECT count(*) FILTER (WHERE NOT b.ballot_cast), count(*) FILTER (WHERE b.ballot_cast),
           count(DISTINCT b.minister_id) FILTER (WHERE b.ballot_cast)
    INTO v_still_open, v_cast_rows, v_cast_ministers
    FROM vote.ballot_record AS b WHERE b.session_id = p_session AND b.round_number = v_round;
    SELECT coalesce(sum(k.choices), 0) INTO v_books_choices
    FROM vote.round_books AS k WHERE k.session_id = p_session AND k.round_number = v_round;
    SELECT coalesce(sum(t.votes), 0) INTO v_counted
    FROM vote.candidate_tally AS t WHERE t.session_id = p_session AND t.round_number = v_round;

    RETURN QUERY VALUES
        ('ballots opened = cast + abandoned + still open', v_opened, v_cast_events + v_abandoned + v_still_open,
         v_opened = v_cast_events + v_abandoned + v_still_open),
        ('ballots cast = cast ballots in the ballot table (none uncast or removed)', v_cast_events, v_cast_rows,
         v_cast_events = v_cast_rows),
        ('cast ballots = ministers with a cast ballot (none cast twice)', v_cast_rows, v_cast_ministers,
         v_cast_rows = v_cast_ministers),
        ('choices of the cast ballots = total of the counters',
         CASE WHEN v_tallied THEN v_books_choices END, CASE WHEN v_tallied THEN v_counted END,
         v_books_choices = v_counted),
        (format('every cast ballot chose 1 to %s candidates', v_session.total_allowed),
         CASE WHEN v_tallied THEN v_cast_rows END, CASE WHEN v_tallied THEN v_counted END,
         v_counted BETWEEN v_cast_rows AND v_cast_rows * v_session.total_allowed);
END
$$;

RESET ROLE;

GRANT EXECUTE ON FUNCTION
    vote_admin.import_individuals(text, text[], text[], integer[]),
    vote_admin.set_candidates_from_register(integer),
    vote_admin.set_voters_from_register(integer),
    vote_admin.round_books(integer, integer),
    vote_admin.audit_round(integer, integer)
TO jov_official;
