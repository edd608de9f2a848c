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
       NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'jov_official') AS create_official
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

-- The client's statements carry ballot keys next to the minister's id and the chosen candidates.
-- Every device logs in as the same role, and a role may watch its own sessions' statements in
-- pg_stat_activity; without this, one device could follow another's login and ballot there.
-- Only a superuser may change these settings, so the client cannot switch them back on.
ALTER ROLE velto_admin SET track_activities = off;
-- Nor do the client's statements go to the server log, even if logging is turned up server-wide.
ALTER ROLE velto_admin SET log_statement = 'none';
ALTER ROLE velto_admin SET log_min_duration_statement = -1;
ALTER ROLE velto_admin SET log_min_error_statement = 'panic';
