#!/usr/bin/env bash
# Three application processes (scenario drivers) through one lectio-server on the throw-away
# PostgreSQL of the test command: devices A and B of one reader follow each other's moves,
# selections and highlights; device C of another reader sees none of it.
#   run_journey.sh LECTIO_SCENARIO LECTIO_SERVER
set -euo pipefail
driver="$1"
server="$2"
here="$(cd "$(dirname "$0")" && pwd)"
# The throw-away cluster's connection: libpq takes it from the PG* variables.
database="${LECTIO_TEST_DATABASE:-}"
if [ -z "$database" ]; then
    [ -n "${PGHOST:-}" ] || { echo "no database: run the tests through tools/dev test, which starts PostgreSQL"; exit 1; }
    database="postgresql://"
fi

# shellcheck source=tests/network/scratch_and_server.sh
source "$(dirname "$0")/scratch_and_server.sh"
start_scratch_and_server journey "$server" "$database"

reader="reader-$$-$RANDOM@example.com"
other="other-$$-$RANDOM@example.com"
for s in a b c; do
    sed -e "s/READER/$reader/g" -e "s/OTHER/$other/g" "$here/journey_$s.scenario" >"$work/$s.scenario"
done

status=0
"$driver" --data "$work/a" --server "$url" "$work/a.scenario" >"$work/a.out" 2>&1 &
a=$!
pids+=($a)
# B signs in once A has signed up: A prints its first line after that.
for _ in $(seq 400); do [ -s "$work/a.out" ] && break; sleep 0.05; done
"$driver" --data "$work/b" --server "$url" "$work/b.scenario" >"$work/b.out" 2>&1 &
b=$!
pids+=($b)
wait "$a" || status=1
wait "$b" || status=1
"$driver" --data "$work/c" --server "$url" "$work/c.scenario" >"$work/c.out" 2>&1 || status=1

for s in a b c; do
    if ! diff -u "$here/journey_$s.expected" "$work/$s.out"; then
        echo "--- journey_$s differs from the expected output"
        status=1
    fi
done
[ "$status" = 0 ] || { echo "--- server log"; cat "$work/server.err"; }
exit "$status"
