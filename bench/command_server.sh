#!/usr/bin/env bash
# Throughput, latency and memory of the network command server on loopback.
#   bench/command_server.sh [auto|service|harness] [SECONDS]     (default: auto, 10)
# service: the real QVManager with "As Server" on, polling qvupssim on a pseudo-terminal.
# harness: the command server alone with a stand-in for the service (bench/command_server/).
# auto: the service, or the harness when the service does not answer on its command port.
# 100 clients send DATA in a loop, one request in flight each; then 1000 idle connections are
# opened and the server's RSS is read. Right after, the same client loads a peer, Network UPS
# Tools' upsd, with "GET VAR" (bench/command_server_peer.sh). Prints a small table with both
# and their ratio, and writes it to bench/results/command_server.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-auto}
seconds=${2:-10}
case "$mode" in auto|service|harness) ;; *) echo "usage: $0 [auto|service|harness] [SECONDS]" >&2; exit 2 ;; esac

dir=build-bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" \
  --target command_server_load command_server_harness QVManager qvctl qvupssim >/dev/null
load=$dir/bench/command_server_load
harness=$dir/bench/command_server_harness
password=bench-secret

home=$(mktemp -d -t quorvane-bench.XXXXXX)
pids=()
idle_pid=
stop_ours() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  pids=()
  wait 2>/dev/null || true
}
cleanup() {
  [ -n "$idle_pid" ] && kill "$idle_pid" 2>/dev/null || true
  stop_ours
  rm -rf "$home"
}
trap cleanup EXIT

# 1000 idle connections and their peers need more descriptors than the usual 1024.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

tcp=$("$load" free-port tcp)
udp=$("$load" free-port udp)
server_pid=

wait_for_port() {
  for _ in $(seq 50); do
    "$load" probe --port "$tcp" && return 0
    sleep 0.2
  done
  return 1
}

start_service() {
  local sim=$dir/src/tools/qvupssim/qvupssim ctl=$dir/src/tools/qvctl/qvctl
  "$sim" --pty "$home/ttyUPS" --control "$home/ups.sock" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$home/ttyUPS" ] && break; sleep 0.1; done
  set_setting() { "$ctl" --home "$home" settings set "$@" >/dev/null; }
  # A key of its own, so that the password is not stored under the built-in phrase.
  (umask 077; head -c 24 /dev/urandom | base64 >"$home/passphrase.key")
  set_setting Port "$home/ttyUPS"
  set_setting "Power Control" dry-run
  set_setting "As Server" 1 --dword
  set_setting "Communication Port" "$tcp" --dword
  set_setting "UDP Port" "$udp" --dword
  set_setting ServerPassword "$password"
  set_setting "Max Connections" 1200 --dword
  "$dir/src/service/QVManager" --home "$home" 2>"$home/service.err" &
  server_pid=$!
  pids+=($server_pid)
  wait_for_port
}

start_harness() {
  "$harness" --tcp-port "$tcp" --udp-port "$udp" --password "$password" --home "$home" >/dev/null &
  server_pid=$!
  pids+=($server_pid)
  wait_for_port
}

case "$mode" in
  service) start_service || { echo "QVManager does not answer on port $tcp" >&2; exit 1; } ;;
  harness) start_harness || { echo "the harness does not answer on port $tcp" >&2; exit 1; } ;;
  auto)
    if start_service; then
      mode=service
    else
      echo "QVManager does not serve its command port; measuring the harness instead" >&2
      kill "$server_pid" 2>/dev/null || true
      mode=harness
      start_harness || { echo "the harness does not answer on port $tcp" >&2; exit 1; }
    fi ;;
esac
sleep 1  # past the start-up

rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$server_pid/status"; }
field() { tr ' ' '\n' <<<"$1" | awk -F= -v k="$2" '$1 == k {print $2}'; }

result=$("$load" load --port "$tcp" --clients 100 --seconds "$seconds" --password "$password")

rss_before=$(rss_kib)
coproc IDLE { "$load" idle --port "$tcp" --connections 1000; }
idle_pid=$IDLE_PID
read -r ready opened <&"${IDLE[0]}"
sleep 1
rss_after=$(rss_kib)
kill "$idle_pid" 2>/dev/null || true
wait "$idle_pid" 2>/dev/null || true
idle_pid=

# The peer on a machine to itself, as ours had it.
stop_ours
peer=$(bench/command_server_peer.sh "$load" "$seconds" 100)
peer_version=$(dpkg-query -W -f='${Version}' nut-server)

calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }
mkdir -p bench/results
{
  if [ "$mode" = service ]; then what="QVManager polling qvupssim"; else what="command server harness"; fi
  printf "Command server on loopback, %s, optimised build, %s s with 100 clients\n" "$what" "$seconds"
  printf "peer: upsd %s with dummy-ups, same client, GET VAR bench ups.status\n" "$peer_version"
  printf "%-34s %14s %14s\n" "measure" "ours (DATA)" "peer (upsd)"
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
  printf "%-34s %10s MiB\n" "server RSS before idle connections" "$(calc "$rss_before / 1024")"
  printf "%-34s %10s MiB\n" "server RSS with $opened idle" "$(calc "$rss_after / 1024")"
  printf "%-34s %10s KiB\n" "RSS per idle connection" "$(calc "($rss_after - $rss_before) / ($opened > 0 ? $opened : 1)")"
  printf "%-34s %14s\n" "load average (1 min) at the end" "$(cut -d' ' -f1 /proc/loadavg)"
  printf "targets: at least 20000 requests/s with p99 under 5 ms; at least the peer's requests/s with p99 under 1.3 ms\n"
} | tee bench/results/command_server.txt
