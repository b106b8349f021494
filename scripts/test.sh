#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test;
# then runs the benchmarks from an optimised build, one at a time.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

"$here/scripts/build.sh" "$here/build-test" -DCMAKE_BUILD_TYPE=Debug -DK48_SANITIZE=ON -DK48_TESTS=ON
(cd "$here/build-test" && ctest --output-on-failure -j "$(nproc)" -LE bench "$@")

cmake -S "$here" -B "$here/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DK48_TESTS=ON >/dev/null
cmake --build "$here/build-bench" -j "$(nproc)" --target k48_benchmarks
(cd "$here/build-bench" && ctest --output-on-failure -L bench "$@")
