-- database: demo
-- Every bad submission is refused with words for the voter, never an SQL error, and changes no row.
BEGIN;
\ir _helpers.sql
SELECT no_plan();

SELECT id AS session FROM vote.voting_session WHERE is_current \gset
SELECT pg_temp.candidate('Abena Mensah') AS a, pg_temp.candidate('Bram Visser') AS b,
       pg_temp.candidate('Chidi Okafor') AS c, pg_temp.candidate('Dmitri Volkov') AS d,
       pg_temp.candidate('Elena Rossi') AS e, pg_temp.candidate('Fatima Haddad') AS f \gset

-- A candidate of another session (not the current one) only.
INSERT INTO public.fmindividual (firstname, lastname) VALUES ('Other', 'Session') RETURNING id AS other \gset
INSERT INTO vote.committee (name) VALUES ('Audit Committee');
INSERT INTO vote.voting_session (committee_id, total_allowed)
    SELECT id, 3 FROM vote.committee WHERE name = 'Audit Committee' RETURNING id AS other_session \gset
INSERT INTO vote.candidate VALUES (:other_session, :other);

-- An open ballot, a cast one, one deleted by the device that opened it, one whose key was replaced by
-- a newer one, and one held by a device with a role of its own.
SELECT (pg_temp.client_eligibility(pg_temp.minister(1001)) ->> 'ballotid') AS open_ballot \gset
SELECT (pg_temp.client_eligibility(pg_temp.minister(1002)) ->> 'ballotid') AS cast_ballot \gset
SELECT is(pg_temp.client_submit(:'cast_ballot', format('''{%s}''', :a)) ->> 'submitvote', 'true',
    'set-up: a ballot cast');
SELECT pg_temp.new_device('refusals_tab') AS tab \gset
SELECT (pg_temp.client_eligibility(pg_temp.minister(1003), :'tab') ->> 'ballotid') AS deleted_ballot \gset
SELECT is(pg_temp.client_delete(:'deleted_ballot', :'tab'), 1::bigint, 'set-up: a ballot opened and deleted');
SELECT (pg_temp.client_eligibility(pg_temp.minister(1004), :'tab') ->> 'ballotid') AS device_ballot \gset
SELECT (pg_temp.client_eligibility(pg_temp.minister(1007)) ->> 'ballotid') AS replaced_ballot \gset
SELECT pg_temp.client_eligibility(pg_temp.minister(1007)) IS NOT NULL AS replaced \gset

CREATE TEMP TABLE bad_submission (what text, ballot text, candidates text, message text, role text DEFAULT 'velto_admin');
INSERT INTO bad_submission (what, ballot, candidates, message) VALUES
    ('an empty list', :'open_ballot', '''{}''', 'Please choose at least one candidate.'),
    ('no list (NULL)', :'open_ballot', 'NULL', 'Please choose at least one candidate.'),
    ('a list holding NULL', :'open_ballot', '''{NULL}''', 'Your ballot could not be read. Please vote again.'),
    ('a list holding NULL among ids', :'open_ballot', format('''{%s,NULL}''', :a), 'Your ballot could not be read. Please vote again.'),
    ('a malformed list', :'open_ballot', format('''{%s,''', :a), 'Your ballot could not be read. Please vote again.'),
    ('a two-dimensional list', :'open_ballot', format('''{{%s},{%s}}''', :a, :b), 'Your ballot could not be read. Please vote again.'),
    ('a repeated candidate', :'open_ballot', format('''{%s,%s,%s}''', :a, :b, :a), 'A candidate was chosen more than once.'),
    ('more candidates than allowed', :'open_ballot', format('''{%s,%s,%s,%s,%s,%s}''', :a, :b, :c, :d, :e, :f), 'You may choose at most 5 candidates.'),
    ('an unknown candidate', :'open_ballot', format('''{%s,999999}''', :a), 'A chosen candidate is not standing in this vote.'),
    ('a candidate of another session', :'open_ballot', format('''{%s}''', :other), 'A chosen candidate is not standing in this vote.'),
    ('a minister who is no candidate', :'open_ballot', format('''{%s}''', pg_temp.minister(1004)), 'A chosen candidate is not standing in this vote.'),
    ('a negative candidate id', :'open_ballot', '''{-3}''', 'A chosen candidate is not standing in this vote.'),
    ('a candidate id too large for an integer', :'open_ballot', '''{2147483648}''', 'A chosen candidate is not standing in this vote.'),
    ('a fractional candidate id', :'open_ballot', '''{1.5}''', 'A chosen candidate is not standing in this vote.'),
    ('a negative ballot id', '-5', format('''{%s}''', :a), 'This ballot is not valid. Please log in again.'),
    ('the ballot id 0', '0', format('''{%s}''', :a), 'This ballot is not valid. Please log in again.'),
    ('a ballot id too large for a ballot', '99999999999999999999', format('''{%s}''', :a), 'This ballot is not valid. Please log in again.'),
    ('a ballot that is cast (other choices)', :'cast_ballot', format('''{%s}''', :b), 'You have already voted in this round.'),
    ('a ballot whose key was replaced', :'replaced_ballot', format('''{%s}''', :a), 'This ballot is not valid. Please log in again.'),
    ('a ballot held by another device', :'device_ballot', format('''{%s}''', :a), 'This ballot is not valid. Please log in again.'),
    ('a ballot that never existed', '4242424242', format('''{%s}''', :a), 'This ballot is not valid. Please log in again.'),
    -- The client's padding (0) and seal (one whole number below the integers) are no choices, and change no rule.
    ('padding only', :'open_ballot', '''{-123456789012345678901234567890,0,0,0,0,0}''', 'Please choose at least one candidate.'),
    ('a repeated candidate among padding', :'open_ballot', format('''{-123456789012345678901234567890,%s,0,%s,0,0}''', :a, :a), 'A candidate was chosen more than once.'),
    ('more candidates than allowed, sealed', :'open_ballot', format('''{-123456789012345678901234567890,%s,%s,%s,%s,%s,%s}''', :a, :b, :c, :d, :e, :f), 'You may choose at most 5 candidates.'),
    ('padding beyond the allowance', :'open_ballot', format('''{%s,0,0,0,0,0}''', :a), 'You may choose at most 5 candidates.'),
    ('two seals', :'open_ballot', format('''{-123456789012345678901234567890,-98765432109876543210,%s}''', :a), 'Your ballot could not be read. Please vote again.'),
    ('a fractional seal', :'open_ballot', format('''{-12345678901234567890.5,%s}''', :a), 'A chosen candidate is not standing in this vote.'),
    ('an unknown candidate, sealed and padded', :'open_ballot', format('''{-123456789012345678901234567890,%s,999999,0,0,0}''', :a), 'A chosen candidate is not standing in this vote.');
