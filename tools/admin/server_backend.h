#pragma once
// lectio-admin against lectio-server's PostgreSQL database (docs/SERVER.md). A record written
// here is announced to the running servers, which read it again.
#include <memory>
#include <string>

#include "tools/admin/admin_commands.h"

namespace lectio_admin {

// Null, with `error` set, when the database cannot be reached or has no server schema.
std::unique_ptr<AdminBackend> serverBackend(const std::string& conninfo, std::string& error);

}  // namespace lectio_admin
