-- What PgBouncer needs to let the voting devices log in through it with SCRAM: a lookup of a login's
-- SCRAM secret (its auth_query), run as the role jov_pooler. Install it as a superuser in the voting
-- database (only a superuser's function can read the secrets); installing again changes nothing.
--
-- The lookup answers for the device logins (the members of jov_device: the shared client login where a
-- site keeps it, and the devices' own roles) alone, and only while they may log in: never for an official,
-- a superuser or a revoked device, so the pooler cannot be used to log in as anyone else. With the secret, PgBouncer checks the device's password and then logs in to
-- the server as that same device (SCRAM pass-through): every device keeps its own role on the server,
-- and PgBouncer keeps a pool per device.

DO $$
BEGIN
    CREATE ROLE jov_pooler NOLOGIN NOINHERIT CONNECTION LIMIT 4;
EXCEPTION WHEN duplicate_object THEN
    NULL;
END
$$;

-- The pooler's one server login for all devices. It stays NOLOGIN until a site that pools this way gives it
-- LOGIN and a password (kept in PgBouncer's auth_file and nowhere else). A member of the devices' group
-- (jov_device) with the devices' settings, and so a device login to the server's extension; it is no device
-- of its own (vote.device does not list it), so it sees and deletes no open ballot, and it is never looked up
-- for a device's login below.
DO $$
BEGIN
    CREATE ROLE jov_pooled_device NOLOGIN INHERIT IN ROLE jov_device;
EXCEPTION WHEN duplicate_object THEN
    NULL;
END
$$;
-- One made before the devices had a group of their own was a member of the shared login: no longer.
DO $$
BEGIN
    IF NOT pg_catalog.pg_has_role('jov_pooled_device', 'jov_device', 'MEMBER') THEN
        GRANT jov_device TO jov_pooled_device;
    END IF;
    IF pg_catalog.pg_has_role('jov_pooled_device', 'velto_admin', 'MEMBER') THEN
        REVOKE velto_admin FROM jov_pooled_device;
    END IF;
END
$$;
SELECT vote_admin.apply_client_settings('jov_pooled_device', -1) AS applied \gset

CREATE SCHEMA IF NOT EXISTS jov_pooler;
REVOKE ALL ON SCHEMA jov_pooler FROM PUBLIC;
GRANT USAGE ON SCHEMA jov_pooler TO jov_pooler;

CREATE OR REPLACE FUNCTION jov_pooler.client_secret(p_user name) RETURNS TABLE (usename name, passwd text)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT a.rolname, a.rolpassword FROM pg_catalog.pg_authid AS a
    WHERE a.rolname = p_user AND a.rolcanlogin AND NOT a.rolsuper AND a.rolname <> 'jov_pooled_device'
      AND (a.rolvaliduntil IS NULL OR a.rolvaliduntil > now())
      AND pg_catalog.pg_has_role(a.oid, 'jov_device'::regrole, 'MEMBER')
$$;
REVOKE ALL ON FUNCTION jov_pooler.client_secret(name) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION jov_pooler.client_secret(name) TO jov_pooler;

SELECT format('GRANT CONNECT ON DATABASE %I TO jov_pooler', current_database()) \gexec
