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

-- The eligibility check twice (a resend after a lost answer): a yes again, with a fresh key that
-- replaces the first, and still one ballot.
SELECT pg_temp.client_eligibility(:m1) AS first_check \gset
SELECT pg_temp.client_eligibility(:m1) AS second_check \gset
SELECT is((:'second_check'::jsonb ->> 'ministercanvote')::boolean, true, 'a repeated eligibility check says yes again');
SELECT isnt(:'second_check'::jsonb ->> 'ballotid', :'first_check'::jsonb ->> 'ballotid', 'with a fresh key');
SELECT is((SELECT count(*) FROM vote.ballot_record WHERE minister_id = :m1), 1::bigint, 'and no orphan ballot');
SELECT is(pg_temp.client_submit(:'first_check'::jsonb ->> 'ballotid', format('''{%s}''', :c)),
    '{"submitvote": false, "errormessage": "This ballot is not valid. Please log in again."}',
    'the replaced key no longer works');
SELECT (:'second_check'::jsonb ->> 'ballotid') AS ballot \gset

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
    '{"ministercanvote": false, "ballotid": null, "errormessage": "You have already voted in this round.", "entercheckincode": false}',
    'the eligibility check now refuses the minister, without a ballot key');
SELECT is(pg_temp.client_delete(:'ballot'), 0::bigint, 'the deletion the client sends after a visit leaves it cast');

-- Once cast, the stored ballot holds neither the key nor anything that leads back to it.
SELECT is((SELECT count(*) FROM vote.ballot_record WHERE id = :ballot), 0::bigint, 'the cast ballot is not stored under its key');
SELECT is((pg_temp.ballot(:ballot)).replay_receipt, vote.replay_receipt(:ballot, ARRAY[:a, :b]),
    'its receipt is keyed with the key the device holds');

-- A ballot left behind (a crashed device; a deletion that never arrived) is taken over.
SELECT (pg_temp.client_eligibility(:m2) ->> 'ballotid') AS left_behind \gset
SELECT (pg_temp.client_eligibility(:m2) ->> 'ballotid') AS taken_over \gset
SELECT isnt(:'taken_over'::text, :'left_behind'::text, 'the next eligibility check of that minister gets a new key to it');
SELECT is(pg_temp.client_submit(:'taken_over', format('''{%s}''', :c)) ->> 'submitvote', 'true', 'and can vote with it');
SELECT is(pg_temp.cast_ballots(:m2), 1::bigint, 'once');
SELECT is(pg_temp.client_submit(:'left_behind', format('''{%s}''', :c)),
    '{"submitvote": false, "errormessage": "This ballot is not valid. Please log in again."}',
    'the key left behind is no ballot, not even with the choices that were cast');

-- A deleted ballot is deleted once; the next visit opens a new one.
SELECT pg_temp.new_device('replays_tab') AS tab \gset
SELECT (pg_temp.client_eligibility(:m3, :'tab') ->> 'ballotid') AS to_delete \gset
SELECT is(pg_temp.client_delete(:'to_delete', :'tab'), 1::bigint, 'the deletion removes the opened ballot');
SELECT is(pg_temp.client_delete(:'to_delete', :'tab'), 0::bigint, 'the resent deletion finds nothing, without an error');
SELECT pg_temp.client_eligibility(:m3, :'tab') AS next_visit \gset
SELECT is((:'next_visit'::jsonb ->> 'ministercanvote')::boolean, true, 'the next visit may vote');
SELECT isnt(:'next_visit'::jsonb ->> 'ballotid', :'to_delete'::text, 'with a new ballot');

-- A pause between the cast and a resend (closing and reopening the vote) does not turn the counted
-- vote into "already voted": receipts outlive a pause.
SELECT pg_temp.as_role('jov_official', format('SELECT vote_admin.close_voting(%s)', :session));
SELECT is(pg_temp.client_submit(:'ballot', format('''{%s,%s}''', :a, :b)),
    '{"submitvote": true, "errormessage": null}', 'a submission resent while voting is paused is told it counted');
SELECT pg_temp.as_role('jov_official', format('SELECT vote_admin.open_voting(%s)', :session));
SELECT is(pg_temp.client_submit(:'ballot', format('''{%s,%s}''', :a, :b)),
    '{"submitvote": true, "errormessage": null}', 'and after the vote reopens');
SELECT is(ARRAY[pg_temp.votes(:a), pg_temp.votes(:b)], ARRAY[1, 1], 'and still counts once');

-- But a receipt lives minutes, not the whole vote: once its time is up it is erased by the next call
-- of any device or official, and a resend is then told the ballot was cast.
SELECT is(vote.receipt_lifetime(), interval '10 minutes', 'a receipt lives ten minutes');
UPDATE vote.ballot_record SET receipt_expires = now() - interval '1 second' WHERE id = vote.spent_ballot_id(:ballot);
SELECT pg_temp.as_role('velto_admin', 'SELECT * FROM vote.get_current_session()') IS NOT NULL AS idle_call \gset
SELECT is((pg_temp.ballot(:ballot)).replay_receipt, NULL, 'the next device to ask for the session erases the receipt');
SELECT is((SELECT count(*) FROM vote.ballot_record WHERE receipt_expires <= now()), 0::bigint, 'as is every expired one');
SELECT is((SELECT count(*) FROM vote.ballot_record WHERE receipt_expires > now()), 1::bigint, 'but not one still fresh');
SELECT is(pg_temp.client_submit(:'ballot', format('''{%s,%s}''', :a, :b)),
    '{"submitvote": false, "errormessage": "You have already voted in this round."}',
    'a resend after that is told the ballot was cast');
SELECT is(ARRAY[pg_temp.votes(:a), pg_temp.votes(:b)], ARRAY[1, 1], 'the vote still counts once');

-- A sealed and padded submission (as the client sends it): its resend is told it counted, but the same choices
-- with another seal, or none, are not, so a key alone tells nothing of the choices.
SELECT pg_temp.candidate('Dmitri Volkov') AS d, pg_temp.candidate('Elena Rossi') AS e \gset
SELECT (pg_temp.client_eligibility(pg_temp.minister(1004)) ->> 'ballotid') AS sealed \gset
SELECT is(pg_temp.client_submit(:'sealed', format('''{-314159265358979323846264338327950288,%s,0,%s,0,0}''', :e, :d)),
    '{"submitvote": true, "errormessage": null}', 'a sealed, padded submission is accepted');
SELECT is(pg_temp.client_submit(:'sealed', format('''{-314159265358979323846264338327950288,%s,%s,0,0,0}''', :d, :e)),
    '{"submitvote": true, "errormessage": null}', 'its resend (even in another order) is told it counted');
SELECT is(pg_temp.client_submit(:'sealed', format('''{-271828182845904523536028747135266249,%s,%s,0,0,0}''', :d, :e)),
    '{"submitvote": false, "errormessage": "You have already voted in this round."}', 'the same choices with another seal are not');
SELECT is(pg_temp.client_submit(:'sealed', format('''{%s,%s}''', :d, :e)),
    '{"submitvote": false, "errormessage": "You have already voted in this round."}', 'nor without one');
SELECT is((pg_temp.ballot(:sealed)).replay_receipt,
    vote.replay_receipt(:sealed, ARRAY[:d, :e], -314159265358979323846264338327950288),
    'its receipt is keyed with the key and the seal');
SELECT is(ARRAY[pg_temp.votes(:d), pg_temp.votes(:e)], ARRAY[1, 1], 'and it counted once');

SELECT * FROM finish();
ROLLBACK;
