#!/usr/bin/env bash
# Two real windows of the application under Xvfb, signed in as the same reader through one
# lectio-server, and a third signed in as another reader; the mouse (xdotool) moves and
# highlights in the first, and screenshots of the whole screen show what each window shows.
# A check to look at, not part of the test command:
#   pg_virtualenv tests/network/two_windows.sh build OUTPUT_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
: "${LECTIO_DATABASE:=postgresql://}"
work="$(mktemp -d /tmp/lectio-windows-XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$build/services/server/lectio-server" --database "$LECTIO_DATABASE" --listen 127.0.0.1:0 \
    --password-cost minimum >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
for _ in $(seq 200); do grep -q "listening on" "$work/server.out" && break; sleep 0.05; done
url="ws://127.0.0.1:$(sed -n 's/.*listening on .*:\([0-9][0-9]*\)$/\1/p' "$work/server.out")/v1"

# Sign each window's data directory in (the application keeps the session in it).
reader="reader-$$@example.com"
other="other-$$@example.com"
for who in one:$reader two:$reader three:$other; do
    name="${who%%:*}"
    printf 'device W %s secret1\nsync\n' "${who#*:}" |
        "$build/tools/scenario/lectio-scenario" --data "$work/$name" --server "$url" -
done

export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 1300x900x24 >/dev/null 2>&1 &
pids+=($!)
sleep 1
x=0
for name in one two three; do
    HOME="$work/home-$name" XDG_CONFIG_HOME="$work/home-$name/.config" \
        "$build/app/lectio" --server "$url" --data-dir "$work/$name/device-W" >"$work/$name.log" 2>&1 &
    pids+=($!)
    sleep 2
    window="$(xdotool search --sync --pid "${pids[-1]}" | tail -1)"
    xdotool windowsize "$window" 420 860 windowmove "$window" "$x" 0
    eval "window_$name=$window"
    x=$((x + 430))
done
sleep 2
import -window root "$out/1-started.png"

# In window one: the next chapter, then a long press on the first verse and "Highlight".
xdotool mousemove --window "$window_one" 380 430 click 1
sleep 2
import -window root "$out/2-moved-in-one.png"
xdotool mousemove --window "$window_one" 200 150 mousedown 1 sleep 0.8 mouseup 1
sleep 1
import -window root "$out/3-menu-in-one.png"
