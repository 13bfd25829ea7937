#!/usr/bin/env bash
# Reading aloud in the real window: the desktop application under Xvfb, its Flite engine
# playing into the null sink of a private sound server. A new reader signs up, goes to John
# 3:16 and chooses the touch menu's Audio item; the window must then show the reading begin and
# move on (the border, the bar), hold still while paused, take the keyboard focus onto the bar,
# draw the bar by night, and come to rest when stopped. The pictures of every step stay in
# OUTPUT_DIR to look at.
#   read_aloud_window.sh LECTIO OUTPUT_DIR
set -euo pipefail
app="$1"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
here="$(cd "$(dirname "$0")/../.." && pwd)"
if [ -z "${LECTIO_READ_ALOUD_DISPLAY:-}" ]; then
    export LECTIO_READ_ALOUD_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 600x900x24" "$here/tools/audio/with_null_audio.sh" "$0" "$@"
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/lectio-read-aloud-XXXXXX")"
# shellcheck source=tests/common/own_programs.sh
source "$here/tests/common/own_programs.sh"
# The application is stopped as the session's end stops it, and must end cleanly.
cleanup() {
    local status=$?
    stop_own_programs || status=1
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
rm -f "$out"/*.png

HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share" QT_QPA_PLATFORM=xcb \
    "$app" --data-dir "$work/data" >"$work/lectio.log" 2>&1 &
pid=$!
own_started "$pid" lectio "$work/lectio.log"
window="$(timeout 30 xdotool search --sync --all --onlyvisible --pid "$pid" --name '^Lectio$' | head -1)"
[ -n "$window" ] || { echo "the window did not open:"; cat "$work/lectio.log"; exit 1; }
xdotool windowsize "$window" 430 880 windowmove "$window" 0 0
sleep 1

fail() { echo "read_aloud_window: $1"; cat "$work/lectio.log"; exit 1; }
key() { xdotool key --window "$window" --clearmodifiers "$@"; sleep 0.3; }
type_text() { xdotool type --window "$window" --delay 20 "$1"; sleep 0.2; }
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
step=0
last=""
# Takes the step's picture: with "changed", waits (up to `seconds`) for one that differs from
# the last step's; with "same", checks that the window still shows the last step's picture.
shot() {  # label, changed|same, seconds
    step=$((step + 1))
    local file="$out/$step-$1.png" waited=0
    xdotool mousemove 599 899
    while :; do
        import -window "$window" "$file"
        if [ -z "$last" ] || [ "$2" = same ] || [ "$(differing "$last" "$file")" != 0 ]; then break; fi
        waited=$((waited + 1))
        [ "$waited" -lt $(($3 * 4)) ] || fail "step $step ($1): the window did not change in $3 s; see $file"
        sleep 0.25
    done
    if [ "$2" = same ] && [ "$(differing "$last" "$file")" != 0 ]; then fail "step $step ($1): the window changed; see $file"; fi
    kill -0 "$pid" 2>/dev/null || fail "step $step ($1): the application is gone"
    last="$file"
    echo "step $step ($1): $2"
}

# Sign up with the keyboard: Tab into the name, on through the address and the password.
key Tab
type_text "Reader"
key Tab
type_text "reader@example.com"
key Tab
type_text "a long password"
key Return
# The reading screen opens two seconds after signing up.
sleep 4
shot reading-screen changed 20
# John 3:16, typed.
key ctrl+l
type_text "jn 3:16"
key Return
sleep 1
shot john-3-16 changed 10

# The touch menu's Audio item: hold the text, slide to the bottom left, lift.
xdotool mousemove --window "$window" 215 440 mousedown 1 sleep 1.0 \
    mousemove --window "$window" 60 700 sleep 0.1 mousemove --window "$window" 60 780 sleep 0.2 mouseup 1
shot reading-verse-16 changed 10
# Verse 16 takes some seven seconds: then the border moves on to verse 17.
sleep 2
shot reading-verse-17 changed 20
key space
shot paused changed 5
sleep 2
shot still-paused same
key space
sleep 0.5
# The bar's controls with the keyboard: Tab puts the focus ring on Pause.
key Tab
shot focus-on-pause changed 5
# By night (the top bar's night button).
xdotool mousemove --window "$window" 40 70 click 1
shot night changed 5
key Escape
shot stopped changed 5
sleep 2
shot at-rest same
echo "read_aloud_window: the reading began, moved on, held while paused and came to rest; pictures in $out"
