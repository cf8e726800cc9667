#!/usr/bin/env bash
# The whole test suite, as CI runs it, one workflow preset after another:
#   dev   builds every format and the tests (RelWithDebInfo) and runs them,
#   asan  builds the same with AddressSanitizer, UndefinedBehaviorSanitizer and leak
#         checks (clang) and runs every test plus each fuzz target for a short while,
#   tsan  builds the processor library and the concurrency stress test with
#         ThreadSanitizer and runs the stress test,
#   arm64-dsp, windows-dsp
#         cross-compile the DSP core and its tests for arm64 and Windows x64 and run them
#         under qemu-user and Wine: the same output bits as on this machine,
#   wasm  cross-compiles the DSP core and its tests for WebAssembly and runs them under node,
#         builds the site (build/web) and tests it in headless Chromium against dev's torva-render,
#   windows  builds the Windows plug-ins and checks them under Wine; it needs an upstream
#         JUCE source (TORVA_JUCE_SOURCE, see docs/windows.md) and is left out without one.
# Give preset names to run only those (tools/test.sh dev). Exits non-zero if any failed.
set -uo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
    presets=(dev asan tsan arm64-dsp windows-dsp wasm)
    if [ -n "${TORVA_JUCE_SOURCE:-}" ]; then
        presets+=(windows)
    else
        echo "test.sh: no TORVA_JUCE_SOURCE, so the Windows plug-ins are not built or checked (docs/windows.md)"
    fi
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

summary=()
status=0
total_passed=0
total_failed=0
total_skipped=0
started=$(date +%s)

for preset in "${presets[@]}"; do
    echo "=== test.sh: workflow preset '$preset' ==="
    begin=$(date +%s)

    if cmake --workflow --preset "$preset" 2>&1 | tee "$logs/$preset.log"; then
        outcome="passed"
    else
        outcome="FAILED"
        status=1
    fi

    elapsed=$(($(date +%s) - begin))
    # CTest's closing line: "100% tests passed, 0 tests failed out of 42".
    counts=$(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$logs/$preset.log" | tail -1)

    if [ -n "$counts" ]; then
        failed=$(echo "$counts" | awk '{print $1}')
        ran=$(echo "$counts" | awk '{print $NF}')
        # CTest counts a skipped test as passed and lists it as "<n> - <name> (Skipped)".
        skipped=$(grep -Ec '^\s+[0-9]+ - .* \(Skipped\)$' "$logs/$preset.log")
        total_passed=$((total_passed + ran - failed - skipped))
        total_failed=$((total_failed + failed))
        total_skipped=$((total_skipped + skipped))
        detail="$((ran - failed - skipped)) of $ran tests passed"
        [ "$skipped" -eq 0 ] || detail="$detail, $skipped skipped"
    else
        detail="no tests ran (build or configure failed)"
        [ "$outcome" = "passed" ] || total_failed=$((total_failed + 1))
    fi

    summary+=("$(printf '  %-11s %-7s %4ds  %s' "$preset" "$outcome" "$elapsed" "$detail")")
done

echo
echo "=== test.sh summary ($(($(date +%s) - started)) s in all) ==="
printf '%s\n' "${summary[@]}"
echo "tests: $total_passed passed, $total_failed failed, $total_skipped skipped"
# The same total in CTest's words, for tools that read CTest's closing line.
total_run=$((total_passed + total_failed + total_skipped))
if [ "$total_run" -gt 0 ]; then
    echo "$(((total_passed + total_skipped) * 100 / total_run))% tests passed, $total_failed tests failed out of $total_run"
fi
exit $status
