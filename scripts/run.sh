#!/usr/bin/env bash
# The main job: installs what is missing, builds the programs and libraries
# it runs (no test or benchmark), registers the add-in with the host IDE and
# starts the host on the sample project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The build folder is the test command's: configured here only when new,
# and then as the test command configures it, so that neither run undoes
# the other's options and rebuilds. An existing folder keeps its options.
if [ ! -f build/default/CMakeCache.txt ]; then
  cmake --preset default -DQV_GUI_TESTS=OFF >/dev/null
fi
# The host, the add-in (with its engine), the launcher, the explorer, the
# store's command and the debug sender.
cmake --build --preset default -j "$(nproc)" --target qvide quorvane qvlaunch lanterix regtool qvdbgsend

bin=$PWD/build/default/bin
lib=$bin/libquorvane.so
# The host's add-in list: register this library unless an existing file is
# registered already. The add-in's own "Dll" value names it for the about
# boxes; no tool writes it.
registered=$("$bin/regtool" get 'Software\Borland\Delphi\2.0\Experts' Quorvane 2>/dev/null || true)
if [ -z "$registered" ] || [ ! -f "$registered" ]; then
  "$bin/regtool" set 'Software\Borland\Delphi\2.0\Experts' Quorvane "$lib"
  echo "Registered $lib with the host IDE."
fi
if ! "$bin/regtool" get 'Software\Zorv\Quorvane' Dll >/dev/null 2>&1; then
  "$bin/regtool" set 'Software\Zorv\Quorvane' Dll "$lib"
fi
exec "$bin/qvide" "$PWD/platform/idehost/sample/Sample.dpr"
