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

-- The client: its six statements and nothing else.
GRANT SELECT (id, firstname, lastname, ministerfilenumber) ON public.fmindividual TO velto_admin;
-- The deletion of an opened ballot reads id and ballot_cast in its WHERE clause; row-level
-- security shows and deletes only uncast ballots (see the policies on vote.ballot).
GRANT SELECT (id, ballot_cast), DELETE ON vote.ballot TO velto_admin;
GRANT EXECUTE ON FUNCTION
    vote.get_current_session(),
    vote.get_candidates_for_session(),
    vote.can_minister_login_to_vote(numeric),
    vote.submit_vote(numeric, text)
TO velto_admin;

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
    vote_admin.list_individuals()
TO jov_official;
