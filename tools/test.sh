#!/usr/bin/env bash
# Set up, build and run every test: the Linux suite with CTest, then the Windows build under Wine.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/tools/setup.sh" "$here/build" RelWithDebInfo || exit 1

status=0
# The Windows build needs Qt for Windows, built once from source into a cache outside the work
# tree (about forty minutes on 2 cores, resumed when interrupted); then the program and its tests
# are cross-compiled with warnings as errors and run under Wine with the end-to-end checks. Its
# failures count like the Linux ones. ORVIMET_SKIP_WINDOWS=1 leaves the Windows part out.
# The Linux tests mostly wait, so the Windows caches and build are made meanwhile, at a lower
# priority than the tests; their output follows the Linux tests'.
windows=0
[ "${ORVIMET_SKIP_WINDOWS:-0}" = 1 ] || windows=1
if [ $windows = 1 ]; then
    nice -n 10 "$here/tools/windows/ci.sh" prepare >"$here/build/windows-prepare.log" 2>&1 &
    prepare=$!
fi

# The sources stay as clang-format leaves them.
"$here/tools/check-format.sh" || status=1

(cd "$here/build" && ctest --output-on-failure --timeout 900 -j2) 2>&1 | tee "$here/build/ctest.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

if [ $windows = 1 ]; then
    wait $prepare
    prepared=$?
    echo "--- the Windows caches and build, made beside the Linux tests"
    cat "$here/build/windows-prepare.log"
    if [ $prepared -eq 0 ]; then
        "$here/tools/windows/ci.sh" || status=1
    else
        status=1
    fi
else
    echo "windows: skipped (ORVIMET_SKIP_WINDOWS=1)"
fi
# The Linux suite's summary once more, after the long Windows output.
grep -E '^[0-9]+% tests passed' "$here/build/ctest.log" || true
exit $status
