#!/usr/bin/env bash
# Cross-compiles the program and its test executables for 64-bit Windows into
# build-win/ (or $ORVIMET_WIN_BUILD_DIR), warnings as errors in the project's
# own code, and lays out a runnable folder build-win/deploy/ with the DLLs and
# plugins the program needs beside it. Builds Qt for Windows first when the
# cache lacks it.
#
# Environment: ORVIMET_WIN_BUILD_DIR, ORVIMET_JOBS (default 2), and those of
# build-qt.sh.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

build_dir=${ORVIMET_WIN_BUILD_DIR:-$ORVIMET_REPO_ROOT/build-win}
jobs=${ORVIMET_JOBS:-2}

"$here/build-qt.sh"

winlog "configuring the Windows build in $build_dir"
"$ORVIMET_QT_MINGW/bin/qt-cmake" -G Ninja -S "$ORVIMET_REPO_ROOT" -B "$build_dir" \
    -DCMAKE_BUILD_TYPE=Release \
    -DORVIMET_WERROR=ON \
    -DORVIMET_BUILD_TESTS=ON >&2

winlog "building for Windows with -j$jobs"
cmake --build "$build_dir" -j"$jobs" >&2

"$here/deploy.sh" "$build_dir/orvimet-screen-recorder.exe" "$build_dir/deploy"
winlog "Windows build ready: $build_dir/deploy/orvimet-screen-recorder.exe"
