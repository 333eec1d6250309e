#!/usr/bin/env bash
# Throughput and latency of the server for Network UPS Tools' clients on loopback, side by side
# with Network UPS Tools' own upsd under the same load.
#   bench/nut_server.sh [SECONDS]     (default 10)
# The real QVManager with "NUT Server" on polls qvupssim on a pseudo-terminal; 100 clients send
# "GET VAR ups ups.status" in a loop, one request in flight each, as with the command server's
# benchmark (bench/command_server/load.cpp). Right after, the same client loads upsd serving a
# dummy UPS with the same request (bench/command_server_peer.sh). Prints a small table with both
# and their ratio, and writes it to bench/results/nut_server.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}

dir=build-bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" \
  --target command_server_load QVManager qvctl qvupssim >/dev/null
load=$dir/bench/command_server_load

home=$(mktemp -d -t quorvane-bench.XXXXXX)
pids=()
stop_ours() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  pids=()
  wait 2>/dev/null || true
}
cleanup() {
  stop_ours
  rm -rf "$home"
}
trap cleanup EXIT

ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

port=$("$load" free-port tcp)
request="GET VAR ups ups.status"
ours=(--port "$port" --no-greeting --request "$request" --reply 'VAR ups ups.status "OL"')

sim=$dir/src/tools/qvupssim/qvupssim
ctl=$dir/src/tools/qvctl/qvctl
"$sim" --pty "$home/ttyUPS" --control "$home/ups.sock" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -e "$home/ttyUPS" ] && break; sleep 0.1; done
set_setting() { "$ctl" --home "$home" settings set "$@" >/dev/null; }
set_setting Port "$home/ttyUPS"
set_setting "Power Control" dry-run
set_setting "NUT Server" 1 --dword
set_setting "NUT Port" "$port" --dword
set_setting "NUT UPS Name" ups
set_setting "Max Connections" 1200 --dword
"$dir/src/service/QVManager" --home "$home" 2>"$home/service.err" &
pids+=($!)
ready=false
for _ in $(seq 50); do
  "$load" probe "${ours[@]}" && { ready=true; break; }
  sleep 0.2
done
$ready || { echo "QVManager does not answer on port $port" >&2; exit 1; }
sleep 1  # past the start-up

result=$("$load" load "${ours[@]}" --clients 100 --seconds "$seconds")
stop_ours
peer=$(bench/command_server_peer.sh "$load" "$seconds" 100)
peer_version=$(dpkg-query -W -f='${Version}' nut-server)

field() { tr ' ' '\n' <<<"$1" | awk -F= -v k="$2" '$1 == k {print $2}'; }
calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }
mkdir -p bench/results
{
  printf "NUT server on loopback, QVManager polling qvupssim, optimised build, %s s with 100 clients\n" "$seconds"
  printf "peer: upsd %s with dummy-ups, same client, GET VAR of ups.status on each one's UPS\n" "$peer_version"
  printf "%-34s %14s %14s\n" "measure" "ours" "peer (upsd)"
  row() { printf "%-34s %14s %14s\n" "$1" "$(field "$result" "$2")" "$(field "$peer" "$2")"; }
  ms_row() {
    printf "%-34s %11s ms %11s ms\n" "$1" "$(calc "$(field "$result" "$2") / 1000")" \
      "$(calc "$(field "$peer" "$2") / 1000")"
  }
  row "requests per second" rps
  ms_row "latency p50" p50_us
  ms_row "latency p99" p99_us
  ms_row "latency max" max_us
  row "failed requests" errors
  printf "%-34s %14s\n" "requests per second, ours / peer's" \
    "$(calc "$(field "$result" rps) / $(field "$peer" rps)")"
  printf "%-34s %14s\n" "load average (1 min) at the end" "$(cut -d' ' -f1 /proc/loadavg)"
  printf "target: at least the peer's requests/s with p99 under 1.3 ms\n"
} | tee bench/results/nut_server.txt
