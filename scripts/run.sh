#!/usr/bin/env bash
# The main job: installs what is missing, builds everything, registers the
# add-in with the host IDE and starts the host on the sample project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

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
