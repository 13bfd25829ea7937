#pragma once
// The server benchmarks need PostgreSQL and the mail sink that the server tests use. Run
// without them, a benchmark starts itself again under tests/server/with_services.sh, which
// provides a throw-away cluster for the run and stops it afterwards. Unlike the tests' cluster,
// the benchmarks' one flushes its commits to disk.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

// Returns only when the services are there; otherwise replaces this process (or fails loudly).
inline void runUnderServices(int argc, char** argv) {
    if (std::getenv("PGHOST") && std::getenv("LECTIO_TEST_SMTP_URL")) return;
    // Commits are flushed to disk, as in production (the tests' cluster skips that for speed).
    setenv("LECTIO_TEST_PG_FSYNC", "on", /*overwrite=*/0);
    std::vector<char*> args{const_cast<char*>(LECTIO_WITH_SERVICES)};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::perror("cannot run with_services.sh");
    std::exit(1);
}

}  // namespace bench
