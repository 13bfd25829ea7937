#!/usr/bin/env bash
# Builds the two Debian packages from this build tree with CPack and checks them without touching
# the machine's own system: control data and file lists, lintian, the AppStream data, the systemd
# unit, the maintainer scripts; then the reader extracted into a scratch directory starts from
# there, and the server extracted beside it answers --help, reads its shipped configuration and
# serves the run's throw-away PostgreSQL (tests/server/with_services.sh) to two devices of a reader.
#   check_packages.sh BUILD_DIR SOURCE_DIR SCENARIO_DRIVER VERSION
set -euo pipefail
build="$1"
source="$2"
driver="$3"
version="$4"
[ -n "${PGHOST:-}" ] || { echo "no database: run through tests/server/with_services.sh"; exit 1; }

work="$(mktemp -d /tmp/lectio-packages-XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
step() { echo; echo "== $*"; }

step "cpack: packaging the build tree"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
reader_deb="$work/out/lectio_${version}_amd64.deb"
server_deb="$work/out/lectio-server_${version}_amd64.deb"
for deb in "$reader_deb" "$server_deb"; do
    [ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $(basename "$deb")"; exit 1; }
    echo "$(basename "$deb"): $(du -h "$deb" | cut -f1)"
done

# field PACKAGE NAME: one field of a package's control data
field() { dpkg-deb -f "$1" "$2"; }

step "dpkg-deb -I (control data)"
for deb in "$reader_deb" "$server_deb"; do
    dpkg-deb -I "$deb"
done
[ "$(field "$reader_deb" Package)" = lectio ] || fail "the reader's package is not named lectio"
[ "$(field "$server_deb" Package)" = lectio-server ] || fail "the server's package is not named lectio-server"
for deb in "$reader_deb" "$server_deb"; do
    [ "$(field "$deb" Version)" = "$version" ] || fail "$(basename "$deb"): version $(field "$deb" Version)"
    [ "$(field "$deb" Architecture)" = amd64 ] || fail "$(basename "$deb"): architecture $(field "$deb" Architecture)"
done
# Dependencies come from the binaries (dpkg-shlibdeps), as Debian 12 package names with versions.
check_depends() {
    local deb="$1"; shift
    local depends
    depends="$(field "$deb" Depends)"
    for wanted in "$@"; do
        grep -qE "(^|, )$wanted( \\(>= [^)]+\\))?(,|$)" <<<"$depends" ||
            fail "$(basename "$deb") does not depend on $wanted: $depends"
    done
}
check_depends "$reader_deb" libc6 libqt6widgets6 libqt6svg6 libsqlite3-0 libsodium23 libexpat1
check_depends "$server_deb" libc6 libpq5 'libcurl4' libsodium23 adduser
grep -q "lectio-server" <<<"$(field "$reader_deb" Depends)" && fail "the reader depends on the server"
dpkg-deb -e "$server_deb" "$work/server-control"
[ "$(cat "$work/server-control/conffiles")" = /etc/lectio/server.conf ] ||
    fail "conffiles: $(cat "$work/server-control/conffiles")"

step "dpkg-deb -c (file lists)"
dpkg-deb -c "$reader_deb" | awk '{ print $1, $2, $6 }' >"$work/reader.list"
dpkg-deb -c "$server_deb" | awk '{ print $1, $2, $6 }' >"$work/server.list"
cat "$work/server.list"
echo "(reader: $(wc -l <"$work/reader.list") entries; the first and last 15:)"
head -15 "$work/reader.list"; echo ...; tail -15 "$work/reader.list"
expect_files() {
    local list="$1"; shift
    for path in "$@"; do
        grep -qE " \\./${path#/}$" "$list" || fail "$(basename "$list" .list) package lacks $path"
    done
}
reader_files=(/usr/bin/lectio /usr/share/lectio/web.xml /usr/share/lectio/kjv.xml /usr/share/lectio/rv1909.xml
    /usr/share/lectio/ref.csv /usr/share/lectio/services.json /usr/share/lectio/lectio.svg
    /usr/share/lectio/fonts/Lora-Regular.ttf /usr/share/lectio/fonts/LICENSE-lora.txt
    /usr/share/lectio/images/sun.svg /usr/share/lectio/images/LICENSE-tabler-icons.txt
    /usr/share/applications/lectio.desktop /usr/share/icons/hicolor/scalable/apps/lectio.svg
    /usr/share/man/man1/lectio.1.gz /usr/share/metainfo/org.lectio.Lectio.metainfo.xml
    /usr/share/doc/lectio/copyright /usr/share/doc/lectio/changelog.gz)
for size in 16 22 24 32 48 64 128 256 512; do
    reader_files+=("/usr/share/icons/hicolor/${size}x${size}/apps/lectio.png")
done
expect_files "$work/reader.list" "${reader_files[@]}"
expect_files "$work/server.list" /usr/bin/lectio-server /usr/bin/lectio-admin /lib/systemd/system/lectio-server.service \
    /etc/lectio/server.conf /usr/share/doc/lectio-server/copyright /usr/share/doc/lectio-server/changelog.gz \
    /usr/share/doc/lectio-server/examples/nginx-lectio.conf /usr/share/man/man8/lectio-server.8.gz \
    /usr/share/man/man8/lectio-admin.8.gz
for list in reader server; do
    # Owned by root, no build files, nothing of one package in the other.
    awk '$2 != "root/root" { print "not root/root: " $0 }' "$work/$list.list" | grep . && fail "$list: owners"
    grep -E "CMakeFiles|font-work|\\.cmake$|/Makefile$" "$work/$list.list" && fail "$list: build files packaged"
done
grep -qE "lectio-server|lectio-admin|/etc/" "$work/reader.list" && fail "the reader's package holds server files"
grep -qE "/usr/share/lectio/" "$work/server.list" && fail "the server's package holds the reader's resources"

step "lintian"
lintian --fail-on error --display-info --tag-display-limit 0 "$reader_deb" "$server_deb" | tee "$work/lintian.out" ||
    fail "lintian found errors"
grep -q '^E: ' "$work/lintian.out" && fail "lintian errors above"
# Every warning left is listed, with its reason, in docs/PACKAGING.md.
for tag in $(sed -n 's/^W: [^:]*: \([a-z0-9-]*\).*/\1/p' "$work/lintian.out" | sort -u); do
    grep -q "\`$tag\`" "$source/docs/PACKAGING.md" || fail "lintian warning $tag is not explained in docs/PACKAGING.md"
done

step "extracting both packages into a scratch root"
root="$work/root"
dpkg-deb -x "$reader_deb" "$root"
dpkg-deb -x "$server_deb" "$root"
for program in usr/bin/lectio usr/bin/lectio-server usr/bin/lectio-admin; do
    # Nothing of the build tree: no run path into it, and debug sections stripped.
    if readelf -d "$root/$program" | grep -E "RUNPATH|RPATH"; then fail "$program has a run path"; fi
    readelf -S "$root/$program" | grep -q "\\.debug_info" && fail "$program is not stripped"
done
named="$(grep -rl --binary-files=text "$build" "$root" || true)"
[ -z "$named" ] || fail "files name the build tree: $named"

step "appstreamcli validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.lectio.Lectio.metainfo.xml" || fail "AppStream data"
for page in man1/lectio.1.gz man8/lectio-server.8.gz man8/lectio-admin.8.gz; do
    zcat "$root/usr/share/man/$page" | man -l -Tutf8 - 2>&1 >/dev/null | grep . && fail "$page: warnings above"
done
zcat "$root/usr/share/doc/lectio/changelog.gz" | dpkg-parsechangelog -l - -S Version | grep -qx "$version" ||
    fail "the changelog's version is not $version"
grep -q "SIL Open Font" "$root/usr/share/doc/lectio/copyright" && grep -q "Tabler Icons" "$root/usr/share/doc/lectio/copyright" &&
    grep -q "World English Bible" "$root/usr/share/doc/lectio/copyright" &&
    grep -q "Reina-Valera 1909" "$root/usr/share/doc/lectio/copyright" &&
    grep -q "Nave's Topical Bible" "$root/usr/share/doc/lectio/copyright" || fail "the reader's copyright lacks a notice"
# Every detailed notice of docs/ is in it (its first heading stands for it).
for part in "$source"/docs/NOTICE-*.md; do
    heading="$(grep -m1 '^#' "$part")"
    grep -qxF "$heading" "$root/usr/share/doc/lectio/copyright" ||
        fail "the reader's copyright lacks $(basename "$part") ('$heading')"
done

step "systemd-analyze verify"
unit="$root/lib/systemd/system/lectio-server.service"
# The unit names /usr/bin/lectio-server, which exists only in the scratch root: verify it there,
# beside the machine's own units (the targets it is ordered and wanted by).
cp -rn /lib/systemd/system/. "$root/lib/systemd/system/"
SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --root="$root" /lib/systemd/system/lectio-server.service \
    >"$work/verify.out" 2>&1 || fail "systemd-analyze verify failed"
cat "$work/verify.out"
grep -q . "$work/verify.out" && fail "systemd-analyze verify complained"
echo "lectio-server.service: verified"
for setting in ProtectSystem=strict PrivateTmp=yes NoNewPrivileges=yes StateDirectory=lectio User=lectio \
    "ExecCondition=/usr/bin/lectio-server --config /etc/lectio/server.conf --has-database" \
    "ExecStart=/usr/bin/lectio-server --config /etc/lectio/server.conf"; do
    grep -qxF "$setting" "$unit" || fail "the unit lacks $setting"
done
systemd-analyze security --offline=true --root="$root" /lib/systemd/system/lectio-server.service 2>/dev/null |
    tail -1 || true

step "shellcheck (maintainer scripts)"
shellcheck "$work/server-control/postinst" "$work/server-control/prerm" "$work/server-control/postrm" &&
    echo "postinst, prerm, postrm: clean" || fail "shellcheck"

step "maintainer scripts against a scratch root"
# The commands the scripts call to change the system are stand-ins that write down their call;
# the users they see are those of the scratch root's list.
scratch="$work/scratch-root"
shims="$work/shims"
mkdir -p "$scratch/etc/lectio" "$scratch/var/lib/lectio/outbox" "$shims"
touch "$scratch/users"
for command in adduser deluser delgroup getent deb-systemd-helper deb-systemd-invoke systemctl; do
    cat >"$shims/$command" <<SHIM
#!/bin/sh
echo "$command \$*" >>"$work/calls"
case "$command \$*" in
    "getent passwd lectio"|"getent group lectio") grep -qx lectio "$scratch/users" ;;
    adduser*) echo lectio >>"$scratch/users" ;;
    deluser*) sed -i '/^lectio\$/d' "$scratch/users" ;;
