-- database: empty
-- An election run by an official from an empty installation: create a session, set candidates and
-- voters, open, vote, close, tally, next round; and the steps that are refused.
BEGIN;
\ir _helpers.sql
SELECT no_plan();

CREATE FUNCTION pg_temp.client_session() RETURNS jsonb LANGUAGE sql AS $$
    SELECT pg_temp.as_role('velto_admin', 'SELECT * FROM vote.get_current_session()')
$$;
CREATE FUNCTION pg_temp.client_candidates() RETURNS jsonb LANGUAGE sql AS $$
    SELECT pg_temp.as_role('velto_admin', 'SELECT pcfullindividualname AS name, piid AS id FROM vote.get_candidates_for_session()')
$$;

-- A fresh installation holds no election.
SELECT is(pg_temp.client_session(), '[]', 'no current session: no row');
SELECT is(pg_temp.client_candidates(), '[]', 'no candidates');
SELECT is(pg_temp.client_eligibility(1), '{"ministercanvote": false, "ballotid": null, "errormessage": "Voting is closed.", "entercheckincode": false}',
    'and nobody may vote');

-- The register (the organisation's, loaded by its database administrator).
INSERT INTO public.fmindividual (firstname, lastname, ministerfilenumber) VALUES
    ('Ana', 'Lima', NULL), ('Ben', 'Okoye', NULL), ('Cai', 'Wen', NULL),
    ('Mia', 'Holm', 7001), ('Noor', 'Aziz', 7002), ('Omar', 'Said', 7003);
SELECT pg_temp.candidate('Ana Lima') AS ana, pg_temp.candidate('Ben Okoye') AS ben, pg_temp.candidate('Cai Wen') AS cai,
       pg_temp.minister(7001) AS mia, pg_temp.minister(7002) AS noor, pg_temp.minister(7003) AS omar \gset
SELECT is(jsonb_array_length(pg_temp.official('SELECT * FROM vote_admin.list_individuals()')), 6,
    'officials can list the register to find ids');

SELECT (pg_temp.official('SELECT vote_admin.create_session(''Finance Committee'', 2) AS id') -> 0 ->> 'id')::integer AS s \gset
SELECT is(pg_temp.official('SELECT * FROM vote_admin.list_sessions()'),
    jsonb_build_array(jsonb_build_object('session_id', :s, 'committee', 'Finance Committee', 'round_number', 1,
        'total_allowed', 2, 'voting_open', false, 'is_current', true)),
    'a new session is current, in round 1, closed');
SELECT is(pg_temp.client_session(),
    '[{"pitotalallowed": 2, "piroundnumber": 1, "pccommitteename": "Finance Committee", "votingopen": false}]',
    'the devices see it, closed');
SELECT pg_temp.official_refused(format('SELECT vote_admin.open_voting(%s)', :s), format('Session %s has no candidates.', :s));
SELECT is(pg_temp.official(format('SELECT vote_admin.set_candidates(%s, ARRAY[%s, %s, %s]) AS n', :s, :ana, :ben, :cai)),
    '[{"n": 3}]', 'candidates are set');
SELECT pg_temp.official_refused(format('SELECT vote_admin.open_voting(%s)', :s), format('Session %s has no voters.', :s));
SELECT pg_temp.official_refused(format('SELECT vote_admin.set_voters(%s, ARRAY[%s])', :s, :ana),
    format('Individual %s is not a minister with a file number, so cannot log in to vote.', :ana));
SELECT pg_temp.official_refused(format('SELECT vote_admin.set_candidates(%s, ARRAY[%s, 999999])', :s, :ana),
    'There is no individual 999999.');
SELECT is(pg_temp.official(format('SELECT vote_admin.set_voters(%s, ARRAY[%s, %s])', :s, :mia, :noor)),
    '[{"set_voters": 2}]', 'voters are set: two of the three ministers');
SELECT pg_temp.official(format('SELECT vote_admin.open_voting(%s)', :s));
SELECT is(pg_temp.client_session(),
    '[{"pitotalallowed": 2, "piroundnumber": 1, "pccommitteename": "Finance Committee", "votingopen": true}]',
    'opened: the devices see voting open');
SELECT is(pg_temp.client_candidates(), jsonb_build_array(
        jsonb_build_object('name', 'Ana Lima', 'id', :ana), jsonb_build_object('name', 'Ben Okoye', 'id', :ben),
        jsonb_build_object('name', 'Cai Wen', 'id', :cai)),
    'and its candidates, by name');
SELECT pg_temp.official_refused(format('SELECT vote_admin.set_candidates(%s, ARRAY[%s])', :s, :ana),
    format('Round 1 of session %s has been opened already: its candidates are fixed. Start the next round to change them.', :s));
SELECT pg_temp.official_refused(format('SELECT vote_admin.set_voters(%s, ARRAY[%s])', :s, :mia),
    format('Voting is open in session %s: close it before changing the voters.', :s));

-- Who may vote.
CREATE TEMP TABLE not_a_voter (what text, id text);
INSERT INTO not_a_voter VALUES ('a minister not on the list', :'omar'), ('a candidate', :'ana'),
    ('an unknown id', '999999'), ('a negative id', '-4'), ('the id 0', '0'), ('an id too large', '123456789012345678901234567890');
SELECT is(pg_temp.last_row_as('velto_admin', format('SELECT * FROM vote.can_minister_login_to_vote(%s)', id)),
    '{"ministercanvote": false, "ballotid": null, "errormessage": "You are not on the list of voters for this vote.", "entercheckincode": false}',
    'not on the list: ' || what)
FROM not_a_voter;

-- Round 1.
SELECT (pg_temp.client_eligibility(:mia) ->> 'ballotid') AS mia1, (pg_temp.client_eligibility(:noor) ->> 'ballotid') AS noor1 \gset
SELECT is(pg_temp.client_submit(:'mia1', format('''{%s,%s}''', :ana, :ben)) ->> 'submitvote', 'true', 'Mia votes');
SELECT is(pg_temp.official(format('SELECT * FROM vote_admin.round_turnout(%s)', :s)),
    '[{"ballots_cast": 1, "voters": 2}]', 'the turnout counts one of two');
SELECT pg_temp.official_refused(format('SELECT * FROM vote_admin.tally_round(%s)', :s),
    format('Voting is open in round 1 of session %s: close it before the tally.', :s));
SELECT is(pg_temp.client_submit(:'noor1', format('''{%s}''', :ana)) ->> 'submitvote', 'true', 'Noor votes');
SELECT pg_temp.official_refused(format('SELECT vote_admin.next_round(%s)', :s),
    format('Voting is open in session %s: close it before the next round.', :s));
SELECT pg_temp.official_refused('SELECT vote_admin.create_session(''Audit Committee'', 1)',
    'Voting is open in the current session: close it first.');
SELECT pg_temp.official(format('SELECT vote_admin.close_voting(%s)', :s));
SELECT is(pg_temp.client_session() -> 0 -> 'votingopen', 'false', 'closed: the devices see voting closed');
SELECT is(pg_temp.official(format('SELECT * FROM vote_admin.tally_round(%s)', :s)), jsonb_build_array(
        jsonb_build_object('candidate_id', :ana, 'candidate_name', 'Ana Lima', 'votes', 2),
        jsonb_build_object('candidate_id', :ben, 'candidate_name', 'Ben Okoye', 'votes', 1),
        jsonb_build_object('candidate_id', :cai, 'candidate_name', 'Cai Wen', 'votes', 0)),
    'the tally: votes per candidate, most first');
SELECT pg_temp.official_refused(format('SELECT vote_admin.open_voting(%s)', :s),
    format('Round 1 of session %s has been tallied: start the next round.', :s));

-- Round 2, between the first two.
SELECT is(pg_temp.official(format('SELECT vote_admin.next_round(%s, ARRAY[%s, %s]) AS r', :s, :ana, :ben)),
    '[{"r": 2}]', 'the next round is round 2');
SELECT pg_temp.official(format('SELECT vote_admin.open_voting(%s)', :s));
SELECT is(pg_temp.client_session(),
    '[{"pitotalallowed": 2, "piroundnumber": 2, "pccommitteename": "Finance Committee", "votingopen": true}]',
    'the devices see round 2');
SELECT is(jsonb_array_length(pg_temp.client_candidates()), 2, 'with its two candidates');
SELECT is(pg_temp.client_submit(:'mia1', format('''{%s}''', :ana)),
    '{"submitvote": false, "errormessage": "You have already voted in this round."}',
    'a ballot of round 1 cannot vote again');
SELECT (pg_temp.client_eligibility(:mia) ->> 'ballotid') AS mia2 \gset
SELECT isnt(:'mia2'::text, :'mia1'::text, 'Mia gets a new ballot in round 2');
SELECT is(pg_temp.client_submit(:'mia2', format('''{%s}''', :cai)) ->> 'errormessage',
    'A chosen candidate is not standing in this vote.', 'a candidate of round 1 only is not standing in round 2');
SELECT is(pg_temp.client_submit(:'mia2', format('''{%s}''', :ben)) ->> 'submitvote', 'true', 'Mia votes in round 2');
-- An uncast ballot of an earlier round cannot be spent in this one.
INSERT INTO vote.ballot_record (id, session_id, round_number, minister_id, device_role) VALUES (777, :s, 1, :omar, 'velto_admin');
SELECT is(pg_temp.client_submit('777', format('''{%s}''', :ben)),
    '{"submitvote": false, "errormessage": "This ballot is from an earlier round. Please log in again."}',
    'an uncast ballot of round 1 is refused in round 2');
-- A minister taken off the list during a pause cannot spend the ballot opened before it.
SELECT (pg_temp.client_eligibility(:noor) ->> 'ballotid') AS noor2 \gset
SELECT pg_temp.official(format('SELECT vote_admin.close_voting(%s)', :s));
SELECT pg_temp.official(format('SELECT vote_admin.set_voters(%s, ARRAY[%s])', :s, :mia));
SELECT pg_temp.official(format('SELECT vote_admin.open_voting(%s)', :s));
SELECT is(pg_temp.client_submit(:'noor2', format('''{%s}''', :ben)),
    '{"submitvote": false, "errormessage": "You are not on the list of voters for this vote."}',
    'a ballot of a minister no longer on the list is refused');
SELECT pg_temp.official(format('SELECT vote_admin.close_voting(%s)', :s));
SELECT is(pg_temp.official(format('SELECT candidate_name, votes FROM vote_admin.tally_round(%s, 2)', :s)),
    '[{"candidate_name": "Ben Okoye", "votes": 1}, {"candidate_name": "Ana Lima", "votes": 0}]', 'the tally of round 2');
SELECT is(pg_temp.official(format('SELECT votes FROM vote_admin.tally_round(%s, 1)', :s)),
    '[{"votes": 2}, {"votes": 1}, {"votes": 0}]', 'round 1 keeps its own tally');
SELECT pg_temp.official_refused(format('SELECT * FROM vote_admin.tally_round(%s, 3)', :s),
    format('Round 3 of session %s has not been held.', :s));

-- A new session takes over the devices.
SELECT (pg_temp.official('SELECT vote_admin.create_session(''Audit Committee'', 1) AS id') -> 0 ->> 'id')::integer AS s2 \gset
SELECT is(pg_temp.client_session(),
    '[{"pitotalallowed": 1, "piroundnumber": 1, "pccommitteename": "Audit Committee", "votingopen": false}]',
    'the new session is the current one');
SELECT is(pg_temp.client_candidates(), '[]', 'with no candidates yet');
SELECT pg_temp.official_refused('SELECT vote_admin.create_session('''', 1)', 'The committee needs a name.');
SELECT pg_temp.official_refused('SELECT vote_admin.create_session(''X'', 0)', 'A ballot must allow at least one candidate.');
SELECT pg_temp.official_refused('SELECT vote_admin.close_voting(424242)', 'There is no voting session 424242.');

SELECT * FROM finish();
ROLLBACK;
