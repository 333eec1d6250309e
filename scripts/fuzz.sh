#!/usr/bin/env bash
# Open-ended fuzzing: builds the fuzzers of tests/fuzz (clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a while from a random seed on a
# scratch copy of its seeds and kept findings, so that the inputs the engine finds never land
# in the repository by themselves.
#   scripts/fuzz.sh [SECONDS] [NAME...]   SECONDS per fuzzer (default 30); NAME as in
#                                         tests/fuzz/NAME_fuzzer.cpp (default: all of them)
# Stops at the first finding with a non-zero exit. The input that caused it is left in
# build-fuzz/findings/NAME/ and the fuzzer's output in build-fuzz/findings/NAME.log; replay it
# with build-fuzz/tests/fuzz/NAME_fuzzer FILE. A finding goes into tests/fuzz/findings/NAME/
# together with its fix (the script prints the command), where the test run replays it:
# scripts/fuzz-check.sh is the fuzzers' part of the test run, without chance or time limit.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

seconds=${1:-30}
shift $(($# > 0 ? 1 : 0))
fuzz_names "$@"
scripts/install-deps.sh
fuzz_build "${names[@]}"
fuzz_prepare "${names[@]}"

for name in "${names[@]}"; do
  log=build-fuzz/findings/$name.log
  status=0
  fuzz_run "$name" "$log" -max_len="$(fuzz_max_len "$name")" -max_total_time="$seconds" \
    -print_final_stats=1 corpus regressions || status=$?
  if [ "$status" -ne 0 ]; then
    fuzz_report "$name" "$log" "$status"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$name: ${seconds}s, ${runs:-?} runs, no finding"
done
