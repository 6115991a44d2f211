#!/usr/bin/env bash
# Makes what a Windows user downloads, from the Windows build, into dist/:
#   OrvimetScreenRecorder-<version>-win64.zip   the program's folder, runnable where unpacked
#   OrvimetScreenRecorder-<version>-setup.exe   the setup program (NSIS, per user, no admin)
# Both hold a freshly deployed folder (deploy.sh), so nothing a test run put into
# build-win/deploy/ (such as an ffmpeg.exe) is shipped. FFmpeg is not bundled.
#
# usage: package.sh [build-dir]        (default build-win/ of the repository)
# Environment: ORVIMET_DIST_DIR (default dist/ of the repository).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

build_dir=$(cd "${1:-${ORVIMET_WIN_BUILD_DIR:-$ORVIMET_REPO_ROOT/build-win}}" && pwd)
dist=${ORVIMET_DIST_DIR:-$ORVIMET_REPO_ROOT/dist}
version=$(sed -n 's/^project(orvimet-screen-recorder VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' \
    "$ORVIMET_REPO_ROOT/CMakeLists.txt")
[ -n "$version" ] || { winlog "no project version in CMakeLists.txt"; exit 1; }
name=OrvimetScreenRecorder-$version
exe=$build_dir/orvimet-screen-recorder.exe
icon=$build_dir/orvimet-screen-recorder.ico
[ -f "$exe" ] && [ -f "$icon" ] || { winlog "build the program first: $exe or $icon missing"; exit 1; }

ensure_packages nsis
started=$(date +%s)

# The folder both deliverables hold, laid out afresh.
stage_root=$build_dir/package
stage=$stage_root/$name
rm -rf "$stage_root"
mkdir -p "$stage_root" "$dist"
"$here/deploy.sh" "$exe" "$stage"
mapfile -t files < <(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)

zip=$dist/$name-win64.zip
rm -f "$zip"
(cd "$stage_root" && cmake -E tar cf "$zip" --format=zip "$name")

# The setup installs and removes exactly these files, nothing else in the folder.
files_nsh=$stage_root/files.nsh
unfiles_nsh=$stage_root/unfiles.nsh
winrel() { printf '%s' "${1//\//\\}"; }
{
    last_dir=
    for f in "${files[@]}"; do
        dir=$(dirname "$f")
        if [ "$dir" != "$last_dir" ]; then
            if [ "$dir" = . ]; then
                echo 'SetOutPath "$INSTDIR"'
            else
                echo "SetOutPath \"\$INSTDIR\\$(winrel "$dir")\""
            fi
            last_dir=$dir
        fi
        echo "File \"$stage/$f\""
    done
} >"$files_nsh"
{
    for f in "${files[@]}"; do
        echo "Delete \"\$INSTDIR\\$(winrel "$f")\""
    done
    # Deepest folders first; RMDir leaves a folder that still holds anything.
    for f in "${files[@]}"; do dirname "$f"; done | grep -vx '\.' | LC_ALL=C sort -ru |
        while IFS= read -r d; do echo "RMDir \"\$INSTDIR\\$(winrel "$d")\""; done
} >"$unfiles_nsh"

installed_kb=$(du -sk --apparent-size "$stage" | cut -f1)
setup=$dist/$name-setup.exe
rm -f "$setup"
(cd "$here/installer" && makensis -V2 -INPUTCHARSET UTF8 \
    "-DVERSION=$version" "-DVERSION_QUAD=$version.0" \
    "-DAPP_ICON=$icon" "-DOUT_FILE=$setup" \
    "-DFILES_NSH=$files_nsh" "-DUNFILES_NSH=$unfiles_nsh" \
    "-DINSTALLED_KB=$installed_kb" \
    orvimet-screen-recorder.nsi) >&2

size() { du -k --apparent-size "$1" | awk '{ printf "%.1f MB", $1 / 1024 }'; }
winlog "packaged in $(($(date +%s) - started)) s: $(basename "$zip") ($(size "$zip")), $(basename "$setup") ($(size "$setup"))"
