#!/usr/bin/env bash
# Sets up and runs every check, one stage after the other, each timed:
#   layers   the folders include only the folders below them (check_layers.py)
#   test     AddressSanitizer and UndefinedBehaviorSanitizer build, every test
#            but the soak (label soak)
#   tsan     ThreadSanitizer build of the program, the link tests, the
#            end-to-end tests, the soak (every link driven at once for
#            K48_SOAK_SECONDS, 60 s by default) and the short load run
#            (K48_LOAD_FULL=1: full size), run with tsan.supp; any report fails it
#   board    the board build (K48_BOARD=ON) compiles and links
#   bench    the benchmarks from an optimised build, one at a time
# Arguments go to the ctest runs of the test, tsan and bench stages (-R NAME).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(nproc)

configure() {
  local dir=$1; shift
  cmake -S "$here" -B "$here/$dir" -G Ninja "$@" >/dev/null
}

layers() {
  python3 "$here/scripts/check_layers.py" "$here"
}

sanitized() {
  "$here/scripts/build.sh" "$here/build-test" -DCMAKE_BUILD_TYPE=Debug -DK48_SANITIZE=ON -DK48_TESTS=ON
  (cd "$here/build-test" && ctest --output-on-failure -j "$jobs" -LE '^(bench|soak)$' "$@")
}

threads() {
  local reports="$here/build-tsan/tsan-reports"
  configure build-tsan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" "-DCMAKE_C_FLAGS_DEBUG=-g -O1" \
    -DK48_TSAN=ON -DK48_TESTS=ON
  cmake --build "$here/build-tsan" -j "$jobs" --target zuvK48N test_protocol test_e2e test_soak
  rm -rf "$reports"
  mkdir -p "$reports"
  # Reports go to files, so that one from a program the e2e tests started is
  # seen as well; the programs still exit with 66 after one.
  local options="suppressions=$here/scripts/tsan.supp:log_path=$reports/report:second_deadlock_stack=1"
  (cd "$here/build-tsan" && TSAN_OPTIONS="$options" ctest --output-on-failure -j "$jobs" -L '^(protocol|e2e)$' "$@")
  # The soak and the load run each drive one program as hard as they can:
  # one at a time, after the rest.
  (cd "$here/build-tsan" && TSAN_OPTIONS="$options" ctest --output-on-failure -j 1 -L '^soak$' "$@")
  if compgen -G "$reports/report*" >/dev/null; then
    cat "$reports"/report*
    echo "ThreadSanitizer: $(ls "$reports" | wc -l) report file(s) in $reports"
    return 1
  fi
}

board() {
  configure build-board -DK48_BOARD=ON -DK48_TESTS=OFF
  cmake --build "$here/build-board" -j "$jobs" --target zuvK48N
}

benchmarks() {
  configure build-bench -DCMAKE_BUILD_TYPE=Release -DK48_TESTS=ON
  cmake --build "$here/build-bench" -j "$jobs" --target k48_benchmarks
  (cd "$here/build-bench" && ctest --output-on-failure -L bench "$@")
}

stage() {
  local name=$1; shift
  local start=$SECONDS
  echo "=== stage $name"
  "$@"
  echo "=== stage $name: $((SECONDS - start)) s"
}

stage layers layers
stage test sanitized "$@"
stage tsan threads "$@"
stage board board
stage bench benchmarks "$@"
