-- database: demo
-- Least privilege: the client's role can do exactly what its six statements need, the officials'
-- role exactly what running an election needs, PUBLIC nothing; everything else fails with 42501.
BEGIN;
\ir _helpers.sql
SELECT no_plan();

-- What a role may do to the objects of this database (leaving out the system catalogs, which every
-- role may read, pgTAP's own functions, and this test's temporary helpers).
CREATE FUNCTION pg_temp.surface(p_role text) RETURNS SETOF text LANGUAGE sql AS $$
    WITH ours AS (
        SELECT c.oid, c.relkind, format('%I.%I', n.nspname, c.relname) AS name
        FROM pg_class AS c JOIN pg_namespace AS n ON n.oid = c.relnamespace
        WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname !~ '^pg_(toast|temp)'
          AND NOT EXISTS (SELECT FROM pg_depend AS d
                          WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid AND d.deptype = 'e')
    )
    SELECT format('table %s: %s', o.name, p.priv) FROM ours AS o
    CROSS JOIN unnest(ARRAY['SELECT', 'INSERT', 'UPDATE', 'DELETE', 'TRUNCATE', 'REFERENCES', 'TRIGGER']) AS p (priv)
    WHERE o.relkind IN ('r', 'p', 'v', 'm', 'f') AND has_table_privilege(p_role, o.oid, p.priv)
    UNION ALL
    SELECT format('column %s.%s: %s', o.name, a.attname, p.priv) FROM ours AS o
    JOIN pg_attribute AS a ON a.attrelid = o.oid AND a.attnum > 0 AND NOT a.attisdropped
    CROSS JOIN unnest(ARRAY['SELECT', 'INSERT', 'UPDATE', 'REFERENCES']) AS p (priv)
    WHERE o.relkind IN ('r', 'p', 'v', 'm', 'f') AND has_column_privilege(p_role, o.oid, a.attnum, p.priv)
    UNION ALL
    SELECT format('sequence %s: %s', o.name, p.priv) FROM ours AS o
    CROSS JOIN unnest(ARRAY['USAGE', 'SELECT', 'UPDATE']) AS p (priv)
    WHERE o.relkind = 'S' AND has_sequence_privilege(p_role, o.oid, p.priv)
    UNION ALL
    SELECT format('function %s', f.oid::regprocedure) FROM pg_proc AS f JOIN pg_namespace AS n ON n.oid = f.pronamespace
    WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname !~ '^pg_temp'
      AND NOT EXISTS (SELECT FROM pg_depend AS d
                      WHERE d.classid = 'pg_proc'::regclass AND d.objid = f.oid AND d.deptype = 'e')
      AND has_function_privilege(p_role, f.oid, 'EXECUTE')
    UNION ALL
    SELECT format('schema %s: %s', n.nspname, p.priv) FROM pg_namespace AS n
    CROSS JOIN unnest(ARRAY['USAGE', 'CREATE']) AS p (priv)
    WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname !~ '^pg_(toast|temp)'
      AND has_schema_privilege(p_role, n.oid, p.priv)
    UNION ALL
    SELECT format('database: %s', p.priv) FROM unnest(ARRAY['CONNECT', 'TEMPORARY', 'CREATE']) AS p (priv)
    WHERE has_database_privilege(p_role, current_database(), p.priv)
    ORDER BY 1
$$;

SELECT is(ARRAY(SELECT pg_temp.surface('velto_admin')), ARRAY[
    'column public.fmindividual.firstname: SELECT',
    'column public.fmindividual.id: SELECT',
    'column public.fmindividual.lastname: SELECT',
    'column public.fmindividual.ministerfilenumber: SELECT',
    'column vote.ballot.ballot_cast: SELECT',
    'column vote.ballot.id: SELECT',
    'database: CONNECT',
    'function vote.can_minister_login_to_vote(numeric)',
    'function vote.get_candidates_for_session()',
    'function vote.get_current_session()',
    'function vote.log_in_with_check_in_code(numeric,text,boolean,bigint,text,boolean,integer)',
    'function vote.offer_check_in_code(numeric,text)',
    'function vote.own_open_ballots()',
    'function vote.redeem_check_in_code(numeric,text)',
    'function vote.submit_vote(numeric,text)',
    'schema public: USAGE',
    'schema vote: USAGE',
    'table vote.ballot: DELETE'],
    'the client''s role has exactly what its statements need');
