#!/usr/bin/env python3
"""Detection latency: the simulated UPS loses mains power at random moments; the time from the
flip to the line of event 10 in the events history, at "Interval" 1. Then the UPS falls silent
a few times: the time from the silence to the line of event 8 (link lost).

usage: bench/detection_latency.py [FLIPS] [SILENCES]   (default 50 and 10; run bench/run.sh to
                                                        build first)
"""
import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_env import Installation, percentile, wait_for, write_results  # noqa: E402

flips = int(sys.argv[1]) if len(sys.argv) > 1 else 50
silences = int(sys.argv[2]) if len(sys.argv) > 2 else 10


def occurrences(path, text):
    with open(path, "rb") as history:
        return history.read().count(text)


def time_until_new(path, text, action, limit):
    """Seconds from `action` to one more occurrence of `text` in the history."""
    before = occurrences(path, text)
    start = time.monotonic()
    action()
    if not wait_for(lambda: occurrences(path, text) > before, limit, 0.002):
        raise RuntimeError(f"no new {text!r} within {limit} s")
    return time.monotonic() - start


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
        latencies.append(time_until_new(history, b"Utility Fail(Immediate)",
                                        lambda: install.sim.control("mains off"), 10))
        install.sim.control("mains on")
        time.sleep(1.5)  # the flag falls before the next flip
    losses = []
    for _ in range(silences):
        time.sleep(random.uniform(0.5, 2.0))
        losses.append(time_until_new(history, b"UPS communication Lost",
                                     lambda: install.sim.control("silent on"), 15))
        time_until_new(history, b"UPS communication Established",
                       lambda: install.sim.control("silent off"), 15)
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
    "plus the wait for the next poll)\n"
    f"\nLink loss, UPS falls silent to event 8 in the events history, {silences} silences\n"
    f"{'measure':<10}{'seconds':>10}\n"
    f"{'median':<10}{statistics.median(losses):>10.3f}\n"
    f"{'max':<10}{max(losses):>10.3f}\n"
    "target: at most 5 s (four unanswered polls, then the next one-second check)\n")
write_results("detection_latency.txt", table)
