#!/usr/bin/env bash
# Runs a command with a private PulseAudio server whose only output is a null sink, so that
# reading aloud plays (and its engine reaches its speaking state) on a machine without sound
# hardware or a desktop session: the Xvfb checks, the speech tests and benchmarks. The server
# is started here and stopped when the command ends.
#   tools/audio/with_null_audio.sh build/bench/bench_read_aloud
set -euo pipefail
dir="$(mktemp -d "${TMPDIR:-/tmp}/lectio-audio-XXXXXX")"
mkdir -p "$dir/runtime" "$dir/state"
pulse_pid=
keep_awake_pid=
cleanup() {
  if [ -n "$keep_awake_pid" ]; then kill "$keep_awake_pid" 2>/dev/null || true; wait "$keep_awake_pid" 2>/dev/null || true; fi
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; wait "$pulse_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
HOME="$dir" PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" \
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes --log-target=stderr \
    --log-level=error \
    -L "module-null-sink sink_name=null" \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    2>"$dir/pulseaudio.log" &
pulse_pid=$!
for _ in $(seq 100); do [ -S "$dir/native" ] && break; sleep 0.05; done
if [ ! -S "$dir/native" ]; then echo "with_null_audio: the sound server did not start:" >&2; cat "$dir/pulseaudio.log" >&2; exit 1; fi
export PULSE_SERVER="unix:$dir/native"
# A null sink with no stream sleeps two seconds at a time, so every stream that starts on it
# waits up to that long for its first sound, which no sound card does. A silent stream keeps
# it awake at a sound card's pace for the whole run.
pacat --raw --latency-msec=20 --stream-name="keeps the null sink awake" </dev/zero &
keep_awake_pid=$!
sleep 2.5  # its own first wait
"$@"
