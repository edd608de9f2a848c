-- The schema's version, kept in the database itself: one row, written by server/install after every
-- migration, read by jov-admin before it works on the database. A database without this table holds the
-- schema of the first packaged release (version 1, server/sql).

SET LOCAL ROLE vote_owner;

CREATE TABLE vote.schema_version (
    only_row   boolean     PRIMARY KEY DEFAULT true CHECK (only_row),
    version    integer     NOT NULL CHECK (version >= 2),
    changed_at timestamptz NOT NULL DEFAULT now()
);
INSERT INTO vote.schema_version (version) VALUES (2);

-- The officials' command asks for it before anything else, so that it refuses a server older or newer
-- than it knows instead of failing half-way through a step.
CREATE FUNCTION vote_admin.schema_version() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT v.version FROM vote.schema_version AS v
$$;

RESET ROLE;

REVOKE ALL ON vote.schema_version FROM PUBLIC;
GRANT EXECUTE ON FUNCTION vote_admin.schema_version() TO jov_official;
