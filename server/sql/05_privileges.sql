-- Who may do what. PUBLIC gets nothing; each login role gets exactly what it needs.

-- The database: no connections and no temporary objects for anyone but the two login roles
-- (and the login roles get no temporary objects either).
SELECT format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database()) \gexec
SELECT format('GRANT CONNECT ON DATABASE %I TO velto_admin, jov_official', current_database()) \gexec

-- Schemas.
REVOKE ALL ON SCHEMA public FROM PUBLIC;
REVOKE ALL ON SCHEMA vote, vote_admin FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO velto_admin, vote_owner;
GRANT USAGE ON SCHEMA vote TO velto_admin;
GRANT USAGE ON SCHEMA vote_admin TO jov_official;

REVOKE ALL ON ALL TABLES IN SCHEMA public, vote FROM PUBLIC;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA public, vote FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA vote, vote_admin FROM PUBLIC;

-- The client: its six statements and nothing else. Its devices' own roles are members of it and
-- have exactly this too.
GRANT SELECT (id, firstname, lastname, ministerfilenumber) ON public.fmindividual TO velto_admin;
-- The deletion of an opened ballot reads id and ballot_cast in its WHERE clause. vote.ballot is a view
-- of the calling device's own open ballots; the table behind it is out of the client's reach.
GRANT SELECT (id, ballot_cast), DELETE ON vote.ballot TO velto_admin;
GRANT EXECUTE ON FUNCTION
    vote.get_current_session(),
    vote.get_candidates_for_session(),
    vote.can_minister_login_to_vote(numeric),
    vote.submit_vote(numeric, text),
    vote.own_open_ballots()
TO velto_admin;

-- Nothing a device could fill: no large objects, no notifications from functions.
REVOKE EXECUTE ON FUNCTION pg_catalog.lo_creat(integer), pg_catalog.lo_create(oid),
    pg_catalog.lo_from_bytea(oid, bytea), pg_catalog.lo_import(text), pg_catalog.lo_import(text, oid),
    pg_catalog.pg_notify(text, text)
FROM PUBLIC;

-- The settings of the client role (the same as every device's own role gets), and a connection limit
-- that leaves ten connections for the officials besides those reserved for superusers.
SELECT greatest(1, current_setting('max_connections')::integer
                   - current_setting('superuser_reserved_connections')::integer - 10) AS client_connection_limit \gset
SELECT vote_admin.apply_client_settings('velto_admin', :client_connection_limit) AS applied \gset

-- The officials: the functions of schema vote_admin that run an election, nothing else.
GRANT EXECUTE ON FUNCTION
    vote_admin.create_session(text, integer),
    vote_admin.set_candidates(integer, integer[]),
    vote_admin.set_voters(integer, integer[]),
    vote_admin.open_voting(integer),
    vote_admin.close_voting(integer),
    vote_admin.next_round(integer, integer[]),
    vote_admin.tally_round(integer, integer),
    vote_admin.round_turnout(integer, integer),
    vote_admin.list_sessions(),
    vote_admin.list_individuals(),
    vote_admin.add_device(text),
    vote_admin.revoke_device(text),
    vote_admin.list_devices(),
    vote_admin.device_sessions(),
    vote_admin.end_device_session(integer)
TO jov_official;
