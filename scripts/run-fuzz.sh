#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for a bounded time on the seed corpus that
# the build writes.
#   scripts/run-fuzz.sh [seconds per target, default 60]
#   scripts/run-fuzz.sh --total SECONDS   one budget shared equally by all targets (at least 10 s each)
set -euo pipefail
cd "$(dirname "$0")/.."
total=""
seconds=60
if [ "${1:-}" = "--total" ]; then
  total="${2:?--total needs seconds}"
elif [ -n "${1:-}" ]; then
  seconds="$1"
fi
scripts/install-deps.sh
scripts/build.sh fuzz
targets=()
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
done
if [ -n "$total" ] && [ ${#targets[@]} -gt 0 ]; then
  seconds=$(( total / ${#targets[@]} ))
  [ "$seconds" -ge 10 ] || seconds=10
fi
status=0
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  seeds="build/fuzz/fuzz/seeds/${name#fuzz_}"
  work="build/fuzz/fuzz/corpus/${name#fuzz_}"
  mkdir -p "$work" "$seeds"
  extra=()
  # A single FCS file is a plate of one well: the reader's seeds start the plate-folder target.
  [ "$name" = fuzz_plate_folder ] && extra+=(build/fuzz/fuzz/seeds/fcs_reader)
  echo "== $name for ${seconds}s" >&2
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/fuzz/crash-${name}-" "$work" "$seeds" "${extra[@]}"; then
    echo "$name found a failure; see build/fuzz/fuzz/crash-${name}-*" >&2
    status=1
  fi
done
exit $status