SELECT pg_temp.new_device('privileges_tab') AS tab \gset
SELECT is(ARRAY(SELECT pg_temp.surface(:'tab')), ARRAY(SELECT pg_temp.surface('velto_admin')),
    'a device''s own role has exactly what the client''s role has, no more');

SELECT is(ARRAY(SELECT pg_temp.surface('jov_official')), ARRAY[
    'database: CONNECT',
    'function vote_admin.add_device(text)',
    'function vote_admin.audit_round(integer,integer)',
    'function vote_admin.check_in(integer)',
    'function vote_admin.check_in_books(integer,integer)',
    'function vote_admin.checked_in()',
    'function vote_admin.close_voting(integer)',
    'function vote_admin.create_session(text,integer)',
    'function vote_admin.device_sessions()',
    'function vote_admin.end_device_session(integer)',
    'function vote_admin.end_shard_holders()',
    'function vote_admin.import_individuals(text,text[],text[],integer[])',
    'function vote_admin.list_devices()',
    'function vote_admin.list_individuals()',
    'function vote_admin.list_sessions()',
    'function vote_admin.next_round(integer,integer[])',
    'function vote_admin.open_voting(integer)',
    'function vote_admin.revoke_device(text)',
    'function vote_admin.round_books(integer,integer)',
    'function vote_admin.round_turnout(integer,integer)',
    'function vote_admin.schema_version()',
    'function vote_admin.set_candidates(integer,integer[])',
    'function vote_admin.set_candidates_from_register(integer)',
    'function vote_admin.set_check_in(integer,boolean,integer)',
    'function vote_admin.set_voters(integer,integer[])',
    'function vote_admin.set_voters_from_register(integer)',
    'function vote_admin.tally_round(integer,integer)',
    'schema vote_admin: USAGE'],
    'the officials'' role has exactly the functions that run an election and look after the devices');

SELECT is(ARRAY(SELECT pg_temp.surface('public')), '{}'::text[], 'PUBLIC has nothing at all');

-- The roles.
SELECT is(ARRAY(SELECT format('%s login=%s super=%s createdb=%s createrole=%s replication=%s bypassrls=%s',
                       rolname, rolcanlogin, rolsuper, rolcreatedb, rolcreaterole, rolreplication, rolbypassrls)
                FROM pg_roles WHERE rolname IN ('vote_owner', 'velto_admin', 'jov_official', 'vote_device_keeper', :'tab')
                ORDER BY rolname),
    ARRAY['jov_official login=t super=f createdb=f createrole=f replication=f bypassrls=f',
          'privileges_tab login=t super=f createdb=f createrole=f replication=f bypassrls=f',
          'velto_admin login=t super=f createdb=f createrole=f replication=f bypassrls=f',
          'vote_device_keeper login=f super=f createdb=f createrole=t replication=f bypassrls=f',
          'vote_owner login=f super=f createdb=f createrole=f replication=f bypassrls=f'],
    'the owner and the device keeper cannot log in; only the keeper may create roles');
SELECT is(ARRAY(SELECT format('%s in %s', pg_get_userbyid(m.member), pg_get_userbyid(m.roleid)) FROM pg_auth_members AS m
                WHERE m.member IN ('vote_device_keeper'::regrole, :'tab'::regrole) ORDER BY 1),
    ARRAY['privileges_tab in jov_device', 'vote_device_keeper in pg_read_all_stats',
          'vote_device_keeper in pg_signal_backend'],
    'a device is a member of the devices'' group alone; the keeper reads and ends sessions, and has no other role');
SELECT is((SELECT count(*) FROM pg_auth_members AS m
           WHERE m.member IN ('vote_owner'::regrole, 'velto_admin'::regrole, 'jov_official'::regrole)
              OR m.roleid IN ('vote_owner'::regrole, 'jov_official'::regrole)),
    1::bigint, 'none of the three is a member of another (so none reads the others'' activity or objects) but the '
               'shared login of the devices'' group');
SELECT is(ARRAY(SELECT format('%s in %s', pg_get_userbyid(m.member), r.rolname)
                FROM pg_auth_members AS m JOIN pg_roles AS r ON r.oid = m.roleid
                WHERE r.rolcanlogin AND pg_has_role(m.member, 'jov_device'::regrole, 'MEMBER')),
    '{}'::text[], 'no device login is a member of a login (none can SET ROLE to a login that others use)');