INSERT INTO bad_submission VALUES
    ('a ballot that was deleted', :'deleted_ballot', format('''{%s}''', :a), 'This ballot is not valid. Please log in again.', :'tab'),
    ('a ballot held by the shared role, from a device', :'open_ballot', format('''{%s}''', :a), 'This ballot is not valid. Please log in again.', :'tab');

CREATE FUNCTION pg_temp.check_refusals() RETURNS SETOF text LANGUAGE plpgsql AS $$
DECLARE
    v_case record;
    v_before text;
    v_answer jsonb;
BEGIN
    FOR v_case IN SELECT * FROM bad_submission LOOP
        v_before := pg_temp.voting_state();
        v_answer := pg_temp.client_submit(v_case.ballot, v_case.candidates, v_case.role);
        RETURN NEXT is(v_answer, jsonb_build_object('submitvote', false, 'errormessage', v_case.message),
                       v_case.what || ': refused in words');
        RETURN NEXT is(pg_temp.voting_state(), v_before, v_case.what || ': no row changed');
    END LOOP;
END
$$;
SELECT * FROM pg_temp.check_refusals();

SELECT pg_temp.voting_state() AS before_valid \gset
SELECT is(pg_temp.client_submit(:'open_ballot', format('''{-123456789012345678901234567890,%s,%s,%s,%s,%s}''', :a, :b, :c, :d, :e)) ->> 'submitvote',
    'true', 'after all that, the open ballot still takes a valid vote of the full allowance, sealed as the client sends it');
SELECT is(ARRAY[pg_temp.votes(:a), pg_temp.votes(:e), pg_temp.votes(:f)], ARRAY[2, 1, 0], 'the seal counted for nobody');
SELECT isnt(pg_temp.voting_state(), :'before_valid', 'and that vote is seen as a change (the check above can fail)');

-- Voting closed: a valid ballot is refused too.
SELECT (pg_temp.client_eligibility(pg_temp.minister(1005)) ->> 'ballotid') AS late_ballot \gset
SELECT pg_temp.as_role('jov_official', format('SELECT vote_admin.close_voting(%s)', :session));
INSERT INTO bad_submission (what, ballot, candidates, message) VALUES
    ('voting closed', :'late_ballot', format('''{%s}''', :a), 'Voting is closed.');
DELETE FROM bad_submission WHERE what <> 'voting closed';
SELECT * FROM pg_temp.check_refusals();
SELECT is(pg_temp.client_eligibility(pg_temp.minister(1006)),
    '{"ministercanvote": false, "ballotid": null, "errormessage": "Voting is closed.", "entercheckincode": false}',
    'nor does the eligibility check open a ballot while voting is closed');

SELECT * FROM finish();
ROLLBACK;
