#!/bin/sh
# Runs one libFuzzer target for a bounded time from the committed seed corpus (read only: new
# inputs go to a scratch corpus in the build tree). Fails on a crash, a leak, undefined
# behaviour or a time-out of one input; the input that did it is kept in ARTIFACTS and named
# in the output.
#   run_fuzzer.sh BINARY SEEDS DICTIONARY WORK_DIR [SECONDS]
set -eu
binary=$1 seeds=$2 dictionary=$3 work=$4 seconds=${5:-${LECTIO_FUZZ_SECONDS:-20}}
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
set -- -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/"
[ -z "$dictionary" ] || set -- "$@" -dict="$dictionary"
exec "$binary" "$@" "$work/corpus" "$seeds"