esac
SHIM
    chmod +x "$shims/$command"
done
run_script() {
    : >"$work/calls"
    env PATH="$shims:$PATH" DPKG_ROOT="$scratch" sh "$work/server-control/$1" "${@:2}" ||
        fail "$1 $* exited with $?"
}
run_script postinst configure
grep -qx "adduser --system --group --home /var/lib/lectio --no-create-home --gecos Lectio sync server lectio" \
    "$work/calls" || { cat "$work/calls"; fail "postinst configure did not add the system user lectio"; }
grep -q "deb-systemd-invoke" "$work/calls" && fail "a fresh install started the service before the database is set"
cat "$work/calls"
run_script postinst configure "$version"
grep -q "^adduser" "$work/calls" && fail "postinst added the user again on an upgrade"
grep -qx "deb-systemd-invoke try-restart lectio-server.service" "$work/calls" ||
    [ ! -d /run/systemd/system ] || fail "an upgrade did not restart a running service"
touch "$scratch/etc/lectio/server.env" "$scratch/var/lib/lectio/outbox/mail"
run_script postrm remove
[ -e "$scratch/var/lib/lectio/outbox/mail" ] && [ -e "$scratch/etc/lectio/server.env" ] &&
    grep -qx lectio "$scratch/users" || fail "postrm remove took more than the program"
