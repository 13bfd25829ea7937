#pragma once
// The server's tables in PostgreSQL (docs/SERVER.md), created when missing. Several server
// processes may start at once: creation runs under an advisory lock.
#include <string>

#include "services/server/pg_connection.h"

namespace services::server {

inline constexpr int kServerSchemaVersion = 1;
// The channel on which committed writes are announced to every server process.
inline constexpr const char* kRecordsChannel = "lectio_records";
// The channel on which ended sessions are announced: "token <hash>" (one session) or
// "uid <uid>" (every session of a reader), so that every process signs their connections out.
inline constexpr const char* kSessionsChannel = "lectio_sessions";

// "" when the schema is ready, else why not.
std::string ensureSchema(PgConnection& connection);

}  // namespace services::server
