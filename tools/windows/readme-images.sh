#!/usr/bin/env bash
# Takes the README's pictures again, from the screenshots the Windows tests take under Wine:
#   docs/images/main-window.png    the program's first start after a setup, in English at 100 %,
#                                  with the sound devices of a laptop listed (the setup tour of
#                                  test-installer.sh, case_setup_pages)
#   docs/images/setup-welcome.png  the setup's welcome page, in English at 100 % (the same tour)
#   docs/images/region-frame.png   a region framed beside the window (tst_gui_win_shots, run by
#                                  e2e-region.sh at 100 %)
# It builds, packages and prepares Wine as the test command does (each step reuses what is
# there), runs those two tests only, and writes small PNGs. Look at them before committing.
#
# usage: tools/windows/readme-images.sh [build-dir]      (default build-win/ of the repository)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
build_dir=${1:-${ORVIMET_WIN_BUILD_DIR:-$ORVIMET_REPO_ROOT/build-win}}
images=$ORVIMET_REPO_ROOT/docs/images
ensure_packages imagemagick

"$here/build-qt.sh"
"$here/build-ffmpeg.sh"
"$here/setup-runtime.sh"
"$here/build.sh"
"$here/package.sh" "$build_dir"
ORVIMET_WIN_ONLY=case_setup_pages "$here/test-installer.sh" "$build_dir"
ORVIMET_WIN_RUNTIME_READY=1 ORVIMET_WIN_PART=early ORVIMET_WIN_ONLY='^region$' \
    "$here/run-tests.sh" "$build_dir"

tour=$build_dir/test-logs/installer/setup-shots-100/en
shots=$build_dir/test-logs/shots-100
# Colours cut down to a palette: the window's flat greys and few accents lose nothing visible.
small_png() { # in out [ImageMagick options…]
    local in=$1 out=$2
    shift 2
    convert "$in" "$@" -strip -colors 128 "PNG8:$out"
    echo "$(basename "$out"): $(identify -format '%wx%h' "$out"), $(($(stat -c %s "$out") / 1024)) KiB"
}
mkdir -p "$images"
# Without a window manager Wine draws no title bar; the band it leaves at the top is black and
# goes (-trim takes away the rows of the corner's colour).
small_png "$(ls "$tour"/*-first-start.png)" "$images/main-window.png" -trim +repage
small_png "$(ls "$tour"/*-welcome.png)" "$images/setup-welcome.png" -trim +repage
# The window at 40,70 and the region at 1000,200 (640 x 360) with its frame just outside.
small_png "$shots/region-en-100.png" "$images/region-frame.png" -crop 1640x640+20+50 +repage \
    -resize 60%
