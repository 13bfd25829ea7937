/*
 * Creates the server's PostgreSQL tables when they are missing and checks the stored schema
 * version against kServerSchemaVersion. ensureSchema takes an advisory lock, runs the whole
 * creation script, then reads the version table: an empty table gets the current version, and a
 * newer version is refused. Every statement in the script can run again without harm, so each
 * process runs it on every start. Once the lock is held, it is released on every path, so
 * processes that start together run the script one after another.
 */
#include "services/server/server_schema.h"

namespace services::server {

namespace {

// The ALTER and UPDATE for last_used bring an older session table up to date in place and fill the
// new column for its existing rows, so running them again on every start changes nothing.
constexpr const char* kCreate = R"sql(
CREATE TABLE IF NOT EXISTS lectio_schema (version integer NOT NULL);
CREATE TABLE IF NOT EXISTS node (
    path  text COLLATE "C" PRIMARY KEY,
    type  text NOT NULL,
    value text
);
CREATE TABLE IF NOT EXISTS record_version (
    uid     text COLLATE "C" PRIMARY KEY,
    version bigint NOT NULL
);
CREATE TABLE IF NOT EXISTS record_writer (
    uid      text COLLATE "C" NOT NULL,
    writer   text COLLATE "C" NOT NULL,
    sequence bigint NOT NULL,
    PRIMARY KEY (uid, writer)
);
CREATE TABLE IF NOT EXISTS account (
    uid           text PRIMARY KEY,
    email         text NOT NULL,
    email_key     text NOT NULL UNIQUE,
    password_hash text NOT NULL,
    created       double precision NOT NULL
);
CREATE TABLE IF NOT EXISTS session (
    token_hash text PRIMARY KEY,
    uid        text NOT NULL,
    created    double precision NOT NULL
);
CREATE INDEX IF NOT EXISTS session_uid ON session (uid);
-- When the token was last used (signed in, resumed, or held by an open connection): a session
-- idle longer than the server's --session-idle has expired. Sessions from before the column
-- count from their creation.
ALTER TABLE session ADD COLUMN IF NOT EXISTS last_used double precision;
UPDATE session SET last_used = created WHERE last_used IS NULL;
CREATE INDEX IF NOT EXISTS session_last_used ON session (last_used);
CREATE TABLE IF NOT EXISTS password_reset (
    token_hash text PRIMARY KEY,
    uid        text NOT NULL,
    expires    double precision NOT NULL
);
CREATE TABLE IF NOT EXISTS sign_in_failure (
    email_key     text PRIMARY KEY,
    failures      integer NOT NULL DEFAULT 0,
    window_start  double precision NOT NULL DEFAULT 0,
    blocked_until double precision NOT NULL DEFAULT 0
);
)sql";

}  // namespace

std::string ensureSchema(PgConnection& connection) {
    if (!connection.isOpen()) return connection.problem();
    // pg_advisory_lock blocks until no other session holds the same key, so a second process that
    // starts at the same time waits here instead of racing the CREATE statements. If the lock
    // fails, there is nothing to unlock.
    auto locked = connection.exec("SELECT pg_advisory_lock(727465)");
    if (!locked.ok) return locked.error;
    std::string problem;
    // Each statement's result is checked, and the last failure is the one reported. Any failure
    // skips the version step.
    for (const auto& result : connection.execScript(kCreate))
        if (!result.ok) problem = result.error;
    if (problem.empty()) {
        // max() over an empty table still yields one row holding NULL, so rows[0][0] exists and is
        // empty exactly when no version was ever written.
        auto version = connection.exec("SELECT max(version) FROM lectio_schema");
        if (!version.ok) {
            problem = version.error;
        } else if (!version.rows[0][0]) {
            // A fresh database: it records the version this server writes.
            if (auto r = connection.exec("INSERT INTO lectio_schema VALUES (" + std::to_string(kServerSchemaVersion) + ")");
                !r.ok)
                problem = r.error;
        } else if (std::stoi(*version.rows[0][0]) > kServerSchemaVersion) {
            // A database written by a later server is refused rather than used with an older table
            // layout. An equal or older stored version passes.
            problem = "the database has a newer schema (" + *version.rows[0][0] + ")";
        }
    }
    // This runs whatever happened after the lock was taken, so a failed script does not leave
    // other starting processes waiting. The unlock's own result is not checked.
    connection.exec("SELECT pg_advisory_unlock(727465)");
    return problem;
}

}  // namespace services::server
