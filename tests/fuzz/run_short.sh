#!/usr/bin/env bash
# Builds a fuzz target with clang/libFuzzer and runs it briefly.
# run_short.sh <source dir> <build dir> [seconds] [target] [seed folder] [fuzzer options...]
# (target protocol_fuzz with tests/fuzz/seeds by default). Exit 77 (skipped)
# when clang++ or libFuzzer is not there.
set -euo pipefail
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
cmake --build "$build" --target "$target" -j "$(nproc)"
mkdir -p "$build/corpus-$target"
export QT_QPA_PLATFORM=offscreen
"$build/$target" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=1 "${@:6}" \
    "$build/corpus-$target" "$seeds"
