#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs
# every test, then replays the fuzzers' seeds and kept findings and fuzzes each for a fixed
# number of runs from a fixed seed: the same commit gets the same verdict.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" --timeout 300
scripts/fuzz-check.sh
