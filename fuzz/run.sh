#!/usr/bin/env bash
# Builds the fuzz harnesses (clang++, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# in build-fuzz and runs each for the given number of seconds (default 60), one after the other.
# Further arguments name the harnesses to run (default: all). The corpus grows under
# build-fuzz/corpus/<harness>, seeded from fuzz/seeds/<harness>; an input that makes a harness
# fail is kept in build-fuzz/artifacts/<harness>/ and the script ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORLYN_FUZZ=ON -DVORLYN_TESTS=OFF -DVORLYN_BENCH=OFF >/dev/null
cmake --build build-fuzz -j 2 >/dev/null

harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
  for source in fuzz/*_fuzzer.cpp; do harnesses+=("$(basename "$source" .cpp)"); done
fi

# Scratch files of the harnesses stay in memory when possible.
[[ -w /dev/shm ]] && export TMPDIR=/dev/shm

failed=0
for harness in "${harnesses[@]}"; do
  corpus=build-fuzz/corpus/$harness
  artifacts=build-fuzz/artifacts/$harness
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  [[ -d fuzz/seeds/$harness ]] && seeds=("fuzz/seeds/$harness")
  log=build-fuzz/$harness.log
  echo "== $harness: ${seconds}s"
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "build-fuzz/$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$log" | sed 's/^/   /'
  else
    failed=1
    echo "   FAILED, see $log; inputs kept in $artifacts/"
    grep -E "^==[0-9]+==ERROR|runtime error|fuzz check failed|internal error|^SUMMARY" "$log" | head -5 | sed 's/^/   /'
  fi
done
exit "$failed"
