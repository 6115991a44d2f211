#!/usr/bin/env bash
# Builds Qt 6 (qtbase: Core, Gui, Widgets, Test, the windows platform plugin
# and its vista style) for 64-bit Windows with Debian's MinGW-w64 compilers,
# from Debian's own qt6-base source of the same version as the host tools.
#
# The result goes to $ORVIMET_QT_MINGW (default
# /var/cache/orvimet/qt-6.4.2-mingw). A stamp file written after a successful
# install marks it complete; a complete install is reused as it is, anything
# else is thrown away and built again. Takes about half an hour on 2 cores.
#
# Environment: ORVIMET_WIN_CACHE, ORVIMET_QT_MINGW, ORVIMET_QT_JOBS (default 2).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
trap 'winlog "Qt build stopped: line $LINENO failed: $BASH_COMMAND"' ERR

jobs=${ORVIMET_QT_JOBS:-2}
if [ -f "$ORVIMET_QT_STAMP" ] && [ -x "$ORVIMET_QT_MINGW/bin/qt-cmake" ]; then
    winlog "Qt for Windows present: $ORVIMET_QT_MINGW"
    exit 0
fi

mkdir -p "$ORVIMET_WIN_CACHE"
# Two CI runs must not build into the same folder at once: the second waits.
exec 9>"$ORVIMET_WIN_CACHE/.build-qt.lock"
flock 9
if [ -f "$ORVIMET_QT_STAMP" ] && [ -x "$ORVIMET_QT_MINGW/bin/qt-cmake" ]; then
    winlog "Qt for Windows present (built meanwhile): $ORVIMET_QT_MINGW"
    exit 0
fi

started=$(date +%s)
ensure_packages g++-mingw-w64-x86-64 qt6-base-dev-tools qt6-base-dev cmake ninja-build dpkg-dev

# apt-get source needs a deb-src entry for the suites the binaries come from.
add_deb_src() {
    if apt-get source --print-uris qt6-base >/dev/null 2>&1; then
        return 0
    fi
    local d=/etc/apt/sources.list.d
    if [ -f $d/debian.sources ]; then
        sed -e 's/^Types:.*/Types: deb-src/' $d/debian.sources \
            | as_root tee $d/orvimet-deb-src.sources >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
        grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
            | as_root tee $d/orvimet-deb-src.list >/dev/null
    fi
    winlog "added deb-src entries, updating package lists"
    apt_update
    apt-get source --print-uris qt6-base >/dev/null 2>&1 \
        || { winlog "apt-get finds no qt6-base source even with deb-src entries"; return 1; }
}
add_deb_src

host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
case "$host_version" in
6.4.2*) ;;
*) winlog "warning: host Qt tools are $host_version, this recipe was made for 6.4.2" ;;
esac

# An interrupted build is picked up where it stopped: the unpacked source is
# marked once complete, and configuring an existing build tree again with the
# same options rebuilds nothing.
work=$ORVIMET_WIN_CACHE/qt-mingw-work
rm -rf "$ORVIMET_QT_MINGW"
mkdir -p "$ORVIMET_QT_MINGW"
# No work folder yet (a first build) is not an error.
src=
[ -d "$work" ] && src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
if [ -n "$src" ] && [ "$(cat "$work/.source-complete" 2>/dev/null)" = "$host_version" ]; then
    winlog "resuming the Qt build in $work"
else
    rm -rf "$work"
    mkdir -p "$work"
    cd "$work"
    winlog "fetching qt6-base=$host_version source"
    apt-get source -qq "qt6-base=$host_version" >&2
    src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
    [ -n "$src" ] || { winlog "no unpacked qt6-base source in $work"; exit 1; }
    echo "$host_version" >"$work/.source-complete"
fi

# The installed Qt's qt-cmake chain-loads the toolchain file it was built
# with, so that file must live as long as the install: keep a copy inside it.
cp "$ORVIMET_REPO_ROOT/cmake/mingw-w64-posix.cmake" "$ORVIMET_QT_MINGW/mingw-w64-posix.cmake"

# Left out beyond what the program does not use: tablet events (Debian's
# source drops the wintab.h they need), dynamic GL (with OpenGL off the
# windows plugin of 6.4.2 does not compile with it), and the Direct2D platform
# plugin and FreeType (the windows plugin's own font engines serve), which
# saves a seventh of the build. Without Direct2D, Qt 6.4.2's Gui leaves out the
# DirectWrite 3 font database that the windows plugin would still link to, so
# that goes too (the plugin's default font database serves).
winlog "configuring Qt for Windows"
cmake -G Ninja -S "$src" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$ORVIMET_QT_MINGW/mingw-w64-posix.cmake" \
    -DCMAKE_INSTALL_PREFIX="$ORVIMET_QT_MINGW" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_freetype=OFF \
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON \
    -DFEATURE_style_windowsvista=ON >&2
configured=$(date +%s)

winlog "building Qt for Windows with -j$jobs"
cmake --build "$work/build" -j"$jobs" >&2
built=$(date +%s)
cmake --install "$work/build" >&2

# The runtime of the compiler belongs with Qt's own DLLs: every program
# built against this Qt needs them beside it.
for dll in "$ORVIMET_MINGW_GCC_RUNTIME/libstdc++-6.dll" \
           "$ORVIMET_MINGW_GCC_RUNTIME/libgcc_s_seh-1.dll" \
           "$ORVIMET_MINGW_SYSROOT_LIB/libwinpthread-1.dll"; do
    [ -f "$dll" ] || { winlog "missing MinGW runtime $dll"; exit 1; }
done
for f in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Test.dll; do
    [ -f "$ORVIMET_QT_MINGW/bin/$f" ] || { winlog "install lacks bin/$f"; exit 1; }
done
[ -f "$ORVIMET_QT_MINGW/plugins/platforms/qwindows.dll" ] || { winlog "install lacks qwindows.dll"; exit 1; }
[ -f "$ORVIMET_QT_MINGW/plugins/styles/qwindowsvistastyle.dll" ] || { winlog "install lacks qwindowsvistastyle.dll"; exit 1; }

finished=$(date +%s)
{
    echo "qt6-base $host_version for $ORVIMET_MINGW_TRIPLET"
    echo "configure_seconds $((configured - started))"
    echo "build_seconds $((built - configured))"
    echo "total_seconds $((finished - started))"
} >"$ORVIMET_QT_STAMP"
cd /
rm -rf "$work"
winlog "Qt for Windows ready in $((finished - started)) s: $ORVIMET_QT_MINGW ($(du -sh "$ORVIMET_QT_MINGW" | cut -f1))"
