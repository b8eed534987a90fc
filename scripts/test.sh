#!/usr/bin/env bash
# Runs every test: installs what is missing, checks the formatting, builds
# and tests the normal build, then the sanitizer build with the widget tests
# (offscreen), then each fuzz target for a short while, several at a time.
# The widget tests run once, in the sanitizer build, which finds more in
# them than the normal build would: built in both they cost minutes on two
# cores.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The tracked sources keep the project's formatting (.clang-format).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run -Werror
fi

# ccache, where installed, spares unchanged files a second compile (a launcher
# the caller set, even to nothing, is kept). The precompiled headers are
# cached only with the sloppiness below.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER-ccache}
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros,include_file_mtime,include_file_ctime
fi

jobs=$(nproc)
cmake --preset default -DQV_GUI_TESTS=OFF >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

bash scripts/fuzz.sh "${QV_FUZZ_SECONDS:-15}"
