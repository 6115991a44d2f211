#!/usr/bin/env bash
# The Windows part of CI: makes sure Qt for Windows, FFmpeg 7 for Windows and
# Wine 10 in its Debian 13 tree (wine-root.sh) are in the cache (building them
# when missing: half an hour for Qt on 2 cores, minutes for the others),
# cross-compiles the program and its tests with warnings as errors in the
# project's own code, packages the downloads and runs everything under Wine. The last line reads "windows: N passed, M failed"; the exit status is
# non-zero on any failure.
#
# Much of the testing waits (on Wine, on FFmpeg, on windows), so it runs in
# two streams, each with a Wine prefix and an X display of its own:
#   - here: the test executables and the region part, which need only the
#     build;
#   - beside it: FFmpeg 7 (built when missing), the downloads (package.sh) and
#     their setup tests, then the end-to-end checks of the program from the
#     ZIP, FFmpeg's life, FFmpeg 7, sound from real devices recorded with
#     FFmpeg 7, and two monitors (on an X server of their own). Its output
#     follows when both are done.
#
# usage: ci.sh [prepare]   "prepare" stops after the build (tools/test.sh runs
#                          it while the Linux tests run)
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

started=$(date +%s)
# Debian 13 with Wine 10 downloads and unpacks while Qt compiles.
"$here/wine-root.sh" make &
wine_root=$!
if ! "$here/build-qt.sh"; then
    echo "windows: 0 passed, 1 failed (Qt for Windows could not be built)"
    exit 1
fi
if ! wait $wine_root; then
    echo "windows: 0 passed, 1 failed (Wine 10 in its Debian 13 tree could not be set up)"
    exit 1
fi
if ! "$here/setup-runtime.sh"; then
    echo "windows: 0 passed, 1 failed (Wine or the Windows FFmpeg could not be set up)"
    exit 1
fi
build_started=$(date +%s)
if ! "$here/build.sh"; then
    echo "windows: 0 passed, 1 failed (the Windows build failed)"
    exit 1
fi
echo "windows timing: cache $((build_started - started)) s, build $(($(date +%s) - build_started)) s"
[ "${1:-}" = prepare ] && exit 0

build_dir=${ORVIMET_WIN_BUILD_DIR:-$ORVIMET_REPO_ROOT/build-win}
rm -rf "$build_dir/test-logs"
mkdir -p "$build_dir/test-logs"
export ORVIMET_WIN_RUNTIME_READY=1

# The second stream. Its closing lines are read back below.
second_log=$build_dir/test-logs/second-stream.log
(
    if ! "$here/build-ffmpeg.sh"; then
        echo "windows installer: 0 passed, 1 failed (FFmpeg 7 for Windows could not be built)"
        installer_status=1
    else
        # What users download (dist/: ZIP and setup), tested under Wine with its own closing line.
        "$here/package.sh" "$build_dir" && "$here/test-installer.sh" "$build_dir"
        installer_status=$?
    fi
    # The end-to-end check runs the program from the ZIP as the setup test unpacked it.
    zip_dir=
    [ $installer_status -eq 0 ] &&
        zip_dir=$(find "$build_dir/zip-test" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n1)
    ORVIMET_WINEPREFIX=$ORVIMET_WINEPREFIX-2 ORVIMET_WIN_PART=late ORVIMET_WIN_APP_DIR=$zip_dir \
        "$here/run-tests.sh" "$build_dir"
    tests_status=$?
    [ $installer_status -eq 0 ] && [ $tests_status -eq 0 ]
) >"$second_log" 2>&1 &
second=$!

first_log=$build_dir/test-logs/first-stream.log
ORVIMET_WIN_PART=early "$here/run-tests.sh" "$build_dir" | tee "$first_log"
first_status=${PIPESTATUS[0]}
wait $second
second_status=$?

echo "--- the second stream: FFmpeg 7, the downloads and their setup, the end-to-end checks, sound, two monitors"
cat "$second_log"

# One closing line for both streams: the sum of the parts' own (the setup tests', the early and
# the late part's).
read -r passed failed < <(cat "$first_log" "$second_log" |
    sed -n 's/^windows[a-z ()]*: \([0-9]*\) passed, \([0-9]*\) failed.*/\1 \2/p' |
    awk '{ p += $1; f += $2 } END { print p + 0, f + 0 }')
echo "windows timing: all $(($(date +%s) - started)) s"
if [ $first_status -ne 0 ] || [ $second_status -ne 0 ]; then
    [ "$failed" -gt 0 ] || failed=1 # a stream that failed without a count still fails
    echo "windows: $passed passed, $failed failed"
    exit 1
fi
echo "windows: $passed passed, $failed failed"
