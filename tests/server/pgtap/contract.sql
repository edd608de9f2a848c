-- database: demo
-- The client's six statements, sent exactly as the client writes them and as the client's role,
-- answer with the columns and types the client reads; and the demo election is what the demo needs.
BEGIN;
\ir _helpers.sql
SELECT no_plan();

SELECT pg_temp.minister(1001) AS aisha \gset

-- The result columns of each statement, as a view over it records them.
CREATE TEMP VIEW current_session_statement AS SELECT * FROM vote.get_current_session();
CREATE TEMP VIEW lookup_statement AS
    SELECT ID, firstname || ' ' || lastname AS Name FROM fmIndividual WHERE ministerfilenumber = 1001;
CREATE TEMP VIEW eligibility_statement AS SELECT * FROM vote.can_minister_login_to_vote(41);
CREATE TEMP VIEW submit_statement AS SELECT * FROM vote.submit_vote(1, '{3,17,42}');
CREATE TEMP VIEW candidates_statement AS
    SELECT pcfullindividualname AS name, piid AS id FROM vote.get_candidates_for_session();

SELECT results_eq('SELECT * FROM pg_temp.columns(''current_session_statement'')',
    $$VALUES ('pitotalallowed', 'integer'), ('piroundnumber', 'integer'), ('pccommitteename', 'text'),
             ('votingopen', 'boolean')$$,
    'get_current_session() answers pitotalallowed, piroundnumber, pccommitteename, votingopen');
SELECT results_eq('SELECT * FROM pg_temp.columns(''lookup_statement'')',
    $$VALUES ('id', 'integer'), ('name', 'text')$$,
    'the minister lookup answers id and name');
SELECT results_eq('SELECT * FROM pg_temp.columns(''eligibility_statement'')',
    $$VALUES ('ministercanvote', 'boolean'), ('ballotid', 'bigint'), ('errormessage', 'text'),
             ('entercheckincode', 'boolean')$$,
    'can_minister_login_to_vote() answers ministercanvote, ballotid (bigint), errormessage, entercheckincode');
SELECT results_eq('SELECT * FROM pg_temp.columns(''submit_statement'')',
    $$VALUES ('submitvote', 'boolean'), ('errormessage', 'text')$$,
    'submit_vote() answers submitvote and errormessage');
SELECT results_eq('SELECT * FROM pg_temp.columns(''candidates_statement'')',
    $$VALUES ('name', 'text'), ('id', 'integer')$$,
    'the candidates statement answers name (text) and id (integer)');

-- The demo election.
SELECT is(pg_temp.as_role('velto_admin', 'SELECT * FROM vote.get_current_session()'),
    '[{"pitotalallowed": 5, "piroundnumber": 1, "pccommitteename": "Executive Committee", "votingopen": true}]',
    'the demo session is open: one committee, round 1, five votes a ballot');
SELECT is((SELECT count(*) FROM public.fmindividual WHERE ministerfilenumber BETWEEN 1001 AND 1025), 25::bigint,
    'the demo has 25 ministers with file numbers 1001 to 1025');
SELECT is((SELECT count(*) FROM vote.voter JOIN vote.voting_session AS s ON s.id = session_id AND s.is_current),
    25::bigint, 'all of them may vote');

CREATE TEMP TABLE candidates AS
    SELECT (c.value ->> 'name') AS name, (c.value ->> 'id')::integer AS id, c.ordinality
    FROM jsonb_array_elements(pg_temp.as_role('velto_admin',
        'SELECT pcfullindividualname AS name, piid AS id FROM vote.get_candidates_for_session()'))
         WITH ORDINALITY AS c (value, ordinality);
SELECT is((SELECT count(*) FROM candidates), 40::bigint, 'the demo has 40 candidates');
SELECT is((SELECT count(*) FROM candidates WHERE name = ''), 1::bigint, 'one of them without a name');
SELECT cmp_ok((SELECT count(*) FROM candidates WHERE left(name, 1) ~ '^[a-z]$'), '>=', 3::bigint,
    'a few of them start in lower case');
SELECT cmp_ok((SELECT count(DISTINCT left(name, 1)) FROM candidates WHERE name <> ''), '>=', 20::bigint,
    'their names start with many different letters');
SELECT is((SELECT count(*) FROM candidates WHERE name ~ '(^ | $|  )'), 0::bigint,
    'names have no stray blanks where a first or last name is missing');

-- The lookup by file number.
SELECT is(pg_temp.as_role('velto_admin',
        'SELECT ID, firstname || '' '' || lastname AS Name FROM fmIndividual WHERE ministerfilenumber = 1001'),
    jsonb_build_array(jsonb_build_object('id', :aisha, 'name', 'Aisha Bello')),
    'a file number finds its minister: id and "first last"');