SELECT is((SELECT rolcanlogin FROM pg_roles WHERE rolname = 'jov_device'), false, 'the devices'' group cannot log in');
SELECT is(ARRAY(SELECT format('%s %s', c.oid::regclass, pg_get_userbyid(c.relowner)) FROM pg_class AS c
                WHERE (c.relnamespace IN ('vote'::regnamespace, 'vote_admin'::regnamespace)
                       OR c.oid = 'public.fmindividual'::regclass)
                  AND pg_get_userbyid(c.relowner) <> 'vote_owner'),
    '{}'::text[], 'vote_owner owns every table, index and sequence');
SELECT is(ARRAY(SELECT format('%s %s %s', f.oid::regprocedure, pg_get_userbyid(f.proowner), f.proconfig)
                FROM pg_proc AS f
                WHERE f.pronamespace IN ('vote'::regnamespace, 'vote_admin'::regnamespace) AND f.prokind <> 'p'
                  AND (pg_get_userbyid(f.proowner) <> CASE WHEN f.proname IN ('add_device', 'revoke_device',
                              'list_devices', 'device_sessions', 'end_device_session', 'is_client_role',
                              'apply_client_settings', 'holds_shard', 'end_shard_holders')
                              THEN 'vote_device_keeper' ELSE 'vote_owner' END
                       OR f.proconfig IS DISTINCT FROM ARRAY['search_path=pg_catalog, pg_temp'])),
    '{}'::text[], 'vote_owner owns every function but the device keeper''s nine, and each pins its search_path');
-- The code entry commits between its halves, which a procedure may do only when it runs as its caller with
-- the caller's settings: it has neither SECURITY DEFINER nor SET, and does nothing but call the two halves.
SELECT is(ARRAY(SELECT format('%s %s %s %s', f.oid::regprocedure, pg_get_userbyid(f.proowner), f.prosecdef, f.proconfig)
                FROM pg_proc AS f
                WHERE f.pronamespace IN ('vote'::regnamespace, 'vote_admin'::regnamespace) AND f.prokind = 'p'),
    ARRAY['vote.log_in_with_check_in_code(numeric,text,boolean,bigint,text,boolean,integer) vote_owner f '],
    'the one procedure runs as its caller');
SELECT is((SELECT count(*) FROM pg_proc WHERE prosecdef
           AND pronamespace IN ('vote'::regnamespace, 'vote_admin'::regnamespace)), 38::bigint,
    'the thirty-three granted functions, the deletion''s trigger, the three triggers of the books and the one that ends a round''s check-in codes run as their owner');
SELECT is(ARRAY(SELECT format('%s %s %s', r.rolname, r.rolconnlimit, s.setconfig)
                FROM pg_roles AS r JOIN pg_db_role_setting AS s ON s.setrole = r.oid AND s.setdatabase = 0
                WHERE r.rolname IN ('velto_admin', :'tab') ORDER BY r.rolname),
    ARRAY[format('%s 2 %s', :'tab', '{track_activities=off,log_statement=none,log_min_duration_statement=-1,log_min_error_statement=panic,statement_timeout=30s,lock_timeout=10s,idle_in_transaction_session_timeout=30s,temp_file_limit=16MB,synchronous_commit=on,idle_session_timeout=10min,work_mem=4MB}'),
          format('velto_admin %s %s', current_setting('max_connections')::integer
                                      - current_setting('superuser_reserved_connections')::integer - 10,
                 '{track_activities=off,log_statement=none,log_min_duration_statement=-1,log_min_error_statement=panic,statement_timeout=30s,lock_timeout=10s,idle_in_transaction_session_timeout=30s,temp_file_limit=16MB,synchronous_commit=on,idle_session_timeout=10min,work_mem=4MB}')],
    'the client''s role and every device''s role: statements neither shown to others nor logged, bounded in time '
    'and temporary files, commits on disk before they are acknowledged, idle sessions ended, one fixed work_mem, '
    'and connections left for the officials');
SELECT is((SELECT format('%s %s', c.relkind, pg_get_viewdef(c.oid)) FROM pg_class AS c WHERE c.oid = 'vote.ballot'::regclass),
    'v  SELECT own_open_ballots.id,' || chr(10) || '    own_open_ballots.ballot_cast' || chr(10)
        || '   FROM vote.own_open_ballots() own_open_ballots(id, ballot_cast);',
    'vote.ballot is a view over a function: no table lies behind it that the client could lock');

