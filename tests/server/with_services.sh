#!/bin/sh
# Runs a command with the services the server tests need, and stops them afterwards:
# a throw-away PostgreSQL cluster (Debian's pg_virtualenv, in a temporary directory; it exports
# PGUSER, PGPASSWORD and PGDATABASE) reached only through a Unix socket in a directory of its
# own (PGHOST), and an SMTP sink (smtp_sink.py, aiosmtpd) that stores what it receives in a
# Maildir. The command learns the sink from LECTIO_TEST_SMTP_URL and LECTIO_TEST_MAILDIR.
# Neither binds a TCP port chosen in advance, so parallel runs never race for one.
#   with_services.sh COMMAND [ARGS...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${LECTIO_INSIDE_SERVICES:-}" != 1 ]; then
    export LECTIO_INSIDE_SERVICES=1
    # Several runs may share the machine (parallel tests, other checkouts). Run as root,
    # pg_virtualenv would give each cluster the same socket and pid file under
    # /var/run/postgresql; so each run gets a directory of its own for them. The cluster
    # listens on no TCP address; its port number only names its socket there. Local
    # connections are trusted: only this run's user (and root) can enter the directory.
    run=$(mktemp -d -t lectio-pg.XXXXXX)
    [ "$(id -u)" != 0 ] || chown postgres:postgres "$run"
    trap 'rm -rf "$run"' EXIT INT TERM
    export LECTIO_TEST_PG_SOCKET_DIR="$run"
    # pg_virtualenv turns fsync off for speed; the benchmarks turn it on (LECTIO_TEST_PG_FSYNC=on)
    # so that their commits cost what they cost in production.
    PGPORT=5432 INITDB_OPTS="--auth-local=trust" pg_virtualenv -t -o max_connections=200 -o shared_buffers=64MB \
        -o "fsync=${LECTIO_TEST_PG_FSYNC:-off}" -o "listen_addresses= " \
        -o "unix_socket_directories=$run" -o "external_pid_file=$run/postgresql.pid" "$0" "$@"
    exit
fi
export PGHOST="$LECTIO_TEST_PG_SOCKET_DIR"

work=$(mktemp -d -t lectio-services.XXXXXX)
/usr/bin/python3 "$here/smtp_sink.py" "$work/maildir" "$work/smtp.port" >"$work/smtp.log" 2>&1 &
smtp=$!
cleanup() {
    kill "$smtp" 2>/dev/null || true
    wait "$smtp" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
# The sink writes its port once it accepts connections.
for _ in $(seq 1 200); do
    [ -s "$work/smtp.port" ] && break
    kill -0 "$smtp" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$work/smtp.port" ]; then
    echo "with_services.sh: the SMTP sink did not start:" >&2
    cat "$work/smtp.log" >&2
    exit 1
fi
export LECTIO_TEST_SMTP_URL="smtp://127.0.0.1:$(cat "$work/smtp.port")"
export LECTIO_TEST_MAILDIR="$work/maildir"
export LECTIO_TEST_PG_CLUSTER="$(pg_lsclusters -h | awk '$2 == "regress" { print $1 " " $2; exit }')"
status=0
"$@" || status=$?
exit $status
