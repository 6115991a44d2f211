#!/usr/bin/env bash
# The Windows part of CI: makes sure Qt for Windows and FFmpeg 7 for Windows
# are in the cache (building them when missing: about half an hour each on
# 2 cores), cross-compiles the program and its
# tests with warnings as errors in the project's own code, and runs them with
# the end-to-end checks under Wine. The last line reads
# "windows: N passed, M failed"; the exit status is non-zero on any failure.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

started=$(date +%s)
if ! "$here/build-qt.sh"; then
    echo "windows: 0 passed, 1 failed (Qt for Windows could not be built)"
    exit 1
fi
if ! "$here/build-ffmpeg.sh"; then
    echo "windows: 0 passed, 1 failed (FFmpeg 7 for Windows could not be built)"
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
build_dir=${ORVIMET_WIN_BUILD_DIR:-$ORVIMET_REPO_ROOT/build-win}
# What users download (dist/: ZIP and setup), tested under Wine with its own closing line; the
# end-to-end check then runs the program from the ZIP as unpacked there.
"$here/package.sh" "$build_dir" && "$here/test-installer.sh" "$build_dir"
installer_status=$?
zip_dir=
[ $installer_status -eq 0 ] &&
    zip_dir=$(find "$build_dir/zip-test" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n1)
# Its closing line is the closing line of the Windows part.
ORVIMET_WIN_APP_DIR=$zip_dir "$here/run-tests.sh" "$build_dir"
tests_status=$?
[ $installer_status -eq 0 ] && [ $tests_status -eq 0 ]
