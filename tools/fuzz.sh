#!/usr/bin/env bash
# Runs every fuzz target for longer than the test suite does:
#   tools/fuzz.sh [seconds per target, default 600] [target ...]
# Targets: RestoreState ProcessBlock DriveText AudioHeader. Builds the asan preset first. Each
# target keeps its corpus in build/asan/tests/fuzz/<target>/corpus (seeded from
# tests/fuzz/corpus/<target>) and writes any crashing input to .../artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(RestoreState ProcessBlock DriveText AudioHeader)

cmake --preset asan >/dev/null
cmake --build --preset asan --target "${targets[@]/#/TorvaFuzz}"

status=0
report=()

for target in "${targets[@]}"; do
    work="build/asan/tests/fuzz/$target"
    mkdir -p "$work/corpus" "$work/artifacts"
    echo "=== fuzz.sh: $target for $seconds s ==="

    log="$work/last-run.log"
    if ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "build/asan/tests/fuzz/TorvaFuzz$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "tests/fuzz/corpus/$target" \
        >"$log" 2>&1; then
        outcome="no failure"
    else
        outcome="FAILED: see $log and $work/artifacts/"
        status=1
    fi

    runs=$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$log" | awk '{print $2}' | tail -1)
    corpus=$(find "$work/corpus" -type f | wc -l)
    report+=("$(printf '  %-13s %12s executions, corpus %5d inputs, %s' "$target" "${runs:-?}" "$corpus" "$outcome")")
    tail -3 "$log"
done

echo
echo "=== fuzz.sh summary ($seconds s per target) ==="
printf '%s\n' "${report[@]}"
exit $status
