#!/usr/bin/env bash
# Opens the tool windows under a real window manager (openbox on Xvfb) and
# checks, from the frame geometry that xwininfo reports, where they open:
# the project manager 8 pixels from the bottom right screen edges, the
# expert manager and the resource editor centred, every frame whole on the
# screen; and that Esc
# leaves each tool window open. Offscreen tests cannot see a window
# manager's frame, so this is the check of placement by frame.
#
# usage: scripts/check-placement.sh [bin folder]   (default build/default/bin)
# QV_CHECK_DISPLAY picks the display number; else a free one from 90 on.
# QV_CHECK_FONT_DPI runs the tools with text that large (windows unscaled).
# Needs Xvfb, openbox, xdotool and xwininfo (x11-utils).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/default/bin}")
W=1280 H=1024

display=${QV_CHECK_DISPLAY:-}
if [ -z "$display" ]; then
  display=90
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
fi
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/run"
export DISPLAY=:$display XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config QV_REGISTRY_FILE=$work/registry.db
unset QT_QPA_PLATFORM QT_FONT_DPI QT_ENABLE_HIGHDPI_SCALING
if [ -n "${QV_CHECK_FONT_DPI:-}" ]; then export QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI=$QV_CHECK_FONT_DPI; fi

Xvfb "$DISPLAY" -screen 0 ${W}x${H}x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

failures=0
say() { printf '%-16s %s\n' "$1" "$2"; }
fail() { say "$1" "FAIL: $2"; failures=$((failures + 1)); }

# Frame of window $1: "x y width height", the window manager's border and
# title bar (_NET_FRAME_EXTENTS: left, right, top, bottom) included.
frame_of() {
  local id=$1 info x y w h l r t b
  info=$(xwininfo -id "$id")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ',')
  printf '%s %s %s %s\n' $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}

# Starts tool $1, waits for its window titled $2, checks its frame with
# rule $3 (bottomright8 | centred | onscreen), then presses Esc and checks
# the window is still there.
check() {
  local tool=$1 title=$2 rule=$3 id="" x y w h
  "$bin/qvlaunch" "$tool" >"$work/$tool.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  if [ -z "$id" ]; then fail "$tool" "no window \"$title\""; return; fi
  sleep 1  # placement settles once the frame is known
  read -r x y w h < <(frame_of "$id")
  local where="frame ${w}x${h} at ($x,$y)"
  case $rule in
  bottomright8)
    if [ $((W - x - w)) -eq 8 ] && [ $((H - y - h)) -eq 8 ]; then say "$tool" "ok: $where, 8 px from right and bottom"
    else fail "$tool" "$where, $((W - x - w)) px from the right, $((H - y - h)) px from the bottom (want 8)"; fi ;;
  centred)
    local dx=$((x + w / 2 - W / 2)) dy=$((y + h / 2 - H / 2))
    if [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ]; then say "$tool" "ok: $where, centred"
    else fail "$tool" "$where, centre off by ($dx,$dy)"; fi ;;
  onscreen)
    if [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le $W ] && [ $((y + h)) -le $H ]; then say "$tool" "ok: $where, on the screen"
    else fail "$tool" "$where, not whole on the screen"; fi ;;
  esac
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  xdotool key Escape
  sleep 0.5
  if kill -0 "$pid" 2>/dev/null && xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; then
    say "$tool" "ok: Esc leaves it open"
  else
    fail "$tool" "Esc closed it"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

check projects ProjectManager bottomright8
check experts "Expert Manager" centred
check grep "Delphi Grep" onscreen
check debugwin "Debug Window" onscreen
check resources "Resource Editor" centred
[ "$failures" -eq 0 ] && echo "all placements right" || { echo "$failures failed"; exit 1; }
