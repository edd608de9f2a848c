-- The three roles of the voting database. Roles belong to the whole server, so a role that an
-- earlier installation (into another database of the same server) created is reused: its
-- attributes are set again and its password is replaced by the one given now.
--
-- The passwords come from the installer's environment, read here by psql itself, so they never
-- appear on a command line; :'name' quotes them as literals whatever they contain.

\getenv client_password JOV_CLIENT_PASSWORD
\getenv admin_password JOV_ADMIN_PASSWORD

-- Keep the passwords out of the server log even where statement logging is switched on.
SET LOCAL log_statement = 'none';
SET LOCAL log_min_duration_statement = -1;
SET LOCAL log_min_error_statement = 'panic';

SELECT NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'vote_owner') AS create_owner,
       NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'velto_admin') AS create_client,
       NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'jov_official') AS create_official,
       NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'vote_device_keeper') AS create_keeper
\gset

-- Owns every object and every SECURITY DEFINER function; nobody can log in as it.
\if :create_owner
CREATE ROLE vote_owner;
\else
\echo 'Role vote_owner exists already: reused.'
\endif
ALTER ROLE vote_owner NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS;

-- The voting client's login role.
\if :create_client
CREATE ROLE velto_admin LOGIN PASSWORD :'client_password';
\else
\echo 'Role velto_admin exists already: reused, password set to the one given.'
ALTER ROLE velto_admin LOGIN PASSWORD :'client_password';
\endif
ALTER ROLE velto_admin NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS INHERIT;

-- The election officials' login role, for the functions in schema vote_admin.
\if :create_official
CREATE ROLE jov_official LOGIN PASSWORD :'admin_password';
\else
\echo 'Role jov_official exists already: reused, password set to the one given.'
ALTER ROLE jov_official LOGIN PASSWORD :'admin_password';
\endif
ALTER ROLE jov_official NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS INHERIT;

-- Creates the devices' own login roles and ends devices' sessions, through the officials' device
-- functions that it owns (04_officials.sql). It cannot log in; CREATEROLE is kept away from vote_owner,
-- which runs every other function.
\if :create_keeper
CREATE ROLE vote_device_keeper;
\else
\echo 'Role vote_device_keeper exists already: reused.'
\endif
ALTER ROLE vote_device_keeper NOLOGIN NOSUPERUSER NOCREATEDB CREATEROLE NOREPLICATION NOBYPASSRLS INHERIT;
-- To list every device's session and end one that stalls the others.
GRANT pg_read_all_stats, pg_signal_backend TO vote_device_keeper;
-- To give each device's role the settings the client role has (vote_admin.apply_client_settings),
-- some of which only a superuser may otherwise set.
GRANT SET ON PARAMETER track_activities, log_statement, log_min_duration_statement, log_min_error_statement,
    temp_file_limit TO vote_device_keeper;
