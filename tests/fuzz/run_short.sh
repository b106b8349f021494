#!/usr/bin/env bash
# Builds the protocol fuzz target with clang/libFuzzer and runs it briefly.
# run_short.sh <source dir> <build dir> [seconds]. Exit 77 (skipped) when
# clang++ or libFuzzer is not there.
set -euo pipefail
src=$1
build=$2
seconds=${3:-20}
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
cmake -S "$src/tests/fuzz" -B "$build" "${gen[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target protocol_fuzz -j "$(nproc)"
mkdir -p "$build/corpus"
export QT_QPA_PLATFORM=offscreen
"$build/protocol_fuzz" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=1 \
    "$build/corpus" "$src/tests/fuzz/seeds"
