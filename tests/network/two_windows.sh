#!/usr/bin/env bash
# Three real windows of the application under Xvfb, each with its own data directory, through one
# lectio-server: windows one and two are the same reader, window three another reader. The mouse
# (xdotool) moves, selects and highlights in window one and moves back in window two; after each
# step the windows of the reader must show the same picture, and window three must not follow.
# Runs inside with_services.sh (PostgreSQL) and xvfb-run; the screenshots of every step stay in
# OUTPUT_DIR to look at.
#   two_windows.sh LECTIO LECTIO_SCENARIO LECTIO_SERVER OUTPUT_DIR
set -euo pipefail
app="$1"
driver="$2"
server="$3"
out="$(mkdir -p "$4" && cd "$4" && pwd)"
if [ -z "${LECTIO_TWO_WINDOWS_DISPLAY:-}" ]; then
    export LECTIO_TWO_WINDOWS_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1320x900x24" "$0" "$@"
fi
[ -n "${PGHOST:-}" ] || { echo "no database: run through tests/server/with_services.sh"; exit 1; }

# shellcheck source=tests/network/scratch_and_server.sh
source "$(dirname "$0")/scratch_and_server.sh"
start_scratch_and_server windows "$server" "dbname=$PGDATABASE"

# Each window's data directory gets its session from the scenario driver (device W keeps its
# cache and session in DIR/device-W, which is where the application is pointed).
reader="reader-$$-$RANDOM@example.com"
other="other-$$-$RANDOM@example.com"
sign_in() {  # name, first line
    printf 'device W\n%s\nsync\n' "$2" | "$driver" --data "$work/$1" --server "$url" - >"$work/$1.signin" 2>&1 ||
        { echo "signing in $1 failed:"; cat "$work/$1.signin"; exit 1; }
}
sign_in one "sign-up \"Reader\" \"$reader\" \"secret1\""
sign_in two "sign-in \"$reader\" \"secret1\""
sign_in three "sign-up \"Other\" \"$other\" \"secret1\""

x=0
for name in one two three; do
    home="$work/home-$name"
    mkdir -p "$home"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" QT_QPA_PLATFORM=xcb \
        "$app" --server "$url" --data-dir "$work/$name/device-W" >"$work/$name.log" 2>&1 &
    own_started "$!" "lectio (window $name)" "$work/$name.log"
    window="$(timeout 30 xdotool search --sync --all --onlyvisible --pid "$!" --name '^Lectio$' | head -1)"
    [ -n "$window" ] || { echo "window $name did not open:"; cat "$work/$name.log"; exit 1; }
    xdotool windowsize "$window" 430 880 windowmove "$window" "$x" 0
    printf -v "window_$name" %s "$window"
    x=$((x + 440))
done

shot() {  # window name, file
    local id="window_$1"
    import -window "${!id}" "$2"
}
differing() {  # pixels that differ between two pictures
    compare -metric AE "$1" "$2" null: 2>&1 || true
}
step=0
previous=""
# Waits (up to 20 s) until window one shows a new picture, window two shows the same, and window
# three shows the same ("same") or another ("other"), twice in a row; keeps the step's pictures.
expect() {  # label, same|other
    step=$((step + 1))
    local prefix="$out/$step-$1" held=0 third=""
    xdotool mousemove 1319 899
    for _ in $(seq 80); do
        sleep 0.25
        shot one "$prefix-one.png"
        shot two "$prefix-two.png"
        shot three "$prefix-three.png"
        third="$(differing "$prefix-one.png" "$prefix-three.png")"
        if [ -n "$previous" ] && [ "$(differing "$prefix-one.png" "$previous")" = 0 ]; then
            held=0
        elif [ "$(differing "$prefix-one.png" "$prefix-two.png")" != 0 ]; then
            held=0
        elif { [ "$2" = same ] && [ "$third" != 0 ]; } || { [ "$2" = other ] && [ "$third" = 0 ]; }; then
            held=0
        else
            held=$((held + 1))
            [ "$held" -lt 2 ] || break
        fi
    done
    if [ "$held" -lt 2 ]; then
        echo "step $step ($1): the reader's windows did not come to agree on a new picture with the other" \
             "reader's window looking $2 ($third pixels differ from it); see $prefix-*.png"
        exit 1
    fi
    cp "$prefix-one.png" "$work/previous.png"
    previous="$work/previous.png"
    echo "step $step ($1): the reader's windows agree; the other reader's window looks $2"
}
click() {  # window name, x, y within the window
    local id="window_$1"
    xdotool mousemove --window "${!id}" "$2" "$3" click 1
}

expect started same
click one 411 446                       # the next-chapter arrow
expect next-chapter other
click one 200 250                       # verse 2
sleep 0.3
click one 200 520                       # verse 4
expect selected other
xdotool mousemove --window "$window_one" 200 380 mousedown 1 sleep 1.0 \
    mousemove --window "$window_one" 214 600 sleep 0.2 mousemove --window "$window_one" 214 720 sleep 0.4 mouseup 1
expect highlighted other                # the touch menu's Highlight, slid to and lifted
click two 18 446                        # the previous-chapter arrow, in the other window
expect back-in-two same                 # both back on Genesis 1 with nothing selected, like window three
