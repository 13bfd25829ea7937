#!/bin/sh
# Runs a command with the services the server tests need, and stops them afterwards:
# a throw-away PostgreSQL cluster (Debian's pg_virtualenv, in a temporary directory; it exports
# PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE) and an SMTP sink (aiosmtpd) that stores
# what it receives in a Maildir. The command learns the sink from LECTIO_TEST_SMTP_URL and
# LECTIO_TEST_MAILDIR.
#   with_services.sh COMMAND [ARGS...]
set -eu
free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
if [ "${LECTIO_INSIDE_SERVICES:-}" != 1 ]; then
    export LECTIO_INSIDE_SERVICES=1
    # Several runs may share the machine (parallel tests, other checkouts). Run as root,
    # pg_virtualenv would give each cluster port 5432 and the same socket and pid file under
    # /var/run/postgresql; so each run gets a free port and a directory of its own for them.
    run=$(mktemp -d -t lectio-pg.XXXXXX)
    [ "$(id -u)" != 0 ] || chown postgres:postgres "$run"
    trap 'rm -rf "$run"' EXIT INT TERM
    # pg_virtualenv turns fsync off for speed; the benchmarks turn it on (LECTIO_TEST_PG_FSYNC=on)
    # so that their commits cost what they cost in production.
    PGPORT=$(free_port) pg_virtualenv -t -o max_connections=200 -o shared_buffers=64MB \
        -o "fsync=${LECTIO_TEST_PG_FSYNC:-off}" \
        -o "unix_socket_directories=$run" -o "external_pid_file=$run/postgresql.pid" "$0" "$@"
    exit
fi

work=$(mktemp -d -t lectio-services.XXXXXX)
port=$(free_port)
/usr/bin/python3 -m aiosmtpd -n -l "127.0.0.1:$port" -c aiosmtpd.handlers.Mailbox "$work/maildir" \
    >"$work/smtp.log" 2>&1 &
smtp=$!
cleanup() {
    kill "$smtp" 2>/dev/null || true
    wait "$smtp" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
# Wait until the sink accepts connections.
for _ in $(seq 1 100); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && break
    sleep 0.1
done
export LECTIO_TEST_SMTP_URL="smtp://127.0.0.1:$port"
export LECTIO_TEST_MAILDIR="$work/maildir"
export LECTIO_TEST_PG_CLUSTER="$(pg_lsclusters -h | awk '$2 == "regress" { print $1 " " $2; exit }')"
status=0
"$@" || status=$?
exit $status
