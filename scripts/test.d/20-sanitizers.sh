#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
# _GLIBCXX_ASSERTIONS adds the standard containers' index checks: an index
# past one array of a record lands in the next field, unseen by ASan.
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBEL_SANITIZE=ON \
  -DQUIBEL_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
(cd build-asan && ctest -j"$(nproc)" --output-on-failure --no-tests=error)
