#!/usr/bin/env bash
# Lays out the licences folder that ships with the program: the program's own licence, and for
# Qt, the MinGW-w64 runtime and (when given) the bundled FFmpeg a notice of what exactly ships and
# where its source is, with the licence texts. The notices are written here
# (tools/windows/licenses/); every licence text comes from files Debian installs with the
# packages the build used (/usr/share/common-licenses, /usr/share/doc/<package>/copyright) or,
# for FFmpeg, from its sources (copied by build-ffmpeg.sh). Text files get Windows line ends.
#
# usage: licenses.sh <target folder> [<FFmpeg build folder>]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

target=$1
ffmpeg_dir=${2:-}
notes=$here/licenses

ensure_packages base-files qt6-base-dev qt6-translations-l10n mingw-w64-x86-64-dev \
    gcc-mingw-w64-x86-64-posix-runtime

die() { winlog "licences: $*"; exit 1; }
need() { [ -s "$1" ] || die "missing $1"; }

version=$(sed -n 's/^project(orvimet-screen-recorder VERSION \([0-9.]*\).*/\1/p' \
    "$ORVIMET_REPO_ROOT/CMakeLists.txt")
qt_debian_version=$(sed -n 's/^qt6-base \([^ ]*\) .*/\1/p' "$ORVIMET_QT_STAMP" 2>/dev/null)
[ -n "$qt_debian_version" ] || die "no Qt version in $ORVIMET_QT_STAMP (build-qt.sh writes it)"
qt_version=${qt_debian_version%%+*}
package_version() { dpkg-query -W -f='${Version}' "$1"; }
gcc_runtime_version=$(package_version gcc-mingw-w64-x86-64-posix-runtime)
mingw_version=$(package_version mingw-w64-x86-64-dev)
gcc_version=${gcc_runtime_version%%-*}

# The paragraph of a Debian copyright file that gives the text of licence $2 (the stanza whose
# "License:" line is followed by indented text), unfolded: " ." lines become empty lines.
debian_licence() {
    awk -v name="License: $2" '
        !done && $0 == name { getline next_line; if (next_line ~ /^ /) { on = 1; print next_line; next } }
        on && /^[^ ]/ { exit }
        on && /^$/ { exit }
        on { print }
    ' "$1" | sed 's/^ //; s/^\.$//'
}
# The copyright holders of the stanza for the files $2 in a Debian copyright file (its
# "Copyright:" field, continuation lines included).
debian_copyright_of() {
    awk -v files="Files: $2" '
        $0 == files { stanza = 1; next }
        stanza && /^Copyright:/ { on = 1; sub(/^Copyright: */, ""); print; next }
        on && /^[ \t]/ { sub(/^[ \t]+/, "                "); print; next }
        on || (stanza && /^$/) { exit }
    ' "$1"
}

