#!/usr/bin/env bash
# Builds a fuzz target with clang/libFuzzer and runs it briefly.
# run_short.sh <source dir> <build dir> [seconds] [target] [seed folder] [fuzzer options...]
# (target protocol_fuzz with tests/fuzz/seeds by default). Failing inputs are
# left in <build dir>/artifacts-<target>. Exit 77 (skipped) when clang++ or
# libFuzzer is not there.
# run_short.sh --build <source dir> <build dir> builds every fuzz target at
# once and runs none; with K48_FUZZ_BUILT=1 a run takes the target as built
# (the short runs in ctest, after that build, so that they can run side by
# side: two builds in one folder at once would spoil it).
set -euo pipefail
build_only=0
if [ "${1:-}" = "--build" ]; then
    build_only=1
    shift
fi
src=$1
build=$2
seconds=${3:-20}
target=${4:-protocol_fuzz}
seeds=${5:-$src/tests/fuzz/seeds}
if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ not found: fuzz run skipped"
    exit 77
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long){return 0;}' |
    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1; then
    echo "libFuzzer not available: fuzz run skipped"
    exit 77
fi
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
# Configured once: the build itself configures again when a CMakeLists.txt changed.
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$src/tests/fuzz" -B "$build" "${gen[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if [ "$build_only" -eq 1 ]; then
    exec cmake --build "$build" --target fuzz_targets -j "$(nproc)"
fi
if [ "${K48_FUZZ_BUILT:-0}" != 1 ]; then
    cmake --build "$build" --target "$target" -j "$(nproc)"
fi
mkdir -p "$build/corpus-$target"
artifacts="$build/artifacts-$target"
rm -rf "$artifacts"
mkdir -p "$artifacts"
export QT_QPA_PLATFORM=offscreen
# libFuzzer's own exit code for a failed input (77) is the tests' "skipped":
# a failure must fail.
status=0
"$build/$target" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=1 -error_exitcode=1 \
    -artifact_prefix="$artifacts/" "${@:6}" "$build/corpus-$target" "$seeds" || status=$?
[ "$status" -eq 0 ] && exit 0
# An input over the time limit (-timeout) on a loaded machine is run again
# alone: it fails the test only when it is still over the limit (a hang);
# crashes and sanitizer reports fail it at once.
shopt -s nullglob
timeouts=("$artifacts"/timeout-*)
others=("$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/oom-*)
if [ "${#timeouts[@]}" -eq 0 ] || [ "${#others[@]}" -ne 0 ]; then
    exit "$status"
fi
for input in "${timeouts[@]}"; do
    echo "time-out under load, run again alone: $input"
    "$build/$target" -error_exitcode=1 "${@:6}" "$input"
done
