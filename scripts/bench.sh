#!/usr/bin/env bash
# Builds the normal preset and runs every benchmark under bench/ with its
# small default input; each prints our time, the peer tool's and the ratio.
# Arguments after the script name go to every benchmark (e.g. a size).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The build folder is the test command's: configured here only when new, as
# the test command configures it; an existing folder keeps its options, so
# neither run undoes the other's and rebuilds everything.
if [ ! -f build/default/CMakeCache.txt ]; then
  cmake --preset default -DQV_GUI_TESTS=OFF >/dev/null
fi
cmake --build --preset default -j "$(nproc)"
shopt -s nullglob
# A private settings store, so a benchmark of a window never touches the user's.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QV_REGISTRY_FILE=$scratch/registry.db XDG_RUNTIME_DIR=$scratch
for b in build/default/bin/bench_*; do
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b" "$@"
done