-- Attempts that must fail with "insufficient privilege".
CREATE TEMP TABLE attempt (role text, statement text);
INSERT INTO attempt VALUES
    ('velto_admin', 'SELECT id FROM vote.ballot_record'),
    ('velto_admin', 'SELECT minister_id FROM vote.ballot_record'),
    ('velto_admin', 'SELECT replay_receipt FROM vote.ballot_record'),
    ('velto_admin', 'SELECT xmin FROM vote.ballot_record'),
    ('velto_admin', 'SELECT * FROM vote.device'),
    ('velto_admin', 'SELECT xmin, ctid FROM public.fmindividual'),
    ('velto_admin', 'SELECT * FROM vote.candidate_tally'),
    ('velto_admin', 'SELECT * FROM vote.voter'),
    ('velto_admin', 'SELECT * FROM vote.candidate'),
    ('velto_admin', 'SELECT * FROM vote.voting_session'),
    ('velto_admin', 'SELECT * FROM vote.round'),
    ('velto_admin', 'SELECT * FROM vote.committee'),
    ('velto_admin', 'UPDATE vote.ballot_record SET ballot_cast = false'),
    ('velto_admin', 'INSERT INTO vote.ballot_record (id, session_id, round_number, minister_id, device_role) VALUES (1, 1, 1, 41, ''x'')'),
    ('velto_admin', 'DELETE FROM vote.ballot_record'),
    ('velto_admin', 'TRUNCATE vote.ballot_record'),
    ('velto_admin', 'LOCK TABLE vote.ballot_record IN ACCESS SHARE MODE'),
    ('velto_admin', 'LOCK TABLE vote.candidate_tally IN ACCESS SHARE MODE'),
    ('velto_admin', 'LOCK TABLE vote.voting_session IN ACCESS SHARE MODE'),
    ('velto_admin', 'LOCK TABLE public.fmindividual IN ACCESS SHARE MODE'),
    ('velto_admin', 'UPDATE vote.candidate_tally SET votes = votes + 1'),
    ('velto_admin', 'UPDATE public.fmindividual SET ministerfilenumber = 1 WHERE false'),
    ('velto_admin', 'DELETE FROM public.fmindividual WHERE false'),
    ('velto_admin', 'ALTER VIEW vote.ballot RENAME TO mine'),
    ('velto_admin', 'CREATE TABLE public.mine (x integer)'),
    ('velto_admin', 'CREATE TEMPORARY TABLE mine (x integer)'),
    ('velto_admin', 'CREATE SCHEMA mine'),
    ('velto_admin', 'CREATE VIEW vote.mine AS SELECT 1'),
    ('velto_admin', 'CREATE FUNCTION public.mine() RETURNS integer LANGUAGE sql AS ''SELECT 1'''),
    ('velto_admin', 'SELECT vote_admin.list_sessions()'),
    ('velto_admin', 'SELECT * FROM vote_admin.tally_round(1)'),
    ('velto_admin', 'SELECT vote.new_ballot_id()'),
    ('velto_admin', 'SELECT vote.replay_receipt(1, ''{1}'')'),
    ('velto_admin', 'SELECT vote.spent_ballot_id(1)'),
    ('velto_admin', 'SELECT vote.forget_expired_receipts()'),
    ('velto_admin', 'SELECT vote_admin.add_device(''mine'')'),
    ('velto_admin', 'SELECT * FROM vote_admin.device_sessions()'),
    ('velto_admin', 'SELECT vote_admin.apply_client_settings(''velto_admin'', 1000)'),
    ('velto_admin', 'SELECT lo_create(0)'),
    ('velto_admin', 'SELECT lo_from_bytea(0, ''\x00'')'),
    ('velto_admin', 'SELECT pg_notify(''channel'', ''payload'')'),
    ('velto_admin', 'SET track_activities = on'),
    ('velto_admin', 'SET log_statement = ''all'''),
    ('velto_admin', 'SET temp_file_limit = -1'),
    ('velto_admin', 'SELECT * FROM vote.check_in_code'),
    ('velto_admin', 'SELECT * FROM vote.check_in_secret'),
    ('velto_admin', 'SELECT * FROM vote.check_in_offer'),
    ('velto_admin', 'SELECT * FROM vote.check_in_event'),
    ('velto_admin', 'DELETE FROM vote.check_in_offer'),
    ('velto_admin', 'SELECT * FROM vote.check_in_counts()'),
    ('velto_admin', 'SELECT vote.count_wrong_check_in_code(1, 1, 41)'),
    ('velto_admin', 'INSERT INTO vote.check_in_pass VALUES (pg_current_xact_id(), 41)'),
    ('velto_admin', 'SELECT vote.check_in_gate(41)'),
    ('velto_admin', 'SELECT vote.check_in_digest(1, 1, 41, ''1234'')'),
    ('velto_admin', 'SELECT * FROM vote_admin.check_in(1001)'),
    ('velto_admin', 'SELECT * FROM vote_admin.checked_in()'),
    ('velto_admin', 'SELECT vote_admin.set_check_in(1, false)'),
    ('jov_official', 'SELECT * FROM vote.check_in_code'),
    ('jov_official', 'SELECT * FROM vote.check_in_secret'),
    ('jov_official', 'SELECT vote.check_in_digest(1, 1, 41, ''1234'')'),
    ('jov_official', 'SELECT * FROM vote.offer_check_in_code(41, ''1234'')'),
    ('jov_official', 'CALL vote.log_in_with_check_in_code(41, ''1234'')'),
    ('jov_official', 'SELECT * FROM vote.ballot'),
    ('jov_official', 'SELECT * FROM vote.ballot_record'),
    ('jov_official', 'SELECT vote_admin.apply_client_settings(''jov_official'', 1000)'),
    ('jov_official', 'SELECT lo_create(0)'),
    ('jov_official', 'SELECT * FROM vote.candidate_tally'),
    ('jov_official', 'SELECT * FROM public.fmindividual'),
    ('jov_official', 'SELECT * FROM vote.get_current_session()'),
    ('jov_official', 'SELECT * FROM vote.can_minister_login_to_vote(41)'),
    ('jov_official', 'SELECT * FROM vote.submit_vote(1, ''{1}'')'),
    ('jov_official', 'DELETE FROM vote.ballot WHERE id = 1 AND ballot_cast=false'),
    ('jov_official', 'CREATE TEMPORARY TABLE mine (x integer)'),
    ('jov_official', 'CREATE TABLE vote_admin.mine (x integer)');

