#!/usr/bin/env bash
# Makes what a Windows user downloads, from the Windows build, into dist/:
#   OrvimetScreenRecorder-<version>-win64.zip   the program's folder, runnable where unpacked
#   OrvimetScreenRecorder-<version>-setup.exe   the setup program (NSIS, per user, no admin)
# Both hold a freshly deployed folder (deploy.sh, stripped binaries), so nothing a test run put
# into build-win/deploy/ (such as an ffmpeg.exe) is shipped; the FFmpeg built by
# build-ffmpeg.sh in ffmpeg\bin\ (in the setup a component, on by default); and the licences of
# everything in it in licenses\ (licenses.sh).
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
welcome_bmp=$build_dir/orvimet-setup-welcome.bmp
header_bmp=$build_dir/orvimet-setup-header.bmp
for f in "$exe" "$icon" "$welcome_bmp" "$header_bmp"; do
    [ -f "$f" ] || { winlog "build the program first: $f is missing"; exit 1; }
done
ffmpeg_exe=$ORVIMET_FFMPEG_MINGW/bin/ffmpeg.exe
if [ ! -f "$ORVIMET_FFMPEG_STAMP" ] || [ ! -f "$ffmpeg_exe" ]; then
    winlog "no FFmpeg for Windows to ship: $ffmpeg_exe (with its stamp) is missing;" \
        "build it first with tools/windows/build-ffmpeg.sh (ci.sh does)"
    exit 1
fi
ffmpeg_version=$(sed -n 's/^ffmpeg \([^ ]*\) .*/\1/p' "$ORVIMET_FFMPEG_STAMP")
[ -n "$ffmpeg_version" ] || { winlog "no FFmpeg version in $ORVIMET_FFMPEG_STAMP"; exit 1; }

ensure_packages nsis
started=$(date +%s)

# The folder both deliverables hold, laid out afresh.
stage_root=$build_dir/package
stage=$stage_root/$name
rm -rf "$stage_root"
mkdir -p "$stage_root" "$dist"
"$here/deploy.sh" "$exe" "$stage"
# FFmpeg as built: it is stripped already, and left exactly as its build made it.
mkdir -p "$stage/ffmpeg/bin"
cp "$ffmpeg_exe" "$stage/ffmpeg/bin/ffmpeg.exe"
"$here/licenses.sh" "$stage/licenses" "$ORVIMET_FFMPEG_MINGW"
mapfile -t files < <(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)

zip=$dist/$name-win64.zip
rm -f "$zip"
(cd "$stage_root" && cmake -E tar cf "$zip" --format=zip "$name")

# The setup installs and removes exactly these files, nothing else in the folder. The bundled
# FFmpeg and its licences are a component of their own; its uninstall list leaves ffmpeg.exe
# out, which the setup removes only when it is the one it installed.
is_ffmpeg_part() { [[ $1 == ffmpeg/* || $1 == licenses/ffmpeg/* ]]; }
program_files=()
ffmpeg_files=()
for f in "${files[@]}"; do
    if is_ffmpeg_part "$f"; then ffmpeg_files+=("$f"); else program_files+=("$f"); fi
done
winrel() { printf '%s' "${1//\//\\}"; }
nsis_install_list() { # files...
    local f dir last_dir=
    for f; do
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
}
nsis_uninstall_list() { # files...
    local f d
    for f; do
        [ "$f" = ffmpeg/bin/ffmpeg.exe ] && continue
        echo "Delete \"\$INSTDIR\\$(winrel "$f")\""
    done
    # Deepest folders first; RMDir leaves a folder that still holds anything.
    for f; do
        d=$f
        while d=$(dirname "$d") && [ "$d" != . ]; do echo "$d"; done
    done | LC_ALL=C sort -ru | while IFS= read -r d; do echo "RMDir \"\$INSTDIR\\$(winrel "$d")\""; done
}
files_nsh=$stage_root/files.nsh
unfiles_nsh=$stage_root/unfiles.nsh
ffmpeg_files_nsh=$stage_root/ffmpeg-files.nsh
ffmpeg_unfiles_nsh=$stage_root/ffmpeg-unfiles.nsh
nsis_install_list "${program_files[@]}" >"$files_nsh"
nsis_uninstall_list "${program_files[@]}" >"$unfiles_nsh"
nsis_install_list "${ffmpeg_files[@]}" >"$ffmpeg_files_nsh"
nsis_uninstall_list "${ffmpeg_files[@]}" >"$ffmpeg_unfiles_nsh"

# The licence page: the program's licence (Slovak: a word first on which text holds), each
# paragraph one line, which the page wraps to its width.
license_en=$stage_root/license-en.txt
license_sk=$stage_root/license-sk.txt
paragraphs() { awk 'BEGIN { RS = ""; ORS = "\r\n\r\n" } { gsub(/\n/, " "); print }' "$@"; }
{ printf '\xef\xbb\xbf'; paragraphs "$ORVIMET_REPO_ROOT/LICENSE"; } >"$license_en"
{
    printf '\xef\xbb\xbf'
    paragraphs "$here/installer/lang/license-sk-preface.txt" "$ORVIMET_REPO_ROOT/LICENSE"
} >"$license_sk"

installed_kb=$(du -sk --apparent-size "$stage" | cut -f1)
setup=$dist/$name-setup.exe
rm -f "$setup"
(cd "$here/installer" && makensis -V2 -INPUTCHARSET UTF8 \
    "-DVERSION=$version" "-DVERSION_QUAD=$version.0" \
    "-DAPP_ICON=$icon" "-DOUT_FILE=$setup" \
    "-DFILES_NSH=$files_nsh" "-DUNFILES_NSH=$unfiles_nsh" \
    "-DFFMPEG_FILES_NSH=$ffmpeg_files_nsh" "-DFFMPEG_UNFILES_NSH=$ffmpeg_unfiles_nsh" \
    "-DFFMPEG_VERSION=$ffmpeg_version" "-DFFMPEG_SIZE=$(stat -c %s "$ffmpeg_exe")" \
    "-DWELCOME_BMP=$welcome_bmp" "-DHEADER_BMP=$header_bmp" \
    "-DLICENSE_EN=$license_en" "-DLICENSE_SK=$license_sk" \
    "-DINSTALLED_KB=$installed_kb" \
    orvimet-screen-recorder.nsi) >&2

size() { du -k --apparent-size "$1" | awk '{ printf "%.1f MB", $1 / 1024 }'; }
winlog "packaged in $(($(date +%s) - started)) s: $(basename "$zip") ($(size "$zip")), $(basename "$setup") ($(size "$setup")), installed $((installed_kb / 1024)) MB"