SELECT is(pg_temp.as_role('velto_admin',
        'SELECT ID, firstname || '' '' || lastname AS Name FROM fmIndividual WHERE ministerfilenumber = 0000000000000000000000000000000000001001'),
    jsonb_build_array(jsonb_build_object('id', :aisha, 'name', 'Aisha Bello')),
    'leading zeros name the same number, even forty digits long');
SELECT is(pg_temp.as_role('velto_admin',
        'SELECT ID, firstname || '' '' || lastname AS Name FROM fmIndividual WHERE ministerfilenumber = 9999999999999999999999999999999999999999'),
    '[]', 'a forty-digit file number finds no one, without an error');
SELECT is(pg_temp.as_role('velto_admin',
        'SELECT ID, firstname || '' '' || lastname AS Name FROM fmIndividual WHERE ministerfilenumber = 999'),
    '[]', 'an unknown file number finds no one');

-- Eligibility opens a ballot: a random positive 63-bit key of an uncast ballot.
SELECT pg_temp.client_eligibility(:aisha) AS answer \gset
SELECT is((:'answer'::jsonb ->> 'ministercanvote')::boolean, true, 'a minister on the list may vote');
SELECT ok((:'answer'::jsonb ->> 'ballotid')::bigint > 0, 'the ballot key is a positive integer');
SELECT is(:'answer'::jsonb ->> 'errormessage', NULL, 'and no message comes with a yes');
SELECT (:'answer'::jsonb ->> 'ballotid') AS ballot \gset
SELECT is((pg_temp.ballot(:ballot)).ballot_cast, false, 'the opened ballot is not cast');
CREATE TEMP TABLE more_keys AS
    SELECT (pg_temp.client_eligibility(pg_temp.minister(f)) ->> 'ballotid')::bigint AS id
    FROM generate_series(1002, 1025) AS f;
SELECT is((SELECT count(*) FROM more_keys WHERE id > 0), 24::bigint, 'every minister gets a positive key');
SELECT ok((SELECT max(id) FROM more_keys) >= 1::bigint << 61,
    'keys use the whole 63-bit range (of 24 random keys none reaches 2^61 with chance 2^-48)');

-- Submission records the ballot.
SELECT pg_temp.candidate('Abena Mensah') AS abena, pg_temp.candidate('van Dijk') AS vandijk \gset
SELECT is(pg_temp.client_submit(:'ballot', format('''{%s,%s}''', :abena, :vandijk)),
    '{"submitvote": true, "errormessage": null}', 'a valid ballot is accepted');
SELECT is((pg_temp.ballot(:ballot)).ballot_cast, true, 'and is cast');
SELECT is(ARRAY[pg_temp.votes(:abena), pg_temp.votes(:vandijk), pg_temp.votes(pg_temp.candidate('Bram Visser'))],
    ARRAY[1, 1, 0], 'its candidates have one vote each, the others none');

-- The deletion removes an uncast ballot and leaves a cast one: for a device with a role of its own.
-- The shared client role cannot be told apart from any other device using it, so its view lists no ballot,
-- and only the deletion statement sent on its own names one (by its key); a ballot left behind is taken over
-- by the minister's next eligibility check.
SELECT pg_temp.new_device('contract_tab') AS tab \gset
SELECT is(pg_temp.client_delete(:'ballot'), 0::bigint, 'deleting a cast ballot deletes nothing');
SELECT is((pg_temp.ballot(:ballot)).ballot_cast, true, 'the cast ballot stays');
SELECT (pg_temp.client_eligibility(pg_temp.minister(1002), :'tab') ->> 'ballotid') AS open_ballot \gset
SELECT is(pg_temp.client_delete(:'open_ballot', :'tab'), 1::bigint, 'a device deleting its opened, uncast ballot deletes it');
SELECT is((SELECT count(*) FROM vote.ballot_record WHERE id = :open_ballot), 0::bigint, 'and it is gone');
SELECT (pg_temp.client_eligibility(pg_temp.minister(1003)) ->> 'ballotid') AS shared_ballot \gset
SELECT is(pg_temp.client_delete(:'shared_ballot'), 0::bigint,
    'the shared role''s deletion deletes nothing when it is not the statement sent (here, run inside another): '
    'only the client''s own statement names a key (its deletion by key: MinisterTest)');
SELECT is((pg_temp.ballot(:shared_ballot)).ballot_cast, false, 'the ballot stays open');
SELECT isnt(pg_temp.client_eligibility(pg_temp.minister(1003)) ->> 'ballotid', :'shared_ballot',
    'and the minister''s next check takes it over with a new key');
SELECT is((SELECT count(*) FROM vote.ballot_record WHERE minister_id = pg_temp.minister(1003)), 1::bigint,
    'still one ballot');
SELECT is(pg_temp.client_delete('-1', :'tab'), 0::bigint, 'deleting a key that names no ballot deletes nothing');
SELECT is(pg_temp.client_delete('99999999999999999999999999', :'tab'), 0::bigint,
    'nor does a key too large for a ballot, and it is no error');

SELECT * FROM finish();
ROLLBACK;
