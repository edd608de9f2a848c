-- One login per device, and what a device login may use of the server.
--
-- Devices' rights come from the group role jov_device, which cannot log in: a device's own role, the shared
-- client login (where a site keeps it) and the pooler's one server login are each a member of it, and none
-- is a member of another login, so no device can SET ROLE to a login that others use. Every member of
-- jov_device is a device login to the server's extension jov_trust (preloaded, see server/README.md), which
-- lets it run the voting client's statements and nothing else, and counts what it refuses.

-- Roles belong to the whole server: one made by an installation into another database is reused.
DO $$
BEGIN
    CREATE ROLE jov_device NOLOGIN;
EXCEPTION WHEN duplicate_object THEN
    NULL;
END
$$;
ALTER ROLE jov_device NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS;

-- The client's rights, given to the group instead of the shared login.
DO $$
BEGIN
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO jov_device', current_database());
    EXECUTE format('REVOKE CONNECT ON DATABASE %I FROM velto_admin', current_database());
END
$$;
GRANT USAGE ON SCHEMA public, vote TO jov_device;
REVOKE USAGE ON SCHEMA public, vote FROM velto_admin;
GRANT SELECT (id, firstname, lastname, ministerfilenumber) ON public.fmindividual TO jov_device;
REVOKE ALL ON public.fmindividual FROM velto_admin;
GRANT SELECT (id, ballot_cast), DELETE ON vote.ballot TO jov_device;
REVOKE ALL ON vote.ballot FROM velto_admin;
DO $$
DECLARE
    v_routine text;
BEGIN
    FOREACH v_routine IN ARRAY ARRAY[
        'FUNCTION vote.get_current_session()', 'FUNCTION vote.get_candidates_for_session()',
        'FUNCTION vote.can_minister_login_to_vote(numeric)', 'FUNCTION vote.submit_vote(numeric, text)',
        'FUNCTION vote.own_open_ballots()', 'FUNCTION vote.offer_check_in_code(numeric, text)',
        'FUNCTION vote.redeem_check_in_code(numeric)',
        'PROCEDURE vote.log_in_with_check_in_code(numeric, text, boolean, bigint, text, boolean)']
    LOOP
        EXECUTE format('GRANT EXECUTE ON %s TO jov_device', v_routine);
        EXECUTE format('REVOKE EXECUTE ON %s FROM velto_admin', v_routine);
    END LOOP;
END
$$;

-- What a device could call without a statement (the protocol's direct function call, which no parsed
-- statement shows the extension): nothing that waits, locks, signals, changes a setting or keeps objects.
-- Superusers, and the officials' functions that need one of these, keep them.
DO $$
DECLARE
    v_function regprocedure;
BEGIN
    FOR v_function IN
        SELECT p.oid::regprocedure FROM pg_catalog.pg_proc AS p
        WHERE p.pronamespace = 'pg_catalog'::regnamespace
          AND (p.proname ~ '^pg_(try_)?advisory_' OR p.proname ~ '^lo_' OR p.proname ~ '^pg_sleep'
               OR p.proname IN ('set_config', 'pg_terminate_backend', 'pg_cancel_backend', 'pg_notify',
                                'pg_listening_channels', 'pg_notification_queue_usage', 'loread', 'lowrite',
                                'pg_logical_emit_message'))
    LOOP
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', v_function);
    END LOOP;
END
$$;
GRANT EXECUTE ON FUNCTION pg_catalog.pg_terminate_backend(integer, bigint) TO vote_device_keeper;

-- Whether a login role is a device's: the shared client login, a device's own role, the pooler's login.
CREATE OR REPLACE FUNCTION vote_admin.is_client_role(p_role name) RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT FROM pg_catalog.pg_roles AS r
                   WHERE r.rolname = p_role AND r.rolname <> 'jov_device' AND NOT r.rolsuper
                     AND pg_catalog.pg_has_role(r.oid, 'jov_device'::regrole, 'MEMBER'))
$$;

