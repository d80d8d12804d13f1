#!/usr/bin/env bash
# Installs what is missing (what the tests need besides the build's own
# packages too), builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test. Both builds treat a warning in the project's code as
# an error.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --tests
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSOLVANE_SANITIZE=ON -DSOLVANE_TESTS=ON -DSOLVANE_WERROR=ON
cmake --build build/asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Every test program runs its tests in a shuffled order, so that state one
# test leaves behind fails where it is made. The seed is printed; set
# GTEST_RANDOM_SEED (1 to 99999) to run the same orders again.
export GTEST_SHUFFLE=1
export GTEST_RANDOM_SEED="${GTEST_RANDOM_SEED:-$((RANDOM % 99999 + 1))}"
echo "Test order: GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$GTEST_RANDOM_SEED"
trap 'status=$?; [ "$status" -eq 0 ] || echo "Test order was GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$GTEST_RANDOM_SEED"' EXIT
ctest --test-dir build/asan --output-on-failure -j "$(nproc)"

# The players' build too: optimised, with operator new through the runtime's
# allocator (the sanitizer build turns that off). The core program's
# allocator and collector tests are the ones whose faults show only there;
# they run one at a time, since their bounds follow the collector thread,
# which a loaded machine delays.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVANE_TESTS=ON -DSOLVANE_WERROR=ON
cmake --build build/release --target solvane_core_tests
ctest --test-dir build/release -R '^core/' --output-on-failure
