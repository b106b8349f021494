#!/usr/bin/env bash
# The stress check: with a CPU-heavy job beside it (one busy loop per core),
# the test command twice in a row, then every test of the ThreadSanitizer
# stage five times in a row (ctest --repeat until-fail:5 on its labels); then
# the end-to-end program alone, as the test stage runs it (one suite per
# process, shuffled), beside three busy loops per core.
# Stops at the first failure. Arguments go to both runs of the test command.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

busy=()
stop_busy() {
  local pid
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  busy=()
}
trap stop_busy EXIT
# `$1` busy loops per core.
start_busy() {
  local _
  for _ in $(seq $(($1 * $(nproc)))); do
    (while :; do :; done) &
    busy+=("$!")
  done
}
start_busy 1

for run in 1 2; do
  echo "=== stress: test command, run $run of 2"
  "$here/scripts/test.sh" "$@"
done

echo "=== stress: ThreadSanitizer tests, five times each"
reports="$here/build-tsan/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
export QT_QPA_PLATFORM=offscreen
. "$here/scripts/time_scales.sh"
tsan_scale=$(scale_times "$tsan_time_scale")
export TSAN_OPTIONS="suppressions=$here/scripts/tsan.supp:log_path=$reports/report:second_deadlock_stack=1"
(cd "$here/build-tsan" && K48_TEST_TIME_SCALE=$tsan_scale ctest --output-on-failure -j "$(nproc)" --repeat until-fail:5 -L '^(core|cloud|protocol|e2e)$')
if compgen -G "$reports/report*" >/dev/null; then
  cat "$reports"/report*
  echo "ThreadSanitizer: $(ls "$reports" | wc -l) report file(s) in $reports"
  exit 1
fi

echo "=== stress: the end-to-end program beside three busy loops per core"
stop_busy
start_busy 3
K48_STAGES=e2e "$here/scripts/test.sh"
stop_busy
echo "=== stress: passed"
