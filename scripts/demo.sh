#!/usr/bin/env bash
# The demo: installs and builds, starts the UPS simulator on a pseudo-terminal and the service in
# a temporary home pointed at it (Debug and the histories on, the host's power left alone), and
# shows the log and the histories as they grow, until Ctrl-C. In a desktop session it also starts
# the desktop manager on the same home.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh run

bin=build/src
home=$(mktemp -d -t quorvane-demo.XXXXXX)
pids=()
cleanup() {
  trap - INT TERM EXIT
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  echo; echo "The demo's files stay in $home"
}
trap cleanup INT TERM EXIT

"$bin/tools/qvupssim/qvupssim" --pty "$home/ttyUPS" --control "$home/ups.sock" 2>"$home/qvupssim.log" &
pids+=($!)
for _ in $(seq 50); do [ -e "$home/ttyUPS" ] && break; sleep 0.1; done

qvctl() { "$bin/tools/qvctl/qvctl" --home "$home" "$@" >/dev/null; }
qvctl settings set Port "$home/ttyUPS"
qvctl settings set Debug 1 --dword
qvctl settings set "Save Data" 1 --dword
qvctl settings set "Save Events" 1 --dword
qvctl settings set "TimeOut Clients Shutdown" 1 --dword
qvctl settings set "TimeOut Server Shutdown" 2 --dword
qvctl settings set "TimeOut UPS Shutdown" 3 --dword
# The demo never powers this computer off: the countdown's end is only logged.
qvctl settings set "Power Control" dry-run

"$bin/service/QVManager" --home "$home" &
pids+=($!)

# In a desktop session the manager's window shows the simulated UPS as well.
manager="$bin/manager/QV_Manager"
window="no desktop session (DISPLAY and WAYLAND_DISPLAY unset): the service alone"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$manager" ]; then
  "$manager" --home "$home" 2>"$home/QV_Manager.err" &
  pids+=($!)
  window="QV_Manager's window (its errors: $home/QV_Manager.err)"
fi

cat <<EOM
Quorvane Manager demo in $home
  the UPS:      $home/ttyUPS (simulated; its log: $home/qvupssim.log)
  the manager:  $window
  try:          scripts/ups-control $home/ups.sock mains off     (then: mains on)
                scripts/ups-control $home/ups.sock battery low
Showing QVM.log, Data.txt and Events.txt; Ctrl-C ends the demo.

EOM
touch "$home/QVM.log" "$home/Data.txt" "$home/Events.txt"
tail -n +1 -F "$home/QVM.log" "$home/Data.txt" "$home/Events.txt" &
pids+=($!)
wait "${pids[1]}"
