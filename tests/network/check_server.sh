#!/usr/bin/env bash
# `lectio --check-server` against a real lectio-server: every check passes and the exit status
# is 0 while it runs; once it is stopped the connection fails, what depends on it is not
# checked, and the exit status is 1.
#   check_server.sh LECTIO LECTIO_SERVER
set -euo pipefail
lectio="$1"
server="$2"
[ -n "${PGHOST:-}" ] || { echo "no database: run the tests through tools/dev test, which starts PostgreSQL"; exit 1; }
# shellcheck source=tests/network/scratch_and_server.sh
source "$(dirname "$0")/scratch_and_server.sh"
start_scratch_and_server check "$server" "postgresql://"

status=0
expect() {  # expect EXIT_STATUS PATTERN... : the checks' output has a line matching each pattern
    local want="$1"; shift
    local got=0
    "$lectio" --check-server "$url" >"$work/check.out" 2>&1 || got=$?
    cat "$work/check.out"
    [ "$got" = "$want" ] || { echo "--- exit status $got, expected $want"; status=1; }
    for pattern in "$@"; do
        grep -qE "$pattern" "$work/check.out" || { echo "--- no line matches: $pattern"; status=1; }
    done
}

expect 0 '^address: ok' '^connection: ok' '^tls: ok' '^protocol: ok \(version 1\)' '^round trip: ok \([0-9.]+ ms\)' '^sign-in: ok'
stop_own "$server_pid" || status=1
expect 1 '^connection: failed' '^protocol: not checked' '^sign-in: not checked'
exit "$status"
