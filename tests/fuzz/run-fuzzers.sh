#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and fuzzes each for SECONDS (default 600),
# all at once. Seeds are copied into build-fuzz/corpus/<target>, so what the runs add stays out of
# the repository; crashes land in build-fuzz/crashes/<target>. Copy a crash worth keeping to
# tests/fuzz/regressions/<target>/ once its cause is fixed.
#
# Usage: tests/fuzz/run-fuzzers.sh [SECONDS] [TARGET...]
#   (targets: packet empty_literal conversions number_readers sql_shapes packet_edits)
set -euo pipefail

seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(packet empty_literal conversions number_readers sql_shapes packet_edits)

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build-fuzz

cxx=$(command -v clang++ || command -v clang++-14 || true)

if [ -z "$cxx" ]; then
    echo "clang is missing. Install it with: apt-get install clang libclang-rt-14-dev" >&2
    exit 1
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
    echo "clang cannot link libFuzzer. Install: apt-get install clang libclang-rt-14-dev" >&2
    exit 1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$cxx" -DKELVANE_FUZZ=ON >/dev/null
cmake --build "$build" --target "${targets[@]/%/_fuzz}"

for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target" "$build/crashes/$target" "$build/logs"
    cp -n "$here/corpus/$target"/* "$build/corpus/$target/"
done

echo "fuzzing ${targets[*]} for ${seconds}s each"
pids=()
for target in "${targets[@]}"; do
    # Each run is one process; -rss_limit_mb keeps a runaway allocation a finding, not a stall.
    "$build/bin/${target}_fuzz" "$build/corpus/$target" \
        -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$target/" \
        >"$build/logs/$target.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
    wait "${pids[$i]}" || status=1
done

printf '%-15s %12s %10s %8s %8s\n' target runs seconds corpus crashes
for target in "${targets[@]}"; do
    log=$build/logs/$target.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    corpus=$(find "$build/corpus/$target" -type f | wc -l)
    crashes=$(find "$build/crashes/$target" -type f | wc -l)
    printf '%-15s %12s %10s %8s %8s\n' "$target" "${runs:-?}" "${time:-?}" "$corpus" "$crashes"
done
echo "logs: $build/logs   crashes: $build/crashes"
exit $status
