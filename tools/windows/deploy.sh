#!/usr/bin/env bash
# Lays out a folder that runs on Windows as it is: the program, the Qt DLLs,
# the windows platform plugin and the vista style, the MinGW runtime and Qt's
# Slovak texts, stripped of their debugging sections. FFmpeg is not part of it
# (package.sh adds the one that ships, in ffmpeg\bin\).
#
# usage: deploy.sh <orvimet-screen-recorder.exe> <target folder>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

exe=$1
target=$2
[ -f "$exe" ] || { winlog "no program at $exe"; exit 1; }

mkdir -p "$target/platforms" "$target/styles"
cp -u "$exe" "$target/"
cp -u "$(dirname "$exe")/orvimet-ffmpeg-guard.exe" "$target/" # finishes a killed recorder's file
for dll in Qt6Core Qt6Gui Qt6Widgets; do
    cp -u "$ORVIMET_QT_MINGW/bin/$dll.dll" "$target/"
done
cp -u "$ORVIMET_QT_MINGW/plugins/platforms/qwindows.dll" "$target/platforms/"
cp -u "$ORVIMET_QT_MINGW/plugins/styles/qwindowsvistastyle.dll" "$target/styles/"
cp -u "$ORVIMET_MINGW_GCC_RUNTIME/libstdc++-6.dll" \
      "$ORVIMET_MINGW_GCC_RUNTIME/libgcc_s_seh-1.dll" \
      "$ORVIMET_MINGW_SYSROOT_LIB/libwinpthread-1.dll" "$target/"
# Qt's own dialog texts in Slovak: Debian's translation files serve every
# platform. qt.conf makes Qt look for them (and for plugins) beside the program.
qm=/usr/share/qt6/translations/qtbase_sk.qm
if [ -f "$qm" ]; then
    mkdir -p "$target/translations"
    cp -u "$qm" "$target/translations/"
fi
printf '[Paths]\r\nPrefix=.\r\nPlugins=.\r\nTranslations=translations\r\n' >"$target/qt.conf"

# --- Stripped: the DLLs come with their debugging sections (libstdc++-6.dll alone is 22 MB of
# which 20 are those), which nobody on Windows reads. Everything deployed here, never an
# ffmpeg.exe a test or user put beside it. Only what still has them, so a second run is quick.
# strip writes the time of day into a PE file's header unless SOURCE_DATE_EPOCH says otherwise:
# the file keeps its own, so the same input gives the same bytes.
for binary in "$target"/*.exe "$target"/*.dll "$target"/platforms/*.dll "$target"/styles/*.dll; do
    [ -f "$binary" ] || continue
    case "$(basename "$binary")" in ffmpeg*.exe) continue ;; esac
    headers=$(TZ=UTC0 "$ORVIMET_MINGW_TRIPLET-objdump" -h -p "$binary")
    grep -q ' \.debug_' <<<"$headers" || continue
    stamp=$(sed -n 's/^Time\/Date[[:space:]]\+\([A-Z].*\)$/\1/p' <<<"$headers" | head -n1)
    SOURCE_DATE_EPOCH=$(TZ=UTC0 date -d "$stamp" +%s) \
        "$ORVIMET_MINGW_TRIPLET-strip" --strip-unneeded "$binary"
done
# ---
winlog "deployed to $target ($(du -sh "$target" | cut -f1))"
