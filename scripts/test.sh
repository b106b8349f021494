#!/usr/bin/env bash
# Sets up and runs every check, one stage after the other, each timed:
#   layers   the folders include only the folders below them (check_layers.py)
#   test     AddressSanitizer and UndefinedBehaviorSanitizer build: every unit
#            test program whole, as one process, its tests in a shuffled order;
#            the end-to-end program one suite per process, shuffled likewise
#            (a suite that shares one running program between its tests runs
#            whole); then the fuzz runs (their targets built meanwhile, at
#            the lowest priority), the layer check's own tests and the
#            screen renderings (ctest)
#   tsan     ThreadSanitizer build: first a check that the sanitizer sees
#            QMutexes (tsan_qmutex_check: a lock-order inversion of two is
#            reported, what they guard is not), then the program, the core,
#            cloud and link tests, the end-to-end tests (run as in the test
#            stage), the soak (every link driven at once for
#            K48_SOAK_SECONDS, 60 s by default) and the short load run
#            (K48_LOAD_FULL=1: full size), run with tsan.supp; any report
#            fails it
#   bench    an optimised build of every target (the program, the test
#            programs and the benchmarks), then the benchmarks, one at a time
#            (one over its limit runs again, up to three runs)
#   board    the board's processor, 32-bit ARM (cmake/armhf.toolchain.cmake;
#            scripts/setup.sh --armhf installs the cross compilers, the armhf
#            libraries and qemu-arm): the board build (K48_BOARD=ON) compiles
#            and links for it; the host build's program and unit test
#            programs are built for it, each test program runs whole under
#            qemu-arm (shuffled as in the test stage, its waits scaled like
#            the sanitizer stages'), and the program, started under qemu-arm,
#            must answer a read on its TCP port
# The shuffled order comes from one seed, printed at the start; K48_TEST_SEED
# gives it, so that an order that failed can be run again. Each program's
# output is kept under <build>/test-logs/.
# The tests' waits are ten times what they take on an idle machine, times
# K48_TEST_TIME_SCALE (default 1, for a slow machine to raise); the sanitizer
# stages multiply it by their build's factor (scripts/time_scales.sh). K48_STAGES picks stages (default "layers test tsan bench board";
# "e2e" is the end-to-end program of the test stage alone).
# Arguments (-R NAME, -L LABEL, ...) run ctest with them instead, each test
# alone, in the test, tsan, bench and board stages (the board stage's unit
# tests through qemu-arm).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(nproc)
# Test programs spend most of their time waiting for the simulated board and
# for the program they started (on 2 cores two at a time kept one core busy):
# at least four run at once. K48_UNIT_JOBS sets it.
unit_jobs=${K48_UNIT_JOBS:-$((jobs > 4 ? jobs : 4))}
seed=${K48_TEST_SEED:-$(((RANDOM << 15 | RANDOM) % 99999 + 1))}
# What the test programs run under: nothing, or the board stage's emulator.
unit_runner=()
# The longest a test program (or one suite) may run.
unit_limit=${K48_UNIT_LIMIT:-1800}
# The longest first (and before the end-to-end suites), so that none of them
# is left running alone at the end of a stage.
unit_programs=(test_gui test_scaler test_protocol test_cloud test_fpga test_core test_platform test_input
               test_drivers test_sim test_app)
# The unit test programs the tsan stage runs (beside the end-to-end suites).
tsan_programs=(test_protocol test_cloud test_core)
# The sanitizer builds' time factors and scale_times.
. "$here/scripts/time_scales.sh"
stages=${K48_STAGES:-layers test tsan bench board}

configure() {
  local dir=$1; shift
  cmake -S "$here" -B "$here/$dir" -G Ninja "$@" >/dev/null
}

layers() {
  python3 "$here/scripts/check_layers.py" "$here"
}

