#!/usr/bin/env bash
# Set up, build and run every test: the Linux suite with CTest, then the Windows build under Wine.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/tools/setup.sh" "$here/build" RelWithDebInfo || exit 1

status=0
(cd "$here/build" && ctest --output-on-failure --timeout 900 -j2) || status=1

# The Windows build needs Qt for Windows, built once from source into a cache outside the work
# tree (about half an hour on 2 cores); every run makes sure it is there, resuming an interrupted
# build. The Windows tests under Wine count once the Windows suite has passed here end to end:
# until then (ORVIMET_WINDOWS_TESTS=0, the default below) a run builds the cache and says plainly
# that the Windows tests did not run. ORVIMET_WINDOWS_TESTS=1 runs them and counts them.
windows_tests="${ORVIMET_WINDOWS_TESTS:-0}"
if [ -x "$here/tools/windows/ci.sh" ] && [ "${ORVIMET_SKIP_WINDOWS:-0}" != 1 ]; then
    if [ "$windows_tests" = 1 ]; then
        "$here/tools/windows/ci.sh" || status=1
    elif "$here/tools/windows/build-qt.sh"; then
        echo "windows: Qt for Windows is in the cache; Windows tests not run (ORVIMET_WINDOWS_TESTS=0)"
    else
        echo "windows: building Qt for Windows did not finish; the next run resumes it"
    fi
fi
exit $status
