#!/usr/bin/env bash
# Runs every test: installs what is missing, builds and tests the normal
# build, then the sanitizer build with the widget tests (offscreen), then each
# fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

bash scripts/fuzz.sh "${QV_FUZZ_SECONDS:-15}"
