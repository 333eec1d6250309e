#!/usr/bin/env python3
"""Start-up time: from starting QVManager to the first command the UPS receives.

usage: bench/startup_time.py [RUNS]     (default 10; run bench/run.sh to build first)
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_env import Installation, wait_for, write_results  # noqa: E402

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10
times = []
for _ in range(runs):
    install = Installation({"Interval": 1})
    try:
        start = time.monotonic()
        install.start_service()
        if not wait_for(lambda: install.sim.control("received")[1], 10, 0.002):
            raise RuntimeError("no poll within 10 s")
        times.append(time.monotonic() - start)
    finally:
        install.close()

write_results("startup_time.txt",
              f"Start-up time to the first poll ({runs} runs; the first poll comes one "
              f"\"Interval\" after the start)\n"
              f"{'measure':<10}{'seconds':>10}\n"
              f"{'median':<10}{statistics.median(times):>10.3f}\n"
              f"{'max':<10}{max(times):>10.3f}\n"
              f"{'min':<10}{min(times):>10.3f}\n")
