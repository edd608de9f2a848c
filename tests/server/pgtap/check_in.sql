-- database: demo
-- Check-in codes within one transaction: the officials' side (setting, check-in, list, books), the
-- eligibility check's refusal while codes are required, what is stored of a code, and when it goes. The
-- device's code entry commits between its halves, so its whole path is shown over real connections
-- (tests/server/CheckInCodeTest.cpp); here only that its second half will not compare an offer of the
-- same transaction.
BEGIN;
\ir _helpers.sql
SELECT no_plan();

CREATE FUNCTION pg_temp.check_in(p_file_number integer) RETURNS jsonb LANGUAGE sql AS $$
    SELECT pg_temp.official(format('SELECT * FROM vote_admin.check_in(%s)', p_file_number)) -> 0
$$;
CREATE FUNCTION pg_temp.books() RETURNS jsonb LANGUAGE sql AS $$
    SELECT pg_temp.official('SELECT checked_in, replaced, redeemed, expired, voided, outstanding
                             FROM vote_admin.check_in_books(1)') -> 0
$$;

-- HMAC-SHA-256 agrees with RFC 4231 (test cases 1 and 2), so the codes' digests are keyed as intended.
SELECT is(encode(vote.hmac_sha256(decode(repeat('0b', 20), 'hex'), 'Hi There'::bytea), 'hex'),
    'b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7', 'HMAC-SHA-256, RFC 4231 case 1');
SELECT is(encode(vote.hmac_sha256('Jefe'::bytea, 'what do ya want for nothing?'::bytea), 'hex'),
    '5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843', 'HMAC-SHA-256, RFC 4231 case 2');

-- Off by default: the demo election opens ballots with the file number alone, as before.
SELECT is(pg_temp.client_eligibility(pg_temp.minister(1001)) ->> 'ministercanvote', 'true',
    'without codes the file number opens the ballot');
SELECT pg_temp.official_refused('SELECT * FROM vote_admin.check_in(1002)', 'Session 1 does not use check-in codes.');

-- The setting changes only while voting is closed.
SELECT pg_temp.official_refused('SELECT vote_admin.set_check_in(1, true)',
    'Voting is open in session 1: close it before changing its check-in codes.');
SELECT pg_temp.official('SELECT vote_admin.close_voting(1)');
SELECT pg_temp.official_refused('SELECT vote_admin.set_check_in(1, true, 0)', 'A check-in code lives 1 to 1440 minutes.');
SELECT pg_temp.official_refused('SELECT vote_admin.set_check_in(1, true, 1441)', 'A check-in code lives 1 to 1440 minutes.');
SELECT pg_temp.official('SELECT vote_admin.set_check_in(1, true, 20)');
SELECT pg_temp.official('SELECT vote_admin.open_voting(1)');
SELECT is(pg_temp.official('SELECT check_in_required, lifetime_minutes FROM vote_admin.check_in_books(1)'),
    '[{"check_in_required": true, "lifetime_minutes": 20}]', 'the session requires codes that live 20 minutes');

-- Nothing bypasses the code: the contract's eligibility check refuses in words, for every minister and
-- every device, and opens no ballot.
SELECT is(pg_temp.client_eligibility(pg_temp.minister(m)),
    '{"ministercanvote": false, "ballotid": null, "errormessage": "Please enter your check-in code.", "entercheckincode": true}',
    format('file number %s alone is refused', m))
FROM (VALUES (1002), (1003)) AS f (m);
SELECT pg_temp.new_device('check_in_tab') AS tab \gset
SELECT is(pg_temp.client_eligibility(pg_temp.minister(1002), :'tab') ->> 'errormessage', 'Please enter your check-in code.',
    'also from a device with a role of its own');
SELECT is(pg_temp.client_eligibility(pg_temp.minister(1001)) ->> 'errormessage', 'Please enter your check-in code.',
    'and a ballot opened before codes were required is not handed out again without one');
SELECT is((SELECT count(*) FROM vote.ballot_record WHERE minister_id = pg_temp.minister(1002)), 0::bigint,
    'no ballot was opened');

-- Check-in at the desk: what is refused.
SELECT pg_temp.official_refused('SELECT * FROM vote_admin.check_in(999)', 'No minister has file number 999.');
INSERT INTO public.fmindividual (firstname, lastname, ministerfilenumber) VALUES ('Not', 'Listed', 5555);
SELECT pg_temp.official_refused('SELECT * FROM vote_admin.check_in(5555)',
    'File number 5555 is not on the list of voters of session 1.');

-- A code: four digits, an expiry at the lifetime, stored only as a keyed digest bound to its minister.
SELECT pg_temp.check_in(1002) AS first \gset
SELECT ok((:'first'::jsonb ->> 'code') ~ '^[0-9]{4}$', 'the code is four digits');
SELECT is(:'first'::jsonb - 'code' - 'expires', '{"minister": "Bernard Okoro", "lifetime_minutes": 20, "replaced": false}',
    'it names the minister and its lifetime');
SELECT is((:'first'::jsonb ->> 'expires')::timestamptz, now() + interval '20 minutes', 'it expires after the lifetime');
SELECT is((SELECT c.code_digest FROM vote.check_in_code AS c WHERE c.minister_id = pg_temp.minister(1002)),
    vote.check_in_digest(1, 1, pg_temp.minister(1002), :'first'::jsonb ->> 'code'), 'the stored digest is keyed');
SELECT isnt((SELECT c.code_digest FROM vote.check_in_code AS c WHERE c.minister_id = pg_temp.minister(1002)),
    sha256(convert_to(:'first'::jsonb ->> 'code', 'UTF8')), 'and is not the code''s plain digest');
SELECT is((SELECT count(*) FROM vote.check_in_code AS c
           WHERE position(convert_to(:'first'::jsonb ->> 'code', 'UTF8') IN c::text::bytea) > 0
              OR c.code_digest = vote.check_in_digest(1, 1, pg_temp.minister(1003), :'first'::jsonb ->> 'code')),
    0::bigint, 'no row holds the code itself, and the digest matches no other minister');

-- Checking in again replaces the code; the list shows who holds one, never the code.
SELECT pg_temp.check_in(1002) AS second \gset
SELECT is(:'second'::jsonb ->> 'replaced', 'true', 'checking in again replaces the earlier code');
SELECT is((SELECT count(*) FROM vote.check_in_code AS c WHERE c.minister_id = pg_temp.minister(1002)
           AND c.code_digest = vote.check_in_digest(1, 1, pg_temp.minister(1002), :'second'::jsonb ->> 'code')),
    1::bigint, 'one code for the minister: the new one');
SELECT pg_temp.check_in(1003);
SELECT is(pg_temp.official('SELECT ministerfilenumber, minister FROM vote_admin.checked_in()'),
    '[{"ministerfilenumber": 1002, "minister": "Bernard Okoro"}, {"ministerfilenumber": 1003, "minister": "Carmen Diaz"}]',
    'the list: who holds an unused code, by name');
SELECT is((SELECT array_agg(key ORDER BY key) FROM jsonb_object_keys(pg_temp.official('SELECT * FROM vote_admin.checked_in()') -> 0) AS key),
    ARRAY['expires', 'minister', 'ministerfilenumber'], 'and nothing of the codes');

-- The device's second half compares only an offer committed in an earlier transaction, and only with the
-- one-time token its first half handed out: an offer and its comparison in one transaction would let a
-- device roll back the count with the guess.
SELECT pg_temp.last_row_as('velto_admin', format('SELECT * FROM vote.offer_check_in_code(%s, %L)',
                                                 pg_temp.minister(1002), :'second'::jsonb ->> 'code')) AS offer \gset
SELECT is(:'offer'::jsonb ->> 'errormessage', NULL, 'an offer is recorded');
SELECT ok((:'offer'::jsonb ->> 'token') ~ '^[0-9a-f]{64}$', 'and hands out a token of 256 bits');
SELECT is((SELECT count(*) FROM vote.check_in_offer AS o
           WHERE o.token_digest = sha256(decode(:'offer'::jsonb ->> 'token', 'hex'))
             AND o.code_digest = vote.check_in_digest(1, 1, pg_temp.minister(1002), :'second'::jsonb ->> 'code')
             AND position(convert_to(:'offer'::jsonb ->> 'token', 'UTF8') IN o::text::bytea) = 0
             AND position(convert_to(:'second'::jsonb ->> 'code', 'UTF8') IN o::text::bytea) = 0),
    1::bigint, 'the offer keeps the token''s digest and the code''s keyed digest, never either itself');
SELECT is(pg_temp.last_row_as('velto_admin', format('SELECT * FROM vote.redeem_check_in_code(%s, %L)',
                                                    pg_temp.minister(1002), :'offer'::jsonb ->> 'token')),
    '{"ministercanvote": false, "ballotid": null, "errormessage": "You have not checked in for this vote. Please see an official.", "trycodeagain": false, "triesleft": null}',
    'but not compared in the transaction that made it, even with the right code and its token');
SELECT is((SELECT count(*) FROM vote.ballot_record WHERE minister_id = pg_temp.minister(1002)), 0::bigint,
    'and no ballot was opened');
SELECT is((SELECT wrong_attempts FROM vote.check_in_code WHERE minister_id = pg_temp.minister(1002)), 2,
    'the offer counts as a wrong attempt until a later comparison takes it back, and so does a redemption without it');

-- The first half answers alike for every minister of the register, whether they hold a live code, an expired
-- one or none; only a number that no register id can be is refused in words, and then nothing is recorded.
UPDATE vote.check_in_code SET expires = now() - interval '1 second' WHERE minister_id = pg_temp.minister(1003);
SELECT is(pg_temp.last_row_as('velto_admin', format('SELECT errormessage, token IS NOT NULL AS token FROM vote.offer_check_in_code(%s, ''1234'')', m)),
    answer::jsonb, format('offer for %s', m))
FROM (VALUES (pg_temp.minister(1002)::text, '{"errormessage": null, "token": true}'),
             (pg_temp.minister(1003)::text, '{"errormessage": null, "token": true}'),
             (pg_temp.minister(1004)::text, '{"errormessage": null, "token": true}'),
             ('-1', '{"errormessage": "You have not checked in for this vote. Please see an official.", "token": false}'),
             ('99999999999', '{"errormessage": "You have not checked in for this vote. Please see an official.", "token": false}'),
             ('NULL', '{"errormessage": "You have not checked in for this vote. Please see an official.", "token": false}')) AS t (m, answer);
SELECT is((SELECT row(state, code_digest, expires)::text FROM vote.check_in_code WHERE minister_id = pg_temp.minister(1003)),
    '(expired,,)', 'an expired code keeps neither its digest nor its time');
SELECT is((SELECT count(*) FROM vote.check_in_offer WHERE minister_id IS NULL), 0::bigint,
    'a refused offer records nothing');

-- Expiry is erased by the next call of any code function, even one about another minister.
SELECT pg_temp.check_in(1005);
UPDATE vote.check_in_code SET expires = now() - interval '1 second' WHERE minister_id = pg_temp.minister(1005);
SELECT pg_temp.official('SELECT * FROM vote_admin.checked_in()');
SELECT is((SELECT row(state, code_digest)::text FROM vote.check_in_code WHERE minister_id = pg_temp.minister(1005)),
    '(expired,)', 'an expired code is erased by the next call');

-- The books: every code checked in is replaced, redeemed, expired, voided or outstanding.
SELECT is(pg_temp.books(),
    '{"checked_in": 4, "replaced": 1, "redeemed": 0, "expired": 2, "voided": 0, "outstanding": 1}',
    'the books count the codes');

-- A minister who has voted cannot check in again; a tallied round takes no more check-ins.
SELECT pg_temp.official('SELECT vote_admin.close_voting(1)');
SELECT pg_temp.official('SELECT vote_admin.set_check_in(1, false)');
SELECT pg_temp.official('SELECT vote_admin.open_voting(1)');
SELECT pg_temp.client_submit(pg_temp.client_eligibility(pg_temp.minister(1006)) ->> 'ballotid',
                             format('''{%s}''', pg_temp.candidate('Abena Mensah')));
SELECT pg_temp.official('SELECT vote_admin.close_voting(1)');
SELECT pg_temp.official('SELECT vote_admin.set_check_in(1, true)');
SELECT pg_temp.official_refused('SELECT * FROM vote_admin.check_in(1006)',
    'File number 1006 has already voted in round 1 of session 1.');
-- At a device such a minister is told so, as in an election without codes, and so is someone not on the list:
-- neither is asked for a code.
SELECT pg_temp.official('SELECT vote_admin.open_voting(1)');
SELECT is(pg_temp.client_eligibility(pg_temp.minister(m)), answer::jsonb, format('file number %s', m))
FROM (VALUES (1006, '{"ministercanvote": false, "ballotid": null, "errormessage": "You have already voted in this round.", "entercheckincode": false}'),
             (5555, '{"ministercanvote": false, "ballotid": null, "errormessage": "You are not on the list of voters for this vote.", "entercheckincode": false}'))
    AS t (m, answer);
SELECT pg_temp.official('SELECT vote_admin.close_voting(1)');
SELECT pg_temp.official('SELECT * FROM vote_admin.tally_round(1)');
SELECT pg_temp.official_refused('SELECT * FROM vote_admin.check_in(1007)',
    'Round 1 of session 1 has been tallied: start the next round.');

-- The next round ends the codes of the last one: none is left, the unredeemed one counted as expired.
SELECT pg_temp.official('SELECT vote_admin.next_round(1)');
SELECT is((SELECT count(*) FROM vote.check_in_code), 0::bigint, 'the next round leaves no code of the last one');
SELECT is(pg_temp.official('SELECT expired, outstanding FROM vote_admin.check_in_books(1, 1)'),
    '[{"expired": 3, "outstanding": 0}]', 'the last round''s outstanding code counted as expired');

SELECT * FROM finish();
ROLLBACK;