-- What every device login carries, as before, and besides: sessions that sit idle end (a device connects for
-- each visit), and one fixed amount of memory per sort or hash (it cannot set another: jov_trust refuses SET).
CREATE OR REPLACE FUNCTION vote_admin.apply_client_settings(p_role name, p_connection_limit integer) RETURNS void
LANGUAGE plpgsql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_setting text;
BEGIN
    FOREACH v_setting IN ARRAY ARRAY[
        'track_activities = off', 'log_statement = none', 'log_min_duration_statement = -1',
        'log_min_error_statement = panic', 'statement_timeout = ''30s''', 'lock_timeout = ''10s''',
        'idle_in_transaction_session_timeout = ''30s''', 'temp_file_limit = ''16MB''',
        'synchronous_commit = on', 'idle_session_timeout = ''10min''', 'work_mem = ''4MB''']
    LOOP
        EXECUTE format('ALTER ROLE %I SET %s', p_role, v_setting);
    END LOOP;
    EXECUTE format('ALTER ROLE %I CONNECTION LIMIT %s', p_role, p_connection_limit);
END
$$;

-- Adds a device: a login role of its own, member of the devices' group alone, and returns its password
-- (made here, from the server's strong random source, so it crosses no command line and no statement).
CREATE OR REPLACE FUNCTION vote_admin.add_device(p_name text) RETURNS text
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_password text := encode(uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid()), 'hex');
BEGIN
    IF p_name IS NULL OR p_name !~ '^[a-z][a-z0-9_]{2,39}$' OR p_name ~ '^pg_' THEN
        RAISE EXCEPTION 'A device name is 3 to 40 lower-case letters, digits and underscores, starting with a letter (and not with pg_).';
    END IF;
    IF EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = p_name) THEN
        RAISE EXCEPTION 'A role named % exists already.', p_name;
    END IF;
    EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS '
                   'INHERIT IN ROLE jov_device', p_name, v_password);
    PERFORM vote_admin.apply_client_settings(p_name, 2);
    INSERT INTO vote.device (role_name) VALUES (p_name);
    RETURN v_password;
END
$$;

-- The device logins that exist already: into the group, out of the shared login, with the new settings.
DO $$
DECLARE
    v_role pg_catalog.pg_roles;
BEGIN
    FOR v_role IN
        SELECT * FROM pg_catalog.pg_roles AS r
        WHERE r.rolname IN (SELECT d.role_name FROM vote.device AS d)
           OR r.rolname IN ('velto_admin', 'jov_pooled_device')
    LOOP
        EXECUTE format('GRANT jov_device TO %I', v_role.rolname);
        IF v_role.rolname <> 'velto_admin' THEN
            EXECUTE format('REVOKE velto_admin FROM %I', v_role.rolname);
        END IF;
        PERFORM vote_admin.apply_client_settings(v_role.rolname, v_role.rolconnlimit);
    END LOOP;
END
$$;

-- The statements jov_trust refused, counted per login role since the server started (never what they were).
CREATE FUNCTION vote_admin.device_refusals() RETURNS TABLE (role oid, refusals bigint)
LANGUAGE c VOLATILE STRICT
SET search_path = pg_catalog, pg_temp
AS 'jov_trust', 'jov_trust_refusals';
ALTER FUNCTION vote_admin.device_refusals() OWNER TO vote_owner;
REVOKE ALL ON FUNCTION vote_admin.device_refusals() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION vote_admin.device_refusals() TO vote_device_keeper;

-- The devices, with how many of their statements the server refused.
DROP FUNCTION vote_admin.list_devices();
CREATE FUNCTION vote_admin.list_devices()
RETURNS TABLE (device name, added timestamptz, revoked timestamptz, can_log_in boolean, sessions integer,
               refusals bigint)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT d.role_name, d.added, d.revoked, coalesce(r.rolcanlogin, false),
           (SELECT count(*) FROM pg_catalog.pg_stat_activity AS a WHERE a.usename = d.role_name)::integer,
           coalesce((SELECT f.refusals FROM vote_admin.device_refusals() AS f WHERE f.role = r.oid), 0)
    FROM vote.device AS d LEFT JOIN pg_catalog.pg_roles AS r ON r.rolname = d.role_name
    ORDER BY d.role_name
$$;
ALTER FUNCTION vote_admin.list_devices() OWNER TO vote_device_keeper;
REVOKE ALL ON FUNCTION vote_admin.list_devices() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION vote_admin.list_devices() TO jov_official;
