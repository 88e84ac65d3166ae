#!/usr/bin/env bash
# Builds and runs every test: the format check, a normal build, the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the window's tests under
# ThreadSanitizer, then each fuzz target for 30 seconds. Warnings are errors throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# The number of tests a ctest log says passed, and failed.
ctest_counts() {
    sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 \1/p' "$1" | tail -n 1
}
passed=0
failed=0
count() {
    read -r total bad < <(ctest_counts "$1")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
}

echo "== format"
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    sources=$(git ls-files '*.cpp' '*.h')
else
    sources=$(find platform web checker tests bench fuzz -name '*.cpp' -o -name '*.h')
fi
# shellcheck disable=SC2086
clang-format --dry-run -Werror $sources
echo "format: $(echo "$sources" | wc -w) files clean"

echo "== normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 | tee "$logs/normal"
count "$logs/normal"

echo "== sanitizer build (address, undefined)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON \
      -DMORVANE_BUILD_BENCH=OFF -DMORVANE_WERROR=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 | tee "$logs/asan"
count "$logs/asan"

echo "== thread sanitizer (the window's tests: the worker, the call queue, the window)"
window_tests=$(cd tests/checker/window && ls tst_*.cpp | sed 's/\.cpp$//')
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_TSAN=ON \
      -DMORVANE_BUILD_BENCH=OFF -DMORVANE_WERROR=ON
# shellcheck disable=SC2086
cmake --build build-tsan -j "$jobs" --target $window_tests
TSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build-tsan -R '^tst_' --output-on-failure -j "$jobs" --timeout 600 \
    | tee "$logs/tsan"
count "$logs/tsan"

echo "== fuzzing (30 s per target, $jobs at a time)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMORVANE_BUILD_FUZZ=ON -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF \
      -DMORVANE_WERROR=ON
targets=$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build build-fuzz -j "$jobs" --target $targets
# Each target fuzzes on one core for its 30 s; the cores take targets side by side.
fuzz() {
    mkdir -p "build-fuzz/corpus/$1"
    if build-fuzz/fuzz/"$1" -max_total_time=30 -max_len=4096 "build-fuzz/corpus/$1" \
        2> "$logs/$1"; then
        echo passed > "$logs/$1.result"
    else
        echo failed > "$logs/$1.result"
    fi
}
running=0
for t in $targets; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
    fuzz "$t" &
    running=$((running + 1))
done
wait
fuzz_passed=0
fuzz_failed=0
for t in $targets; do
    if [ "$(cat "$logs/$t.result")" = passed ]; then
        fuzz_passed=$((fuzz_passed + 1))
    else
        fuzz_failed=$((fuzz_failed + 1))
        cat "$logs/$t"
    fi
    # libFuzzer's last word: "Done N runs in S second(s)".
    echo "$t: $(grep -o 'Done [0-9]* runs.*' "$logs/$t" || echo 'no run completed')"
done
echo "fuzzing: $fuzz_passed passed, $fuzz_failed failed"
passed=$((passed + fuzz_passed))
failed=$((failed + fuzz_failed))

# Every test of the three ctest passes and every fuzz target.
echo "all: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
