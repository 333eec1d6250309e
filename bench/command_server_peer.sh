#!/usr/bin/env bash
# The peer of the command server benchmark: Network UPS Tools' upsd, serving one dummy UPS on
# 127.0.0.1, loaded by the same client as our server.
#   bench/command_server_peer.sh LOAD_CLIENT SECONDS CLIENTS
# Installs nut-server when it is missing, runs the dummy-ups driver and upsd as a private
# instance in a temporary directory (configuration, state and sockets; nothing of the system's
# own NUT set-up is used), then prints the client's result line for "GET VAR bench ups.status"
# (one request line, one reply line).
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 LOAD_CLIENT SECONDS CLIENTS" >&2; exit 2; }
load=$1
seconds=$2
clients=$3

if ! dpkg-query -W -f='${Status}' nut-server 2>/dev/null | grep -q "install ok installed"; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: nut-server" >&2
  $sudo apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends nut-server >&2
fi
# The packaged /sbin/upsd is a wrapper that refuses to start unless the system's nut.conf
# enables it: run the programs themselves.
nut=/lib/nut

dir=$(mktemp -d -t quorvane-peer.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

port=$("$load" free-port tcp)
mkdir -m 700 "$dir/state"
cat >"$dir/bench.dev" <<'EOF'
ups.mfr: Bench
ups.model: Dummy
ups.status: OL
battery.charge: 100
input.voltage: 229.0
EOF
cat >"$dir/ups.conf" <<EOF
[bench]
  driver = dummy-ups
  port = $dir/bench.dev
  desc = "benchmark peer"
EOF
cat >"$dir/upsd.conf" <<EOF
LISTEN 127.0.0.1 $port
MAXCONN 1024
EOF
: >"$dir/upsd.users"
chmod 600 "$dir/ups.conf" "$dir/upsd.conf" "$dir/upsd.users"
export NUT_CONFPATH=$dir NUT_STATEPATH=$dir/state NUT_ALTPIDPATH=$dir/state

# Both in the foreground, so that their process ids are ours to stop; root is kept, since the
# temporary directory is root's.
"$nut/dummy-ups" -F -u root -a bench >"$dir/driver.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$dir/state/dummy-ups-bench" ] && break; sleep 0.1; done
"$nut/upsd" -F -u root >"$dir/upsd.log" 2>&1 &
pids+=($!)

request="GET VAR bench ups.status"
peer=(--port "$port" --no-greeting --request "$request" --reply 'VAR bench ups.status "OL"')
ready=false
for _ in $(seq 50); do
  "$load" probe "${peer[@]}" && { ready=true; break; }
  sleep 0.2
done
if ! $ready; then
  echo "upsd does not answer on port $port:" >&2
  cat "$dir/driver.log" "$dir/upsd.log" >&2
  exit 1
fi
sleep 1  # past the start-up

"$load" load "${peer[@]}" --clients "$clients" --seconds "$seconds"
