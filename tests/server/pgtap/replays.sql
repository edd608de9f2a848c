-- database: demo
-- A statement may arrive twice (the client resends it once after a lost connection), and a ballot
-- may be left behind by a device that crashed: neither counts a vote twice nor blocks a minister.
BEGIN;
\ir _helpers.sql
SELECT no_plan();

SELECT id AS session FROM vote.voting_session WHERE is_current \gset
SELECT pg_temp.minister(1001) AS m1, pg_temp.minister(1002) AS m2, pg_temp.minister(1003) AS m3 \gset
SELECT pg_temp.candidate('Abena Mensah') AS a, pg_temp.candidate('Bram Visser') AS b,
       pg_temp.candidate('Chidi Okafor') AS c \gset

-- The eligibility check twice: the same ballot, and no second one.
SELECT pg_temp.client_eligibility(:m1) AS first_check \gset
SELECT pg_temp.client_eligibility(:m1) AS second_check \gset
SELECT is((:'second_check'::jsonb ->> 'ministercanvote')::boolean, true, 'a repeated eligibility check says yes again');
SELECT is(:'second_check'::jsonb ->> 'ballotid', :'first_check'::jsonb ->> 'ballotid', 'with the same ballot');
SELECT is((SELECT count(*) FROM vote.ballot WHERE minister_id = :m1), 1::bigint, 'and no orphan ballot');
SELECT (:'first_check'::jsonb ->> 'ballotid') AS ballot \gset

-- The same submission twice: two successes, one vote.
SELECT is(pg_temp.client_submit(:'ballot', format('''{%s,%s}''', :a, :b)),
    '{"submitvote": true, "errormessage": null}', 'a submission is accepted');
SELECT pg_temp.voting_state() AS after_first \gset
SELECT is(pg_temp.client_submit(:'ballot', format('''{%s,%s}''', :a, :b)),
    '{"submitvote": true, "errormessage": null}', 'the same submission again is a success too');
SELECT is(pg_temp.client_submit(:'ballot', format('''{%s,%s}''', :b, :a)),
    '{"submitvote": true, "errormessage": null}', 'also with the ids in another order (the client sends them unordered)');
SELECT is(pg_temp.voting_state(), :'after_first', 'and the resent submissions wrote nothing');
SELECT is(ARRAY[pg_temp.votes(:a), pg_temp.votes(:b), pg_temp.votes(:c)], ARRAY[1, 1, 0], 'one vote was recorded');
SELECT is(pg_temp.cast_ballots(:m1), 1::bigint, 'one cast ballot');

-- The same ballot with other choices is a second vote, and refused.
SELECT is(pg_temp.client_submit(:'ballot', format('''{%s}''', :c)),
    '{"submitvote": false, "errormessage": "You have already voted in this round."}',
    'another choice on a cast ballot is refused');
SELECT is(pg_temp.client_submit(:'ballot', format('''{%s}''', :a)),
    '{"submitvote": false, "errormessage": "You have already voted in this round."}',
    'so is a part of the recorded choice');
SELECT is(pg_temp.voting_state(), :'after_first', 'neither changed anything');
SELECT is(pg_temp.client_eligibility(:m1),
    '{"ministercanvote": false, "ballotid": null, "errormessage": "You have already voted in this round."}',
    'the eligibility check now refuses the minister, without a ballot key');
SELECT is(pg_temp.client_delete(:'ballot'), 0::bigint, 'the deletion the client sends after a visit leaves it cast');

-- A ballot left behind (a crashed device; a deletion that never arrived) is reused.
SELECT (pg_temp.client_eligibility(:m2) ->> 'ballotid') AS left_behind \gset
SELECT is(pg_temp.client_eligibility(:m2) ->> 'ballotid', :'left_behind',
    'the next eligibility check of that minister gets the ballot left behind');
SELECT is(pg_temp.client_submit(:'left_behind', format('''{%s}''', :c)) ->> 'submitvote', 'true', 'and can vote with it');
SELECT is(pg_temp.cast_ballots(:m2), 1::bigint, 'once');

-- A deleted ballot is deleted once; the next visit opens a new one.
SELECT (pg_temp.client_eligibility(:m3) ->> 'ballotid') AS to_delete \gset
SELECT is(pg_temp.client_delete(:'to_delete'), 1::bigint, 'the deletion removes the opened ballot');
SELECT is(pg_temp.client_delete(:'to_delete'), 0::bigint, 'the resent deletion finds nothing, without an error');
SELECT pg_temp.client_eligibility(:m3) AS next_visit \gset
SELECT is((:'next_visit'::jsonb ->> 'ministercanvote')::boolean, true, 'the next visit may vote');
SELECT isnt(:'next_visit'::jsonb ->> 'ballotid', :'to_delete', 'with a new ballot');

-- Receipts live only while voting is open: closing erases them, so no stored digest of a choice
-- outlasts the vote. A submission resent after that is answered honestly, and counts nothing.
SELECT pg_temp.as_role('jov_official', format('SELECT vote_admin.close_voting(%s)', :session));
SELECT is((SELECT count(*) FROM vote.ballot WHERE replay_receipt IS NOT NULL), 0::bigint,
    'closing the vote erases the receipts');
SELECT pg_temp.as_role('jov_official', format('SELECT vote_admin.open_voting(%s)', :session));
SELECT is(pg_temp.client_submit(:'ballot', format('''{%s,%s}''', :a, :b)),
    '{"submitvote": false, "errormessage": "You have already voted in this round."}',
    'a submission resent after closing and reopening is told the ballot was cast');
SELECT is(ARRAY[pg_temp.votes(:a), pg_temp.votes(:b)], ARRAY[1, 1], 'and still counts once');

SELECT * FROM finish();
ROLLBACK;