run_script postrm purge
cat "$work/calls"
[ -e "$scratch/etc/lectio" ] && fail "purge left /etc/lectio"
[ -e "$scratch/var/lib/lectio" ] && fail "purge left /var/lib/lectio"
grep -qx lectio "$scratch/users" && fail "purge left the user lectio"
grep -v '^[[:space:]]*#' "$work/server-control/postrm" | grep -qiE "dropdb|dropuser|psql|drop database" &&
    fail "postrm touches the database"

step "the reader, extracted, starts offscreen from its own prefix"
home="$work/home"
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
own_home=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
    XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen)
out="$("${own_home[@]}" "$root/usr/bin/lectio" --version 2>&1)" || fail "lectio --version: $out"
[ "$out" = "Lectio $version" ] || fail "lectio --version said '$out'"
echo "$out"
"${own_home[@]}" timeout 120 "$root/usr/bin/lectio" --exit-after-first-frame >"$work/reader.out" 2>&1 ||
    { cat "$work/reader.out"; fail "the extracted reader did not draw its first frame"; }
# A fresh user gets the store of this computer: made on the first start, in the user's data.
[ -n "$(ls -A "$home/data/lectio" 2>/dev/null)" ] || fail "the reader made no store in \$XDG_DATA_HOME/lectio"
echo "first frame drawn; made: $(cd "$home/data/lectio" && ls | tr '\n' ' ')"
mv "$root/usr/share/lectio" "$root/usr/share/lectio.gone"
status=0
"${own_home[@]}" timeout 120 "$root/usr/bin/lectio" --exit-after-first-frame >"$work/gone.out" 2>&1 || status=$?
mv "$root/usr/share/lectio.gone" "$root/usr/share/lectio"
grep -qF "resources are missing (looked in $root/usr/bin/../share/lectio)" "$work/gone.out" && [ "$status" != 0 ] ||
    { cat "$work/gone.out"; fail "without /usr/share/lectio under its prefix the reader did not say so"; }
