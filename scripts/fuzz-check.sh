#!/usr/bin/env bash
# The fuzzers' part of the test run, with the same verdict for the same commit: no time limit
# and no chance in it.
#   scripts/fuzz-check.sh [NAME...]   NAME as in tests/fuzz/NAME_fuzzer.cpp (default: all)
# Builds the fuzzers in build-fuzz/, then for each one
#   1. replays every seed (tests/fuzz/corpus/NAME/ and what tests/fuzz/long_seeds.sh writes) and
#      every past finding kept in tests/fuzz/findings/NAME/, each input once and whole;
#   2. fuzzes it for a fixed number of runs from a fixed seed, in the fixed environment of
#      fuzz_run (scripts/fuzz-common.sh), so that neither the machine's speed nor chance decides.
# Open-ended random fuzzing is scripts/fuzz.sh. Stops at the first failure with a non-zero exit;
# the input that caused it is left in build-fuzz/findings/NAME/, the output beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

# About two minutes for all the fuzzers on two cores; any fixed numbers give a fixed verdict.
readonly seed=1 runs=50000

fuzz_names "$@"
scripts/install-deps.sh
fuzz_build "${names[@]}"
fuzz_prepare "${names[@]}"

for name in "${names[@]}"; do
  dir=$fuzz_work/$name
  # Sorted, so that the order does not depend on how the file system lists a directory.
  inputs=()
  while IFS= read -r input; do inputs+=("$input"); done < <(
    cd "$dir" && find corpus regressions -type f | LC_ALL=C sort)
  [ ${#inputs[@]} -gt 0 ] || { echo "no seeds for $name in tests/fuzz/corpus/$name/" >&2; exit 2; }

  log=build-fuzz/findings/$name-replay.log
  status=0
  fuzz_run "$name" "$log" "${inputs[@]}" || status=$?
  if [ "$status" -ne 0 ]; then
    fuzz_report "$name" "$log" "$status"
    exit 1
  fi

  # The seeds are named one by one rather than as a directory for the same reason, in a list
  # separated by commas and without a final line feed, which libFuzzer would take as part of
  # the last name; what the engine adds goes into the empty directory `added`.
  (IFS=,; printf '%s' "${inputs[*]}") >"$dir/seeds.txt"
  mkdir "$dir/added"
  log=build-fuzz/findings/$name.log
  status=0
  fuzz_run "$name" "$log" -seed="$seed" -runs="$runs" -reload=0 -seed_inputs=@seeds.txt \
    -max_len="$(fuzz_max_len "$name")" -print_final_stats=1 added || status=$?
  if [ "$status" -ne 0 ]; then
    fuzz_report "$name" "$log" "$status"
    exit 1
  fi
  echo "$name: ${#inputs[@]} inputs replayed, $runs runs from seed $seed, no finding"
done
