# Sourced by scripts/fuzz.sh and scripts/fuzz-check.sh, in the repository's top directory: the
# fuzzers' names, their build in build-fuzz/, their working copies of the inputs and one run of
# a fuzzer in a fixed environment.

# fuzz_names [NAME...]: sets `names` to the fuzzers given (NAME as in tests/fuzz/NAME_fuzzer.cpp),
# or to all of them; exits with 2 on a name without a fuzzer.
fuzz_names() {
  names=("$@")
  if [ ${#names[@]} -eq 0 ]; then
    local source
    for source in tests/fuzz/*_fuzzer.cpp; do
      names+=("$(basename "$source" _fuzzer.cpp)")
    done
  fi
  local name
  for name in "${names[@]}"; do
    [ -f "tests/fuzz/${name}_fuzzer.cpp" ] || { echo "no fuzzer named $name" >&2; exit 2; }
  done
}

# fuzz_build NAME...: builds these fuzzers in build-fuzz/ (clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer).
fuzz_build() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQV_BUILD_FUZZERS=ON -DQV_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  local targets=() name
  for name in "$@"; do targets+=("${name}_fuzzer"); done
  cmake --build build-fuzz --target "${targets[@]}" -j "$(nproc 2>/dev/null || echo 2)"
}

# fuzz_max_len NAME: the longest input the fuzzer makes: a command line one past the limit of
# 16384 characters, whole documents, replies and boards of a few KiB.
fuzz_max_len() {
  case $1 in
    command_line) echo 20000 ;;
    xml_collection | settings_file | language_file) echo 65536 ;;
    *) echo 4096 ;;
  esac
}

# fuzz_prepare NAME...: makes a scratch directory `fuzz_work` (removed on exit) with one
# directory per fuzzer, where it runs: `fuzzer` (the binary), `corpus/` (a copy of its seeds
# and of the long seeds, so that what the engine adds never lands in the repository),
# `regressions/` (a copy of the past findings kept in tests/fuzz/findings/NAME/) and `findings`
# (build-fuzz/findings/NAME/, where a new finding is left).
fuzz_prepare() {
  fuzz_work=$(mktemp -d)
  trap 'rm -rf "$fuzz_work"' EXIT
  cp -R tests/fuzz/corpus "$fuzz_work/seeds"
  tests/fuzz/long_seeds.sh "$fuzz_work/seeds"
  local name dir
  for name in "$@"; do
    dir=$fuzz_work/$name
    mkdir -p "$dir/regressions" "build-fuzz/findings/$name"
    ln -s "$PWD/build-fuzz/tests/fuzz/${name}_fuzzer" "$dir/fuzzer"
    ln -s "$PWD/build-fuzz/findings/$name" "$dir/findings"
    mkdir -p "$fuzz_work/seeds/$name"
    mv "$fuzz_work/seeds/$name" "$dir/corpus"
    if [ -d "tests/fuzz/findings/$name" ]; then
      cp -R "tests/fuzz/findings/$name/." "$dir/regressions/"
    fi
  done
}

# Whether address space layout randomisation can be turned off for the fuzzers.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fuzz_fixed_layout=(setarch "$(uname -m)" -R)
else
  fuzz_fixed_layout=()
  echo "note: setarch -R is refused here; runs with the same seed may differ" >&2
fi

# fuzz_run NAME LOG ARGUMENT...: runs NAME's fuzzer in its directory with the arguments given
# (paths relative to that directory), the engine's output into LOG; returns its exit status.
# libFuzzer feeds the values that the code compares, pointers included, back into its
# mutations, so a fixed seed gives the same runs only where the addresses are the same: the
# fuzzer runs without address randomisation, with a fixed environment and relative paths, so
# that the clone's place and the caller's environment do not move its stack or heap.
fuzz_run() {
  local name=$1 log=$2
  shift 2
  local status=0
  (cd "$fuzz_work/$name" &&
    exec env -i PATH=/usr/bin:/bin ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "${fuzz_fixed_layout[@]}" \
      ./fuzzer -timeout=10 -rss_limit_mb=2048 -artifact_prefix=findings/ "$@") >"$log" 2>&1 &
  local pid=$!
  wait "$pid" || status=$?
  # The board fuzzer's shared-memory object outlives a run that ended in a crash.
  rm -f "$(printf '/dev/shm/qv_fuzz_board_%010d' "$pid")"
  return "$status"
}

# fuzz_report NAME LOG STATUS: tells about a run that failed: the end of its output, the input
# that failed and how to replay it and keep it.
fuzz_report() {
  local name=$1 log=$2 status=$3
  tail -n 40 "$log" >&2
  echo "FINDING in $name (exit $status), output in $log" >&2
  local input
  input=$(sed -n 's|^Running: ||p' "$log" | tail -n 1)
  if [ -n "$input" ]; then
    echo "  replayed input: $input (corpus/: tests/fuzz/corpus/$name/ and" \
      "tests/fuzz/long_seeds.sh; regressions/: tests/fuzz/findings/$name/)" >&2
  fi
  for input in $(sed -n 's|.*Test unit written to findings/||p' "$log"); do
    echo "  input:  build-fuzz/findings/$name/$input" >&2
    echo "  replay: build-fuzz/tests/fuzz/${name}_fuzzer build-fuzz/findings/$name/$input" >&2
    echo "  keep it as a regression, with its fix:" >&2
    echo "    mkdir -p tests/fuzz/findings/$name &&" \
      "cp build-fuzz/findings/$name/$input tests/fuzz/findings/$name/WHAT_IT_SHOWS" >&2
  done
}
