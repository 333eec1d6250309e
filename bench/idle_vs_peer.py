#!/usr/bin/env python3
"""Idle cost side by side with a peer, in one run: the service, and Network UPS Tools' chain
(the nutdrv_qx driver speaking the same Q1 protocol over serial, upsd, upsmon as primary), each
polling a simulated UPS of its own once a second on a pseudo-terminal, every reply sent at the
2400-baud wire rate. Over the same seconds every thread of both is counted with the scheduler's
nanosecond clock (/proc/PID/task/*/schedstat): CPU time, and wake-ups (runs on a CPU).

usage: bench/idle_vs_peer.py [SECONDS]   (default 120; run bench/run.sh to build first)

Needs Debian's nut-server (the driver, upsd) and nut-client (upsmon, upsc); installs nothing.
The peer runs as a private instance in a temporary directory (configuration, state, sockets);
upsd listens on 127.0.0.1, on a port the system picks.
"""
import getpass
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_env import (Installation, Simulator, load_average, process_tree,  # noqa: E402
                       scheduler_counts, wait_for, write_results)

seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 120
NUT = "/lib/nut"  # Debian runs the programs from here; /sbin/upsd is a wrapper for the system's
PROGRAMS = {"nutdrv_qx": "nut-server", "upsd": "nut-server", "upsmon": "nut-client",
            "upsc": "nut-client"}


def program(name):
    return os.path.join(NUT, name) if name != "upsc" else shutil.which("upsc") or ""


def listening_port(pid):
    """The TCP port a process listens on, read from its sockets and /proc/net/tcp."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        target = os.readlink(f"/proc/{pid}/fd/{fd}")
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if fields[3] == "0A" and fields[9] in inodes:  # LISTEN
                return int(fields[1].split(":")[1], 16)
    return None


def connected(port):
    """Whether a client holds a connection to the local `port`."""
    with open("/proc/net/tcp") as table:
        return any(line.split()[3] == "01" and int(line.split()[2].split(":")[1], 16) == port
                   for line in table.readlines()[1:])


class PeerChain:
    """nutdrv_qx, upsd and upsmon on a simulator of their own, in a temporary directory."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="quorvane-peer.")
        self.processes = {}
        self.sim = Simulator(self.dir)
        state = os.path.join(self.dir, "state")
        os.mkdir(state, 0o700)
        self.env = dict(os.environ, NUT_CONFPATH=self.dir, NUT_STATEPATH=state,
                        NUT_ALTPIDPATH=state)
        user = getpass.getuser()
        self.write("ups.conf", f"[sim]\n  driver = nutdrv_qx\n  port = {self.sim.link}\n"
                               "  protocol = megatec\n  pollinterval = 1\n")
        self.write("upsd.conf", "LISTEN 127.0.0.1 0\n")
        self.write("upsd.users", "[monitor]\n  password = bench\n  upsmon primary\n")
        self.start("nutdrv_qx", "-a", "sim", "-u", user, "-F")
        if not wait_for(lambda: os.path.exists(os.path.join(state, "nutdrv_qx-sim")), 30, 0.1):
            self.fail("the driver found no UPS")
        self.start("upsd", "-u", user, "-F")
        upsd = self.processes["upsd"].pid
        if not wait_for(lambda: listening_port(upsd), 10, 0.1):
            self.fail("upsd does not listen")
        self.port = listening_port(upsd)
        self.write("upsmon.conf",
                   f"MONITOR sim@127.0.0.1:{self.port} 1 monitor bench primary\n"
                   "MINSUPPLIES 1\nPOLLFREQ 1\nPOLLFREQALERT 1\nSHUTDOWNCMD \"/bin/true\"\n"
                   f"POWERDOWNFLAG {state}/killpower\nRUN_AS_USER {user}\n")
        self.start("upsmon", "-F")
        if not wait_for(lambda: connected(self.port), 10, 0.1):
            self.fail("upsmon does not connect to upsd")
        status = subprocess.run([program("upsc"), f"sim@127.0.0.1:{self.port}", "ups.status"],
                                capture_output=True, text=True, env=self.env).stdout.strip()
        if status != "OL":
            self.fail(f"upsd reports the UPS as {status!r}")

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as out:
            out.write(text)

    def start(self, name, *args):
        log = open(os.path.join(self.dir, name + ".log"), "w")
        self.processes[name] = subprocess.Popen([program(name), *args], env=self.env,
                                                stdout=log, stderr=subprocess.STDOUT)

    def fail(self, reason):
        logs = ""
        for name in self.processes:
            with open(os.path.join(self.dir, name + ".log")) as log:
                logs += f"--- {name}\n{log.read()}"
        raise RuntimeError(f"the peer chain did not start: {reason}\n{logs}")

    def trees(self):
        return {name: process_tree(p.pid) for name, p in self.processes.items()}

    def close(self):
        # Every process of each tree: upsmon's forked half does not end with its parent.
        for pids in reversed(list(self.trees().values())):
            for pid in reversed(pids):
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(list(self.processes.values())):
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        self.sim.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