# One unit: a test program, or program:Suite for one suite of it. It runs as
# one process, its tests shuffled by $seed; the output goes to the log folder
# and, when it fails, the failed tests and the command that repeats it to a
# .failed file beside it.
run_unit() {
  local logs=$1 unit=$2
  local program=${unit%%:*} suite=""
  [ "$unit" = "$program" ] || suite=${unit#*:}
  local name
  name=$(basename "$program")${suite:+.${suite//\//_}}
  local args=(--gtest_shuffle "--gtest_random_seed=$seed")
  [ -z "$suite" ] || args+=("--gtest_filter=$suite.*")
  local start=$SECONDS status=0
  (cd "$(dirname "$program")" && timeout -k 30 "$unit_limit" "${unit_runner[@]}" "$program" "${args[@]}") \
    >"$logs/$name.log" 2>&1 ||
    status=$?
  if [ "$status" -eq 0 ]; then
    echo "passed  $name ($((SECONDS - start)) s)"
    return
  fi
  {
    echo "FAILED  $name (exit $status after $((SECONDS - start)) s), again with:"
    echo "        ${unit_runner[*]}${unit_runner:+ }$program ${args[*]}"
    grep -E '^\[  FAILED  \] .*\([0-9]+ ms\)$' "$logs/$name.log" || tail -n 40 "$logs/$name.log"
  } >"$logs/$name.failed"
  echo "FAILED  $name"
}

# Runs the units `unit_jobs` at a time; fails when one failed, after all ran.
# It waits for its own units only (a build may run beside them).
run_units() {
  local logs=$1; shift
  rm -rf "$logs"
  mkdir -p "$logs"
  local unit ended pid
  local -a running=() left
  for unit in "$@"; do
    while [ ${#running[@]} -ge "$unit_jobs" ]; do
      ended=""
      wait -n -p ended "${running[@]}" || true
      [ -n "$ended" ] || ended=${running[0]}
      left=()
      for pid in "${running[@]}"; do
        [ "$pid" = "$ended" ] || left+=("$pid")
      done
      running=("${left[@]}")
    done
    run_unit "$logs" "$unit" &
    running+=("$!")
  done
  [ ${#running[@]} -eq 0 ] || wait "${running[@]}" || true
  if compgen -G "$logs/*.failed" >/dev/null; then
    cat "$logs"/*.failed
    echo "test order seed $seed (K48_TEST_SEED=$seed repeats it)"
    return 1
  fi
}

# The suites of a test program, one unit each.
suites_of() {
  local program=$1
  "$program" --gtest_list_tests | sed -En 's/^([A-Za-z_][A-Za-z0-9_/]*)\.( +#.*)?$/\1/p' | sed "s|^|$program:|"
}

sanitized() {
  local build="$here/build-test"
  local -x K48_TEST_TIME_SCALE
  K48_TEST_TIME_SCALE=$(scale_times "$asan_time_scale")
  echo "K48_TEST_TIME_SCALE=$K48_TEST_TIME_SCALE"
  step build "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DK48_SANITIZE=ON -DK48_TESTS=ON
  if [ $# -gt 0 ]; then
    ctest_in "$build" -LE '^(bench|soak)$' "$@"
    return
  fi
  local units status=0
  mapfile -t units < <(suites_of "$build/tests/test_e2e")
  [ ${#units[@]} -gt 0 ] || { echo "test_e2e listed no suites"; return 1; }
  units=("${unit_programs[@]/#/$build/tests/}" "${units[@]}")
  # The test programs leave about a third of the CPU idle while they wait:
  # the fuzz targets build meanwhile, below them in priority. Their ctest
  # fixture then finds them built (and, had this build failed, fails with the
  # compiler's output).
  nice -n 19 "$here/tests/fuzz/run_short.sh" --build "$here" "$build/fuzz" >"$build/fuzz-build.log" 2>&1 &
  local fuzz_build=$!
  step programs run_units "$build/test-logs" "${units[@]}" || status=1
  step fuzz-build wait "$fuzz_build" || true
  step ctest ctest_in "$build" -L '^(fuzz|layers|render)$' || status=1
  return "$status"
}

# The end-to-end program of the sanitized build alone, run as in the test
# stage (one suite per process, shuffled).
end_to_end() {
  local build="$here/build-test"
  local -x K48_TEST_TIME_SCALE
  K48_TEST_TIME_SCALE=$(scale_times "$asan_time_scale")
  echo "K48_TEST_TIME_SCALE=$K48_TEST_TIME_SCALE"
  configure build-test -DCMAKE_BUILD_TYPE=Debug -DK48_SANITIZE=ON -DK48_TESTS=ON
  step build cmake --build "$build" -j "$jobs" --target zuvK48N test_e2e
  local units
  mapfile -t units < <(suites_of "$build/tests/test_e2e")
  [ ${#units[@]} -gt 0 ] || { echo "test_e2e listed no suites"; return 1; }
  step programs run_units "$build/test-logs-e2e" "${units[@]}"
}

# The ThreadSanitizer stage's check of itself, run with its options and
# suppressions (its reports to standard error): two QMutexes taken in
# opposite orders must be reported as a lock-order inversion, and what
# QMutexes guard, taken the ways the program takes them, not at all.
qmutex_check() {
  local program=$1 out status=0
  out=$(TSAN_OPTIONS="$TSAN_OPTIONS:log_path=stderr" "$program" inversion 2>&1) || status=$?
  if [ "$status" -eq 0 ] || ! grep -q "WARNING: ThreadSanitizer: lock-order-inversion" <<<"$out"; then
    printf '%s\n' "$out"
    echo "ThreadSanitizer did not report two QMutexes taken in opposite orders (exit $status)"
    return 1
  fi
  status=0
  out=$(TSAN_OPTIONS="$TSAN_OPTIONS:log_path=stderr" "$program" clean 2>&1) || status=$?
  if [ "$status" -ne 0 ] || grep -q "ThreadSanitizer" <<<"$out"; then
    printf '%s\n' "$out"
    echo "ThreadSanitizer reported QMutexes used in order (exit $status)"
    return 1
  fi
  echo "ThreadSanitizer sees QMutexes: an inversion is reported, locks used in order are not"
}

threads() {
  local build="$here/build-tsan"
  local reports="$build/tsan-reports"
  local -x K48_TEST_TIME_SCALE
  K48_TEST_TIME_SCALE=$(scale_times "$tsan_time_scale")
  echo "K48_TEST_TIME_SCALE=$K48_TEST_TIME_SCALE"
  configure build-tsan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" "-DCMAKE_C_FLAGS_DEBUG=-g -O1" \
    -DK48_TSAN=ON -DK48_TESTS=ON
  step build cmake --build "$build" -j "$jobs" --target zuvK48N tsan_qmutex_check test_core test_cloud \
    test_protocol test_e2e test_soak
  rm -rf "$reports"
  mkdir -p "$reports"
  # Reports go to files, so that one from a program the e2e tests started is
  # seen as well; the programs still exit with 66 after one.
  local -x TSAN_OPTIONS="suppressions=$here/scripts/tsan.supp:log_path=$reports/report:second_deadlock_stack=1"
  # Without it a clean run below would prove nothing.
  step qmutex qmutex_check "$build/tsan_qmutex_check" || return 1
  local units status=0
  if [ $# -gt 0 ]; then
    ctest_in "$build" -L '^(core|cloud|protocol|e2e)$' "$@" || status=1
  else
    mapfile -t units < <(suites_of "$build/tests/test_e2e")
    [ ${#units[@]} -gt 0 ] || { echo "test_e2e listed no suites"; return 1; }
    units=("${tsan_programs[@]/#/$build/tests/}" "${units[@]}")
    step programs run_units "$build/test-logs" "${units[@]}" || status=1
  fi
  # The soak and the load run each drive one program as hard as they can:
  # one at a time, after the rest.
  if [ "$status" -eq 0 ]; then
    step soak ctest_in "$build" -j 1 -L '^soak$' "$@" || status=1
  fi
  if compgen -G "$reports/report*" >/dev/null; then
    cat "$reports"/report*
    echo "ThreadSanitizer: $(ls "$reports" | wc -l) report file(s) in $reports"
    return 1
  fi
  return "$status"
}

benchmarks() {
  configure build-bench -DCMAKE_BUILD_TYPE=Release -DK48_TESTS=ON
  # Every target, the test programs too: the optimised build of the tests is
  # where the compiler inlines deepest and warns of what it then sees, and
  # the other stages build them unoptimised only.
  step build cmake --build "$here/build-bench" -j "$jobs"
  # A benchmark measures time, which another program on the machine can take:
  # one over its limit runs again, up to three times in all; a slower program
  # fails every run.
  step benchmarks ctest_in "$here/build-bench" -j 1 -L bench --repeat until-pass:3 "$@"
}

# The board's processor (32-bit ARM, hard float): the board program built
# for it, and the host build's unit test programs and program built for it
# and run under the user-mode emulator.
board() {
  local toolchain="-DCMAKE_TOOLCHAIN_FILE=$here/cmake/armhf.toolchain.cmake"
  step setup "$here/scripts/setup.sh" --armhf
  configure build-armhf-board "$toolchain" -DCMAKE_BUILD_TYPE=Release -DK48_BOARD=ON
  step board cmake --build "$here/build-armhf-board" -j "$jobs"
  step board-arm is_32_bit_arm "$here/build-armhf-board/zuvK48N" || return 1
  # The test programs' compile is most of the stage: at -O1 it takes a third
  # less compiler time than at -O3, and the tests under the emulator hardly
  # run longer; one unity source per test program saves another quarter.
  # The board program above is built as it ships (-O3).
  local build="$here/build-armhf"
  configure build-armhf "$toolchain" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG" -DK48_UNITY_BATCH=0 -DK48_TESTS=ON
  step build cmake --build "$build" -j "$jobs" --target zuvK48N "${unit_programs[@]}"
  local -x K48_TEST_TIME_SCALE
  K48_TEST_TIME_SCALE=$(scale_times "$emulator_time_scale")
  echo "K48_TEST_TIME_SCALE=$K48_TEST_TIME_SCALE"
  local status=0
  if [ $# -gt 0 ]; then
    ctest_in "$build" -L "^($(IFS='|'; echo "${unit_programs[*]#test_}"))\$" "$@" || status=1
  else
    local -a unit_runner=(qemu-arm)
    step programs run_units "$build/test-logs" "${unit_programs[@]/#/$build/tests/}" || status=1
  fi
  step answers answers_read "$build/zuvK48N" || status=1
  return "$status"
}

# True when the program is a 32-bit ARM executable with the hard-float ABI.
is_32_bit_arm() {
  local header
  header=$(readelf -h "$1") || return 1
  if grep -q 'Class: *ELF32' <<<"$header" && grep -q 'Machine: *ARM' <<<"$header" &&
    grep -q 'hard-float' <<<"$header"; then
    echo "$(basename "$1"): 32-bit ARM, hard float"
    return 0
  fi
  printf '%s\n' "$header"
  echo "$1 is not a 32-bit ARM hard-float program"
  return 1
}

# Starts the 32-bit host program under the emulator on a fresh root and asks
# it for a read on its TCP port (5005 plus an offset of its own), within a
# limit scaled like the tests' waits; the program is ended after the answer
# (and by its own time limit, should it not end then).
answers_read() {
  local program=$1 root status=0 limit
  root=$(mktemp -d)
  limit=$(scale_times 60)
  local offset=$((700 + $$ % 200))
  K48_ROOT="$root" K48_PORT_OFFSET=$offset timeout -k 10 "$((${limit%.*} + 30))" qemu-arm "$program" \
    -platform offscreen >"$root.log" 2>&1 &
  local pid=$!
  python3 "$here/scripts/read_check.py" $((5005 + offset)) "$limit" || status=1
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$root.log"
  fi
  rm -rf "$root" "$root.log"
  return "$status"
}

# ctest in a build folder, `jobs` tests at a time unless the arguments say.
ctest_in() {
  local dir=$1; shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

# CPU seconds (user and system) of the finished child processes so far.
cpu_seconds() {
  local f
  read -r -a f </proc/$$/stat
  echo $(((f[15] + f[16]) / $(getconf CLK_TCK)))
}

# One step of a stage, timed like the stages.
step() {
  local name=$1; shift
  local start=$SECONDS cpu status=0
  cpu=$(cpu_seconds)
  "$@" || status=$?
  echo "--- $name: $((SECONDS - start)) s, $(($(cpu_seconds) - cpu)) s of CPU"
  return "$status"
}

stage() {
  local name=$1; shift
  local start=$SECONDS cpu
  cpu=$(cpu_seconds)
  echo "=== stage $name"
  "$@"
  echo "=== stage $name: $((SECONDS - start)) s, $(($(cpu_seconds) - cpu)) s of CPU"
}

echo "=== test order seed $seed (K48_TEST_SEED=$seed repeats it)"
for name in $stages; do
  case $name in
    layers) stage layers layers ;;
    test) stage test sanitized "$@" ;;
    e2e) stage e2e end_to_end ;;
    tsan) stage tsan threads "$@" ;;
    bench) stage bench benchmarks "$@" ;;
    board) stage board board "$@" ;;
    *) echo "unknown stage $name (K48_STAGES: layers test e2e tsan bench board)"; exit 2 ;;
  esac
done