echo "without its prefix's resources: $(cat "$work/gone.out")"

step "the server, extracted: --help, its configuration, and serving PostgreSQL"
server="$root/usr/bin/lectio-server"
"$server" --help >"$work/help.out" || fail "lectio-server --help"
head -6 "$work/help.out"
conf="$root/etc/lectio/server.conf"
# Every option of --help is in the shipped configuration and in docs/SERVER.md.
for option in $(grep -oE '^  --[a-z-]+' "$work/help.out" | sed 's/^  --//'); do
    case "$option" in config|has-database|help) continue ;; esac
    grep -qE "^#?$option = " "$conf" || fail "server.conf lacks $option"
    grep -qF -- "--$option" "$source/docs/SERVER.md" || fail "docs/SERVER.md lacks --$option"
done
status=0
"$server" --config "$conf" --has-database >"$work/has.out" 2>&1 || status=$?
[ "$status" = 1 ] && grep -q "no database is set in $conf" "$work/has.out" ||
    fail "with the shipped configuration --has-database gave $status: $(cat "$work/has.out")"
cat "$work/has.out"
"$server" --config "$conf" --database postgresql:// --has-database || fail "--has-database with a database"
# A configuration that cannot be used is refused, naming the file and the line.
printf 'listen = 127.0.0.1:1\nlisten 127.0.0.1:2\n' >"$work/no-equals.conf"
printf 'database = postgresql://\nrate = fast\n' >"$work/bad-value.conf"
printf 'database = postgresql://\nno-such-option = 1\n' >"$work/unknown.conf"
while IFS='|' read -r file expected; do
    status=0
    "$server" --config "$file" >"$work/refused.out" 2>&1 || status=$?
    [ "$status" = 2 ] && grep -qF "lectio-server: $expected" "$work/refused.out" ||
        fail "--config $file gave $status: $(head -1 "$work/refused.out"), not '$expected'"
    head -1 "$work/refused.out"
done <<TABLE
$work/missing.conf|cannot read the configuration $work/missing.conf
$work/no-equals.conf|$work/no-equals.conf: line 2: expected name = value
$work/bad-value.conf|$work/bad-value.conf: bad value for --rate
$work/unknown.conf|$work/unknown.conf: unknown option --no-such-option
TABLE
sed 's/^#database = .*/database = postgresql:\/\//' "$conf" >"$work/server.conf"
"$server" --config "$work/server.conf" --has-database || fail "--has-database with the database set in the file"
# The shipped file with the database set; the machine's places overridden on the command line.
"$server" --config "$work/server.conf" --listen 127.0.0.1:0 --reset-listen 127.0.0.1:0 --outbox "$work/outbox" \
    --password-cost minimum >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
for _ in $(seq 200); do grep -q "listening on" "$work/server.out" && break; sleep 0.05; done
port="$(sed -n 's/.*listening on .*:\([0-9][0-9]*\)$/\1/p' "$work/server.out")"
[ -n "$port" ] || { cat "$work/server.err"; echo "FAIL: the extracted server did not start"; exit 1; }
cat "$work/server.out"
# The command line won over the file's listen and reset-listen (8765 and 8780 there).
grep -qE "listening on 127.0.0.1:8765$|reset page on 127.0.0.1:8780$" "$work/server.out" &&
    fail "the file's addresses won over the command line's"
reader="packaged-$$-$RANDOM@example.com"
for s in a b; do sed -e "s/READER/$reader/g" "$source/tests/network/tls_$s.scenario" >"$work/$s.scenario"; done
for s in a b; do
    "$driver" --data "$work/device-$s" --server "ws://127.0.0.1:$port/v1" "$work/$s.scenario" >"$work/$s.out" 2>&1 ||
        fail "device $s"
    diff -u "$source/tests/network/tls_$s.expected" "$work/$s.out" || fail "device $s's output differs"
    cat "$work/$s.out"
done
chapter="$(psql -X -A -t -v ON_ERROR_STOP=1 -c "SELECT n.value FROM node n JOIN account a
    ON n.path = 'users/' || a.uid || '/currentChapter' WHERE a.email_key = lower('$reader')")"
[ "$chapter" = 3 ] || fail "the database holds currentChapter '$chapter', not 3"
echo "the database holds the reader's chapter: $chapter"
"$root/usr/bin/lectio-admin" --database postgresql:// list | grep -qF "$reader" || fail "lectio-admin list"

echo
if [ "$failures" != 0 ]; then
    echo "--- server log"; cat "$work/server.err"
    echo "$failures check(s) failed"
    exit 1
fi
echo "all package checks passed"
