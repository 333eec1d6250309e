#!/usr/bin/env bash
# Peak memory and CPU use of the service while it polls the simulated UPS once a second.
#   bench/resources.sh [SECONDS]     (default 60)
# Prints a small table and writes the figures to bench/results/resources.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

scripts/install-deps.sh
scripts/build.sh run >/dev/null

home=$(mktemp -d -t quorvane-bench.XXXXXX)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT

build/src/tools/qvupssim/qvupssim --pty "$home/ttyUPS" --control "$home/ups.sock" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -e "$home/ttyUPS" ] && break; sleep 0.1; done
ctl() { build/src/tools/qvctl/qvctl --home "$home" settings set "$@" >/dev/null; }
ctl Port "$home/ttyUPS"
ctl Interval 1 --dword
ctl "Power Control" dry-run

build/src/service/QVManager --home "$home" &
service=$!
pids+=($service)
sleep 2  # past the start-up

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$service/stat"; }
start_cpu=$(cpu)
start=$(date +%s.%N)
sleep "$seconds"
end=$(date +%s.%N)
end_cpu=$(cpu)
peak_kib=$(awk '/VmHWM/ {print $2}' "/proc/$service/status")
rss_kib=$(awk '/VmRSS/ {print $2}' "/proc/$service/status")

calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
cpu_seconds=$(calc "($end_cpu - $start_cpu) / $ticks")
elapsed=$(calc "$end - $start")
percent=$(calc "100 * $cpu_seconds / $elapsed")

mkdir -p bench/results
{
  printf "Service polling the simulator once a second for %s s (optimised build)\n" "$seconds"
  printf "%-28s %12s\n" "measure" "value"
  printf "%-28s %9.2f MiB\n" "peak RSS (VmHWM)" "$(calc "$peak_kib / 1024")"
  printf "%-28s %9.2f MiB\n" "RSS at the end" "$(calc "$rss_kib / 1024")"
  printf "%-28s %11.3f s\n" "CPU time" "$cpu_seconds"
  printf "%-28s %11.4f %%\n" "CPU share of one core" "$percent"
  printf "targets: peak RSS under 8 MiB, under 0.1 %% of a core\n"
} | tee bench/results/resources.txt
