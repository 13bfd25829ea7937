#!/usr/bin/env bash
# The README's nginx configuration in front of lectio-server, with TLS from a certificate
# authority made for this run: two application processes (scenario drivers) of one reader sync
# over wss:// through it, each trusting the authority in one of the two documented ways
# (SSL_CERT_FILE, the configuration's certificateAuthorityFile), and the database holds the
# last move. A third process that trusts only the system's store is refused at the handshake.
# nginx runs unprivileged, with its own prefix, configuration, pid file and free port.
#   tls_through_nginx.sh LECTIO_SCENARIO LECTIO_SERVER NGINX_CONF
set -euo pipefail
driver="$1"
server="$2"
site_template="$3"
here="$(cd "$(dirname "$0")" && pwd)"
database="${LECTIO_TEST_DATABASE:-}"
if [ -z "$database" ]; then
    [ -n "${PGHOST:-}" ] || { echo "no database: run the tests through tools/dev test, which starts PostgreSQL"; exit 1; }
    database="postgresql://"
fi
nginx_binary="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$nginx_binary" ] || { echo "nginx is missing: tools/setup installs it (tools/apt-packages.txt)"; exit 1; }

# shellcheck source=tests/network/scratch_and_server.sh
source "$here/scratch_and_server.sh"
start_scratch_and_server tls "$server" "$database"
server_port="${url##*:}"
server_port="${server_port%%/*}"

# The certificate authority, and the server's certificate for localhost signed by it.
tls="$work/tls"
mkdir "$tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=Lectio test authority" -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=localhost" \
    -keyout "$tls/privkey.pem" -out "$tls/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    >"$tls/server.ext"
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial -days 2 \
    -extfile "$tls/server.ext" -out "$tls/fullchain.pem" 2>/dev/null

# nginx's own prefix. Run as root (CI), it drops to nobody, which must reach its files.
prefix="$work/nginx"
mkdir -p "$prefix"
cp "$tls/fullchain.pem" "$tls/privkey.pem" "$prefix/"
as_nobody=()
if [ "$(id -u)" = 0 ]; then
    chmod 711 "$work"
    chown -R nobody:nogroup "$prefix"
    as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
tls_port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

# The shipped site, with only the machine-specific parts replaced; each replacement must take,
# so that a change to the shipped file cannot leave this test checking something else.
sed -e "s|server 127.0.0.1:8765;|server 127.0.0.1:$server_port;|" \
    -e "s|listen 443 ssl;|listen 127.0.0.1:$tls_port ssl;|" \
    -e "/listen \[::\]:443 ssl;/d" \
    -e "s|server_name sync.example.org;|server_name localhost;|" \
    -e "s|/etc/letsencrypt/live/sync.example.org/|$prefix/|" \
    "$site_template" >"$prefix/lectio.conf"
for expected in "server 127.0.0.1:$server_port;" "listen 127.0.0.1:$tls_port ssl;" "server_name localhost;" \
    "ssl_certificate     $prefix/fullchain.pem;" "ssl_certificate_key $prefix/privkey.pem;" "location = /v1"; do
    grep -qF "$expected" "$prefix/lectio.conf" || { echo "the shipped nginx site no longer has: $expected"; exit 1; }
done
cat >"$prefix/nginx.conf" <<EOF
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/error.log;
events { worker_connections 64; }
http {
    access_log $prefix/access.log;
    client_body_temp_path $prefix/body;
    proxy_temp_path $prefix/proxy;
    fastcgi_temp_path $prefix/fastcgi;
    uwsgi_temp_path $prefix/uwsgi;
    scgi_temp_path $prefix/scgi;
    include $prefix/lectio.conf;
}
EOF
[ "$(id -u)" != 0 ] || chown nobody:nogroup "$prefix"/*.conf
"${as_nobody[@]}" "$nginx_binary" -p "$prefix" -c "$prefix/nginx.conf" -e "$prefix/error.log" -g "daemon off;" &
pids+=($!)
for _ in $(seq 200); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $tls_port), 0.2)" 2>/dev/null && break
    sleep 0.05
done
/usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $tls_port), 0.2)" 2>/dev/null ||
    { echo "nginx did not start:"; cat "$prefix/error.log"; exit 1; }
secure="wss://localhost:$tls_port/v1"

reader="reader-$$-$RANDOM@example.com"
for s in a b; do sed -e "s/READER/$reader/g" "$here/tls_$s.scenario" >"$work/$s.scenario"; done
status=0
# A trusts the authority through OpenSSL's SSL_CERT_FILE, B through its configuration (with the
# system's store alone in SSL_CERT_FILE); A has signed up once it prints its first line.
SSL_CERT_FILE="$tls/ca.pem" "$driver" --data "$work/a" --server "$secure" "$work/a.scenario" >"$work/a.out" 2>&1 ||
    status=1
SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt "$driver" --data "$work/b" --server "$secure" \
    --certificate-authority "$tls/ca.pem" "$work/b.scenario" >"$work/b.out" 2>&1 || status=1
for s in a b; do
    if ! diff -u "$here/tls_$s.expected" "$work/$s.out"; then
        echo "--- tls_$s differs from the expected output"
        status=1
    fi
done

# The move B made over TLS is in the database.
chapter="$(psql -X -A -t -v ON_ERROR_STOP=1 -c "SELECT n.value FROM node n JOIN account a
    ON n.path = 'users/' || a.uid || '/currentChapter' WHERE a.email_key = lower('$reader')")"
[ "$chapter" = 3 ] || { echo "the database holds currentChapter '$chapter', not 3"; status=1; }

# Without the authority the client refuses nginx's certificate, and says why.
printf 'device C\nsign-in "%s" "secret1"\nsync 15\n' "$reader" >"$work/c.scenario"
SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt "$driver" --data "$work/c" --server "$secure" \
    "$work/c.scenario" >"$work/c.out" 2>&1 && { echo "device C signed in without trusting the authority"; status=1; }
grep -q "certificate verify failed" "$work/c.out" ||
    { echo "device C failed for another reason than the certificate:"; cat "$work/c.out"; status=1; }

if [ "$status" != 0 ]; then
    echo "--- nginx log"; cat "$prefix/error.log"
    echo "--- server log"; cat "$work/server.err"
fi
exit "$status"
