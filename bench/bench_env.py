"""Starts the simulator and the service in a temporary home for the benchmarks, and reads what
the scheduler counts for a process."""
import glob
import os
import shutil
import socket
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# QV_BENCH_BUILD names another build's src directory, to measure an earlier build alike.
BUILD = os.environ.get("QV_BENCH_BUILD") or os.path.join(ROOT, "build", "src")
QVUPSSIM = os.path.join(BUILD, "tools", "qvupssim", "qvupssim")
QVCTL = os.path.join(BUILD, "tools", "qvctl", "qvctl")
QVMANAGER = os.path.join(BUILD, "service", "QVManager")


def wait_for(condition, limit, step=0.005):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return False


class Simulator:
    def __init__(self, home, speed=1):
        self.link = os.path.join(home, "ttyUPS")
        self.socket = os.path.join(home, "ups.sock")
        self.process = subprocess.Popen(
            [QVUPSSIM, "--pty", self.link, "--control", self.socket, "--speed", str(speed)],
            stderr=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(self.link) and os.path.exists(self.socket), 10):
            raise RuntimeError("qvupssim did not start")

    def control(self, line):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.connect(self.socket)
            s.sendall((line + "\n").encode())
            reader = s.makefile("r", encoding="utf-8", errors="replace")
            first = reader.readline().rstrip("\n")
            lines = []
            if first.startswith("ok ") and first[3:].isdigit():
                lines = [reader.readline().rstrip("\n") for _ in range(int(first[3:]))]
            return first, lines

    def stop(self):
        self.process.kill()
        self.process.wait()


class Installation:
    """A temporary home with the simulator and, once started, the service."""

    def __init__(self, settings, speed=1):
        self.home = tempfile.mkdtemp(prefix="quorvane-bench.")
        self.sim = Simulator(self.home, speed)
        self.service = None
        base = {"Port": self.sim.link, "Power Control": "dry-run"}
        base.update(settings)
        for name, value in base.items():
            args = [QVCTL, "--home", self.home, "settings", "set", name, str(value)]
            if isinstance(value, int):
                args.append("--dword")
            subprocess.run(args, check=True, stdout=subprocess.DEVNULL)

    def start_service(self, extra=()):
        self.service = subprocess.Popen([QVMANAGER, "--home", self.home, *extra],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.service

    def file(self, name):
        return os.path.join(self.home, name)

    def close(self):
        if self.service:
            self.service.terminate()
            try:
                self.service.wait(10)
            except subprocess.TimeoutExpired:
                self.service.kill()
        self.sim.stop()
        shutil.rmtree(self.home, ignore_errors=True)


def process_tree(pid):
    """`pid` and its descendants that are alive now."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue  # gone meanwhile
        children.setdefault(parent, []).append(int(entry))
    tree, todo = [], [pid]
    while todo:
        current = todo.pop()
        tree.append(current)
        todo.extend(children.get(current, []))
    return tree


def scheduler_counts(pids):
    """CPU nanoseconds and runs on a CPU (wake-ups, and the rare preemption) of every thread of
    `pids`, from the scheduler's own clock (/proc/PID/task/TID/schedstat). Threads that ended
    are not counted: the programs measured keep theirs while idle."""
    nanoseconds = runs = 0
    for pid in pids:
        for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
            try:
                with open(path) as stat:
                    on_cpu, _, slices = stat.read().split()[:3]
            except (OSError, ValueError):
                continue
            nanoseconds += int(on_cpu)
            runs += int(slices)
    return nanoseconds, runs


def load_average():
    with open("/proc/loadavg") as loadavg:
        return " ".join(loadavg.read().split()[:3])


def percentile(values, fraction):
    ordered = sorted(values)
    index = min(len(ordered) - 1, max(0, int(round(fraction * (len(ordered) - 1)))))
    return ordered[index]


def write_results(name, text):
    os.makedirs(os.path.join(ROOT, "bench", "results"), exist_ok=True)
    with open(os.path.join(ROOT, "bench", "results", name), "w", encoding="utf-8") as out:
        out.write(text)
    print(text, end="")