missing = sorted({package for name, package in PROGRAMS.items()
                  if not os.access(program(name), os.X_OK)})
if missing:
    sys.exit(f"idle_vs_peer needs Network UPS Tools: install {' and '.join(missing)} "
             f"(apt-get install {' '.join(missing)}); nothing was measured")

version = subprocess.run([program("upsd"), "-V"], capture_output=True, text=True).stdout
version = version.strip().split()[-1] if version.strip() else "?"
ours = peer = None
try:
    ours = Installation({"Interval": 1})
    service = ours.start_service().pid
    peer = PeerChain()
    time.sleep(5)  # past both start-ups
    groups = {"QVManager": [service], **peer.trees()}
    load0 = load_average()
    before, t0 = {name: scheduler_counts(pids) for name, pids in groups.items()}, time.monotonic()
    time.sleep(seconds)
    after, t1 = {name: scheduler_counts(pids) for name, pids in groups.items()}, time.monotonic()
    load1 = load_average()
    gone = [name for name, pids in groups.items() if not all(os.path.exists(f"/proc/{p}")
                                                             for p in pids)]
    if gone:
        raise RuntimeError(f"ended during the measurement: {', '.join(gone)}")
finally:
    for side in (peer, ours):
        if side:
            side.close()

elapsed = t1 - t0


def row(label, names):
    cpu = sum(after[n][0] - before[n][0] for n in names) / 1e9
    wakes = sum(after[n][1] - before[n][1] for n in names)
    return cpu, (f"{label:<34}{100 * cpu / elapsed:>10.4f} %{cpu * 3600 / elapsed:>12.2f} s"
                 f"{wakes / elapsed:>13.2f}\n")


peer_names = [n for n in groups if n != "QVManager"]
our_cpu, our_row = row("QVManager", ["QVManager"])
peer_cpu, peer_row = row("peer chain, all of it", peer_names)
lines = "".join(row(f"  {n} ({len(groups[n])} process{'es' if len(groups[n]) > 1 else ''})",
                    [n])[1] for n in peer_names)
write_results("idle_vs_peer.txt",
              f"Idle cost side by side for {elapsed:.0f} s: the service and Network UPS Tools "
              f"{version} (nutdrv_qx, upsd, upsmon as primary), each polling a simulated UPS of "
              f"its own once a second at the 2400-baud wire rate (optimised build; "
              f"{os.cpu_count()} CPUs, load average {load0} before, {load1} after)\n"
              f"{'':<34}{'CPU of one core':>12}{'CPU per hour':>14}{'wake-ups/s':>13}\n"
              f"{our_row}{peer_row}{lines}"
              f"ours / peer chain, CPU: {our_cpu / peer_cpu:.2f}\n"
              "targets: at most 0.7 times the peer chain's CPU, at most 5 wake-ups a second\n")
