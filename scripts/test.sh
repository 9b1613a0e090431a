#!/usr/bin/env bash
# Installs what is missing, checks the format, builds everything and runs the
# whole test suite;
# then the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# the thread tests under ThreadSanitizer, and every fuzz target over its seed
# corpus. Any failure or sanitizer report fails the script.
#
# JOBS sets the build and test parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="${JOBS:-$(nproc)}"

# The thread tests: those of our own threads (Qt is not built for the thread
# checker, so the widget tests would report Qt's own threads).
thread_tests='Thread|Receive|Mutex|COM|Message|Close'

step() { printf '\n=== %s\n' "$*"; }

step "format: the tree as .clang-format describes it"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

step "build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ7300_TESTS=ON -DQ7300_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

step "AddressSanitizer and UndefinedBehaviorSanitizer: whole suite"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ7300_SANITIZE=ON -DQ7300_TESTS=ON -DQ7300_BENCH=OFF
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

step "ThreadSanitizer: thread tests"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ7300_TSAN=ON -DQ7300_TESTS=ON -DQ7300_BENCH=OFF
cmake --build build-tsan -j"$jobs"
ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R "$thread_tests"

step "fuzz targets: replay of the seed corpora"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ7300_FUZZ=ON -DQ7300_TESTS=ON -DQ7300_BENCH=OFF
cmake --build build-fuzz -j"$jobs" --target fuzz
replayed=0
for target in build-fuzz/bin/fuzz_*; do
    name="${target##*/fuzz_}"
    corpus="tests/fuzz/corpus/$name"
    [ -d "$corpus" ] || { echo "fuzz_$name has no seed corpus in $corpus" >&2; exit 1; }
    "$target" -runs=0 "$corpus"
    replayed=$((replayed + 1))
done
[ "$replayed" -gt 0 ] || { echo "no fuzz target built" >&2; exit 1; }
echo "fuzz: $replayed passed, 0 failed"
