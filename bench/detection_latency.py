#!/usr/bin/env python3
"""Detection latency: the simulated UPS loses mains power at random moments; the time from the
flip to the line of event 10 in the events history, at "Interval" 1.

usage: bench/detection_latency.py [FLIPS]      (default 50; run bench/run.sh to build first)
"""
import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_env import Installation, percentile, wait_for, write_results  # noqa: E402

flips = int(sys.argv[1]) if len(sys.argv) > 1 else 50
install = Installation({"Interval": 1, "Save Events": 1})
try:
    install.start_service()
    history = install.file("Events.txt")
    if not wait_for(lambda: os.path.exists(history) and
                    b"UPS communication Established" in open(history, "rb").read(), 15):
        raise RuntimeError("the service did not establish the link")
    time.sleep(2)
    latencies = []
    for _ in range(flips):
        time.sleep(random.uniform(0.5, 2.0))
        before = open(history, "rb").read().count(b"Utility Fail(Immediate)")
        flip = time.monotonic()
        install.sim.control("mains off")
        if not wait_for(lambda: open(history, "rb").read().count(b"Utility Fail(Immediate)") > before,
                        10, 0.002):
            raise RuntimeError("no event 10 within 10 s")
        latencies.append(time.monotonic() - flip)
        install.sim.control("mains on")
        time.sleep(1.5)  # the flag falls before the next flip
finally:
    install.close()

table = (
    f"Detection latency, mains flag flip to event 10 in the events history, {flips} flips, "
    f"Interval 1\n"
    f"{'measure':<10}{'seconds':>10}\n"
    f"{'median':<10}{statistics.median(latencies):>10.3f}\n"
    f"{'p99':<10}{percentile(latencies, 0.99):>10.3f}\n"
    f"{'max':<10}{max(latencies):>10.3f}\n"
    f"{'min':<10}{min(latencies):>10.3f}\n"
    "targets: p99 at most 1.3 s, max at most 1.5 s (floor: one exchange at 2400 baud, ~0.21 s, "
    "plus the wait for the next poll)\n")
write_results("detection_latency.txt", table)
