#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a few seconds
# (first argument, default 15) from its seed corpus under fuzz/corpus/<name>,
# as many at a time as there are cores. A target that fails shows the end of
# its log, and the script fails once all have run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
shopt -s nullglob

run_one() {
  local f=$1 name corpus work
  name=$(basename "$f")
  corpus=fuzz/corpus/${name#fuzz_}
  work=build/fuzz/corpus-work/$name
  mkdir -p "$work"
  local seeds=()
  [ -d "$corpus" ] && seeds+=("$corpus")
  local rc=0
  "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 "$work" "${seeds[@]}" >"$work.log" 2>&1 || rc=$?
  echo "$rc" >"$work.status"
}

targets=(build/fuzz/bin/fuzz_*)
# A build that made no target must not pass as a clean run.
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz target was built (build/fuzz/bin/fuzz_*)" >&2
  exit 1
fi
rm -f build/fuzz/corpus-work/*.status
for f in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  echo "== $(basename "$f") (${seconds}s)"
  run_one "$f" &
done
wait

failed=0
for f in "${targets[@]}"; do
  work=build/fuzz/corpus-work/$(basename "$f")
  if [ "$(cat "$work.status" 2>/dev/null || echo missing)" != 0 ]; then
    tail -n 60 "$work.log"
    echo "fuzz target $(basename "$f") failed"
    failed=1
  fi
done
exit "$failed"