# Fills @NAME@ placeholders from the environment of this function's caller.
fill() {
    local text
    text=$(cat "$1")
    local name
    for name in VERSION QT_VERSION QT_DEBIAN_VERSION QT_TRANSLATIONS_VERSION GCC_VERSION \
                GCC_RUNTIME_VERSION MINGW_VERSION FFMPEG_VERSION; do
        text=${text//@$name@/${!name:-}}
    done
    text=${text//@QT_SOURCES@/$QT_SOURCES}
    text=${text//@FFMPEG_README@/$FFMPEG_README}
    printf '%s\n' "$text"
}

VERSION=$version QT_VERSION=$qt_version QT_DEBIAN_VERSION=$qt_debian_version
QT_TRANSLATIONS_VERSION=$(package_version qt6-translations-l10n)
GCC_VERSION=$gcc_version GCC_RUNTIME_VERSION=$gcc_runtime_version MINGW_VERSION=$mingw_version
FFMPEG_VERSION= FFMPEG_README=

# Qt's source archives with their sizes and SHA-256 sums, as apt knows them (deb-src entries,
# which build-qt.sh adds); otherwise their names.
qt_uris=$(apt-get source --print-uris "qt6-base=$qt_debian_version" 2>/dev/null | grep "^'" || true)
if [ -n "$qt_uris" ]; then
    QT_SOURCES=$(awk '{ gsub(/\x27/, "", $1); gsub(/%2b/, "+", $1); print "        " $1 "\n            " $3 " bytes, " $4 }' <<<"$qt_uris")
else
    QT_SOURCES="        https://deb.debian.org/debian/pool/main/q/qt6-base/ (qt6-base_${qt_debian_version%-*}.orig.tar.xz, qt6-base_$qt_debian_version.debian.tar.xz, qt6-base_$qt_debian_version.dsc)"
fi

if [ -n "$ffmpeg_dir" ]; then
    [ -s "$ffmpeg_dir/SOURCES.txt" ] && [ -d "$ffmpeg_dir/licenses" ] ||
        die "the FFmpeg build in $ffmpeg_dir lacks SOURCES.txt or licenses/"
    FFMPEG_VERSION=$(sed -n 's/^ffmpeg \([^ ]*\) .*/\1/p' "$ffmpeg_dir/.orvimet-ffmpeg-complete" 2>/dev/null)
    [ -n "$FFMPEG_VERSION" ] || die "no FFmpeg version in $ffmpeg_dir/.orvimet-ffmpeg-complete"
    FFMPEG_README=$(cat "$notes/ffmpeg-README.txt")
fi

common=/usr/share/common-licenses
gcc_copyright=/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
mingw_copyright=/usr/share/doc/mingw-w64-x86-64-dev/copyright
qt_copyright=/usr/share/doc/libqt6core6/copyright
qt_translations_copyright=/usr/share/doc/qt6-translations-l10n/copyright
for f in "$common/GPL-2" "$common/GPL-3" "$common/LGPL-3" "$gcc_copyright" "$mingw_copyright" \
         "$qt_copyright" "$qt_translations_copyright" "$ORVIMET_REPO_ROOT/LICENSE"; do
    need "$f"
done

rm -rf "$target"
mkdir -p "$target"/{orvimet-screen-recorder,qt,mingw-w64-runtime}

fill "$notes/README.txt" >"$target/README.txt"
cp "$ORVIMET_REPO_ROOT/LICENSE" "$target/orvimet-screen-recorder/LICENSE.txt"

fill "$notes/qt-NOTICE.txt" >"$target/qt/NOTICE.txt"
cp "$common/LGPL-3" "$target/qt/LGPL-3.0.txt"
cp "$common/GPL-3" "$target/qt/GPL-3.0.txt"
cp "$qt_copyright" "$target/qt/COPYRIGHT-qt6-base.txt"
cp "$qt_translations_copyright" "$target/qt/COPYRIGHT-qt6-translations.txt"
cp "$here/build-qt.sh" "$target/qt/build-qt.sh"

fill "$notes/mingw-w64-runtime-NOTICE.txt" >"$target/mingw-w64-runtime/NOTICE.txt"
cp "$common/GPL-3" "$target/mingw-w64-runtime/GPL-3.0.txt"
# The exception as Debian's copyright file of the runtime quotes it: from its title to the end
# of its last section.
awk '/^GCC RUNTIME LIBRARY EXCEPTION$/ { on = 1 } on { print } on && /^presumption that third-party software is unaffected by the copyleft$/ { getline; print; exit }' \
    "$gcc_copyright" >"$target/mingw-w64-runtime/GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt"
grep -q '^2. No Weakening of GCC Copyleft.$' "$target/mingw-w64-runtime/GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt" &&
    grep -q 'requirements of the license of GCC.$' "$target/mingw-w64-runtime/GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt" ||
    die "the GCC Runtime Library Exception was not found whole in $gcc_copyright"
cp "$gcc_copyright" "$target/mingw-w64-runtime/COPYRIGHT-gcc-mingw-w64.txt"
cp "$mingw_copyright" "$target/mingw-w64-runtime/COPYRIGHT-mingw-w64.txt"
{
    echo "winpthreads, the POSIX threads library of the MinGW-w64 project (libwinpthread-1.dll),"
    echo "as Debian's copyright file of mingw-w64 $mingw_version records it."
    echo
    echo "Copyright (c) $(debian_copyright_of "$mingw_copyright" 'mingw-w64-libraries/winpthreads/*')"
    echo
    debian_licence "$mingw_copyright" expat
    echo
    echo "include/pthread.h and include/pthread_compat.h:"
    echo "Copyright (c) $(debian_copyright_of "$mingw_copyright" 'mingw-w64-libraries/winpthreads/include/pthread.h')"
    echo
    debian_licence "$mingw_copyright" BSD-3-clause-Lockless
    echo
    echo "src/libgcc/dll_math.c:"
    echo "Copyright (c) $(debian_copyright_of "$mingw_copyright" 'mingw-w64-libraries/winpthreads/src/libgcc/dll_math.c')"
    echo
    debian_licence "$mingw_copyright" BSD-3-clause
    echo
    echo "src/clock.c and src/nanosleep.c:"
    debian_licence "$mingw_copyright" public-domain
} >"$target/mingw-w64-runtime/winpthreads-LICENSE.txt"
for phrase in 'Permission is hereby granted, free of charge' 'Lockless Inc.' \
              'Regents of the University of California' 'placed in the Public'; do
    grep -q "$phrase" "$target/mingw-w64-runtime/winpthreads-LICENSE.txt" ||
        die "winpthreads' licence lacks \"$phrase\" (read from $mingw_copyright)"
done

if [ -n "$ffmpeg_dir" ]; then
    mkdir -p "$target/ffmpeg"
    fill "$notes/ffmpeg-NOTICE.txt" >"$target/ffmpeg/NOTICE.txt"
    cp "$common/GPL-2" "$target/ffmpeg/GPL-2.0.txt"
    cp "$ffmpeg_dir/SOURCES.txt" "$target/ffmpeg/SOURCES.txt"
    cp -r "$ffmpeg_dir/licenses/." "$target/ffmpeg/"
    [ -f "$here/build-ffmpeg.sh" ] || die "no $here/build-ffmpeg.sh to ship with FFmpeg"
    cp "$here/build-ffmpeg.sh" "$target/ffmpeg/build-ffmpeg.sh"
fi

# Windows line ends for every text; the scripts stay as they are.
find "$target" -type f ! -name '*.sh' -print0 | while IFS= read -r -d '' f; do
    sed -i 's/\r$//; s/$/\r/' "$f"
done
winlog "licences laid out in $target"
