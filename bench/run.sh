#!/usr/bin/env bash
# Builds the optimised tree and runs the benchmarks; each prints its table and writes its figures
# to bench/results/.
#   bench/run.sh                        every benchmark with its default length
#   bench/run.sh resources 60           one benchmark, with its argument
#   bench/run.sh idle_peer 120          the idle service beside Network UPS Tools' chain
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh run >/dev/null

run() {
  case "$1" in
    resources|detection_latency|startup_time) /usr/bin/python3 "bench/$1.py" "${@:2}" ;;
    command_server) bench/command_server.sh "${@:2}" ;;
    nut_server) bench/nut_server.sh "${@:2}" ;;
    idle_peer) /usr/bin/python3 bench/idle_vs_peer.py "${@:2}" ;;
    *) echo "unknown benchmark: $1" >&2; exit 2 ;;
  esac
}

if [ $# -gt 0 ]; then
  run "$@"
else
  for name in startup_time detection_latency resources command_server nut_server idle_peer; do
    run "$name"
  done
fi