SELECT throws_ok(format('SELECT pg_temp.exec_as(%L, %L)', role, statement), '42501', NULL,
                 format('%s may not: %s', role, statement))
FROM attempt;

-- What the client may see of vote.ballot, and delete: a device its own uncast ballots, the shared role
-- (which the server cannot tell apart from any other device using it) none.
SELECT pg_temp.new_device('privileges_tab2') AS other \gset
SELECT (pg_temp.client_eligibility(pg_temp.minister(1001), :'tab') ->> 'ballotid') AS cast_ballot \gset
SELECT pg_temp.client_submit(:'cast_ballot', format('''{%s}''', pg_temp.candidate('Abena Mensah')), :'tab');
SELECT (pg_temp.client_eligibility(pg_temp.minister(1002), :'tab') ->> 'ballotid') AS own_ballot \gset
SELECT (pg_temp.client_eligibility(pg_temp.minister(1003), :'other') ->> 'ballotid') AS other_ballot \gset
SELECT (pg_temp.client_eligibility(pg_temp.minister(1004)) ->> 'ballotid') AS shared_ballot \gset
SELECT is(pg_temp.as_role(:'tab', 'SELECT * FROM vote.ballot'),
    jsonb_build_array(jsonb_build_object('id', :own_ballot, 'ballot_cast', false)),
    'a device sees its own uncast ballot only: not its cast one, not another device''s, not the shared role''s');
SELECT is(pg_temp.as_role('velto_admin', 'SELECT * FROM vote.ballot'), '[]', 'the shared role sees none');
SELECT is(pg_temp.exec_as(:'tab', 'DELETE FROM vote.ballot'), 1::bigint,
    'a device''s deletion without conditions deletes only its own uncast ballot');
SELECT is(pg_temp.exec_as('velto_admin', 'DELETE FROM vote.ballot'), 0::bigint, 'the shared role''s deletes none');
SELECT is(ARRAY(SELECT b.ballot_cast FROM vote.ballot_record AS b
                WHERE b.id IN (vote.spent_ballot_id(:cast_ballot), :other_ballot, :shared_ballot) ORDER BY b.ballot_cast),
    ARRAY[false, false, true], 'the cast ballot, the other device''s and the shared role''s are still there');

SELECT * FROM finish();
ROLLBACK;
