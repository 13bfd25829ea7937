#!/bin/sh
# Runs one test command with a home and XDG directories of its own, removed afterwards: no
# test reads or writes the developer's settings, data, caches or runtime sockets, and tests
# running side by side never share them.
#   private_home.sh COMMAND [ARGS...]
set -eu
home=$(mktemp -d -t lectio-test-home.XXXXXX)
trap 'rm -rf "$home"' EXIT INT TERM
for d in config data cache state runtime; do mkdir -m 700 "$home/$d"; done
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime"
status=0
"$@" || status=$?
exit $status
