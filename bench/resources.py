#!/usr/bin/env python3
"""Resources of the idle service polling the simulated UPS once a second: peak memory, CPU time
and wake-ups, every thread counted with the scheduler's nanosecond clock
(/proc/PID/task/*/schedstat; a wake-up is a run on a CPU).

usage: bench/resources.py [SECONDS]     (default 600; run bench/run.sh to build first)
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_env import Installation, load_average, scheduler_counts, write_results  # noqa: E402

seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 600


def status_kib(pid, key):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(key):
            return int(line.split()[1])
    return 0


install = Installation({"Interval": 1})
try:
    pid = install.start_service().pid
    time.sleep(3)  # past the start-up
    load0 = load_average()
    (cpu0, wake0), t0 = scheduler_counts([pid]), time.monotonic()
    time.sleep(seconds)
    (cpu1, wake1), t1 = scheduler_counts([pid]), time.monotonic()
    load1 = load_average()
    peak, rss = status_kib(pid, "VmHWM"), status_kib(pid, "VmRSS")
finally:
    install.close()

elapsed = t1 - t0
cpu = (cpu1 - cpu0) / 1e9
write_results("resources.txt",
              f"Idle service polling the simulator once a second for {elapsed:.0f} s "
              f"(optimised build; load average {load0} before, {load1} after)\n"
              f"{'measure':<26}{'value':>14}\n"
              f"{'peak RSS (VmHWM)':<26}{peak / 1024:>10.2f} MiB\n"
              f"{'RSS at the end':<26}{rss / 1024:>10.2f} MiB\n"
              f"{'CPU time per hour':<26}{cpu * 3600 / elapsed:>12.2f} s\n"
              f"{'CPU share of one core':<26}{100 * cpu / elapsed:>12.4f} %\n"
              f"{'wake-ups per second':<26}{(wake1 - wake0) / elapsed:>12.2f}\n"
              "targets: peak RSS under 8 MiB, under 0.1 % of a core, at most 5 wake-ups a "
              "second\n")
