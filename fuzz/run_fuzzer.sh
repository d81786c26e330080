#!/usr/bin/env bash
# Runs one libFuzzer harness over its corpus; the inputs it finds go to a scratch
# folder, so a bounded run in the tests leaves the corpus in the repo as it was.
# Usage: run_fuzzer.sh [--x-display] FUZZER CORPUS_DIR [libFuzzer options...]
# --x-display starts a private Xvfb for harnesses that need one and stops it after.
# With FUZZ_MERGE=1 the inputs that widen coverage are merged into the corpus at the end.
set -euo pipefail

needs_display=0
if [ "${1:-}" = "--x-display" ]; then
  needs_display=1
  shift
fi
fuzzer=$1
corpus=$2
shift 2

scratch=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

if [ "$needs_display" = 1 ]; then
  exec 3> "$scratch/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$scratch/xvfb.log" 2>&1 &
  server_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
  done
  [ -s "$scratch/display" ] || { echo "Xvfb did not start"; cat "$scratch/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n1 "$scratch/display")"
fi

mkdir -p "$scratch/found"
"$fuzzer" -artifact_prefix="$scratch/" "$scratch/found" "$corpus" "$@" || {
  status=$?
  for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
    [ -e "$crash" ] && { mkdir -p "${FUZZ_ARTIFACTS:-/tmp}"; cp "$crash" "${FUZZ_ARTIFACTS:-/tmp}/"; \
      echo "finding kept in ${FUZZ_ARTIFACTS:-/tmp}/$(basename "$crash")"; }
  done
  exit $status
}
if [ "${FUZZ_MERGE:-0}" = 1 ]; then
  "$fuzzer" -merge=1 "$corpus" "$scratch/found" "$@" 2>&1 | tail -n 1
fi
