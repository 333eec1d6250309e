#!/usr/bin/env bash
# Builds the fuzzers of tests/fuzz (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs each for a while on a scratch copy of its seed corpus, so that the
# inputs the engine finds never land in the repository.
#   scripts/fuzz.sh [SECONDS] [NAME...]   SECONDS per fuzzer (default 30); NAME as in
#                                         tests/fuzz/NAME_fuzzer.cpp (default: all of them)
# Stops at the first finding with a non-zero exit. The input that caused it is left in
# build-fuzz/findings/NAME/ and the fuzzer's output in build-fuzz/findings/NAME.log; replay it
# with build-fuzz/tests/fuzz/NAME_fuzzer FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift $(($# > 0 ? 1 : 0))
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for source in tests/fuzz/*_fuzzer.cpp; do
    name=$(basename "$source" _fuzzer.cpp)
    names+=("$name")
  done
fi
for name in "${names[@]}"; do
  [ -f "tests/fuzz/${name}_fuzzer.cpp" ] || { echo "no fuzzer named $name" >&2; exit 2; }
done

scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQV_BUILD_FUZZERS=ON -DQV_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for name in "${names[@]}"; do targets+=("${name}_fuzzer"); done
cmake --build build-fuzz --target "${targets[@]}" -j "$(nproc 2>/dev/null || echo 2)"

# The longest input each fuzzer gets: a command line one past the limit of 16384 characters,
# whole documents, replies and boards of a few KiB.
max_len() {
  case $1 in
    command_line) echo 20000 ;;
    xml_collection | settings_file | language_file) echo 65536 ;;
    *) echo 4096 ;;
  esac
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R tests/fuzz/corpus/. "$scratch/"
tests/fuzz/long_seeds.sh "$scratch"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for name in "${names[@]}"; do
  findings=build-fuzz/findings/$name
  mkdir -p "$findings" "$scratch/$name"
  log=build-fuzz/findings/$name.log
  status=0
  build-fuzz/tests/fuzz/"${name}_fuzzer" "$scratch/$name" -max_len="$(max_len "$name")" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1 &
  pid=$!
  wait "$pid" || status=$?
  # The board fuzzer's shared-memory object outlives a run that ended in a crash.
  rm -f "/dev/shm/qv_fuzz_board_$pid"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "FINDING in $name (exit $status): $(ls "$findings")" >&2
    echo "  replay: build-fuzz/tests/fuzz/${name}_fuzzer $findings/<file>" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$name: ${seconds}s, ${runs:-?} runs, no finding"
done
