#!/usr/bin/env bash
# Builds a static ffmpeg.exe (FFmpeg 7) for 64-bit Windows with Debian's
# MinGW-w64 compilers, from Debian's own source tarballs: FFmpeg, x264 (static,
# 8-bit, no command-line program), nv-codec-headers (the header-only NVENC
# loader) and oneVPL's dispatcher (Intel Quick Sync). Only what the recorder
# uses is configured in, plus what reads its recordings back in the tests.
#
# The result goes to $ORVIMET_FFMPEG_MINGW (default
# /var/cache/orvimet/ffmpeg-7-mingw): bin/ffmpeg.exe, SOURCES.txt (every
# source built in, with its version, checksum and origin, and the exact
# configure lines) and licenses/<package>/. A stamp file written after a
# successful build marks it complete; a complete build is reused as it is, an
# interrupted one is resumed where it stopped. Took 35 minutes on 2 cores shared with other
# builds.
#
# Environment: ORVIMET_WIN_CACHE, ORVIMET_FFMPEG_MINGW, ORVIMET_FFMPEG_JOBS (default 2).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
trap 'winlog "FFmpeg build stopped: line $LINENO failed: $BASH_COMMAND"' ERR

jobs=${ORVIMET_FFMPEG_JOBS:-2}

# The win32 thread model: FFmpeg and x264 bring their own Win32 threads and oneVPL's Windows
# dispatcher uses critical sections, so nothing needs the posix model's winpthreads, and the
# static ffmpeg.exe carries no pthread emulation (the posix model's static C++ runtime would
# pull it in for oneVPL's C++).
triplet=$ORVIMET_MINGW_TRIPLET
cc=$triplet-gcc-win32
cxx=$triplet-g++-win32

# What the recorder runs: the gdigrab and dshow inputs (recording, -list_devices), lavfi with
# ddagrab, hwdownload, format, crop and amix (recording) and the test sources of the encoder
# test (testsrc2) and of the stand-in's test tones (sine); the encoders libx264, aac, h264_nvenc
# and h264_qsv (h264_amf is left out: AMF's headers are in no Debian package); the mp4 and null
# muxers; the file and pipe protocols. What FFmpeg inserts on its own path: scale, aresample,
# aformat, null and anull, the bmp decoder of gdigrab's frames, the wrapped_avframe and pcm_s16le
# decoders of lavfi's and dshow's, and the wrapped_avframe encoder that the null muxer takes by
# default (the fast-capture probe's output). And what reads a recording back: the mov demuxer,
# the h264 and aac parsers and decoders.
ffmpeg_configure=(--arch=x86_64 --target-os=mingw32 --cross-prefix="$triplet-"
    --cc="$cc" --cxx="$cxx" --pkg-config=pkg-config --pkg-config-flags=--static
    --enable-static --disable-shared --disable-stripping
    "--extra-ldflags=-static -s -Wl,--no-insert-timestamp"
    --enable-gpl --disable-autodetect --enable-w32threads --disable-debug --disable-doc
    --disable-network --disable-postproc --disable-ffplay --disable-ffprobe --disable-everything
    --enable-d3d11va --enable-dxva2 --enable-ffnvcodec --enable-nvenc --enable-libvpl
    --enable-libx264
    --enable-indev=gdigrab,dshow,lavfi
    --enable-filter=ddagrab,hwdownload,format,crop,scale,amix,aresample,aformat,null,anull,testsrc2,sine
    --enable-encoder=libx264,aac,h264_nvenc,h264_qsv,wrapped_avframe,pcm_s16le
    --enable-decoder=bmp,wrapped_avframe,pcm_s16le,h264,aac
    --enable-parser=h264,aac
    --enable-muxer=mp4,null
    --enable-demuxer=mov
    --enable-protocol=file,pipe)
# Stripped by the linker, not by FFmpeg's strip step: strip writes the time of day into the
# executable's header, the linker with --no-insert-timestamp writes none, so the same sources give
# the same ffmpeg.exe byte for byte.

# The line as FFmpeg keeps it for "ffmpeg -buildconf" and "-version": each value quoted the way
# its configure quotes it (single quotes around any value with other characters than these).
ffmpeg_quote() {
    local v=${1//\'/\'\\\'\'}
    [[ $v == *[!A-Za-z0-9_/.+-]* ]] && v="'$v'"
    printf '%s' "$v"
}
configure_line=./configure
for option in "${ffmpeg_configure[@]}"; do
    value=${option#*=}
    configure_line+=" ${option%"$value"}$(ffmpeg_quote "$value")"
done
# A build counts only when it was made with this very configure line: a changed recipe builds anew.
ffmpeg_ready() {
    [ -f "$ORVIMET_FFMPEG_MINGW/bin/ffmpeg.exe" ] &&
        grep -qxF "configure $configure_line" "$ORVIMET_FFMPEG_STAMP" 2>/dev/null
}
if ffmpeg_ready; then
    winlog "FFmpeg 7 for Windows present: $ORVIMET_FFMPEG_MINGW"
    exit 0
fi

mkdir -p "$ORVIMET_WIN_CACHE"
# Two CI runs must not build into the same folder at once: the second waits.
exec 9>"$ORVIMET_WIN_CACHE/.build-ffmpeg.lock"
flock 9
if ffmpeg_ready; then
    winlog "FFmpeg 7 for Windows present (built meanwhile): $ORVIMET_FFMPEG_MINGW"
    exit 0
fi

started=$(date +%s)
ensure_packages gcc-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 \
    mingw-w64-x86-64-dev nasm pkgconf make cmake ninja-build curl ca-certificates xz-utils

archive=https://deb.debian.org/debian
# What is built in, pinned: Debian source package, the suite whose index names its current
# version, the upstream tarball and its SHA-256. The archive drops a file once no suite
# carries its version any more; then the suite's index names the file that replaced it.
pinned=(
    "ffmpeg trixie ffmpeg_7.1.5.orig.tar.xz de668509caf9e35e3cd162473441fdb29538c6d96ed080292b3cf9e6fc5d558f"
    "x264 trixie x264_0.164.3108+git31e19f9.orig.tar.gz 41606cb8e788a7f8c4514290646d4ba5c7bc68d9e1ccd1a73f446a90546913eb"
    "nv-codec-headers trixie nv-codec-headers_12.1.14.0.orig.tar.xz 0ca1a0c85b149646fa6ce4d600584507fdccf5a23d58e668d8701e89cee0c3fb"
    "onevpl bookworm onevpl_2023.1.1.orig.tar.xz c1cef32f8896e03fe16e502cd79ced9f1fffd1b6421c64a02ec5987fcf05b10b"
)

work=$ORVIMET_WIN_CACHE/ffmpeg-mingw-work
downloads=$work/downloads
deps=$work/deps # x264, the NVENC headers and oneVPL, installed for FFmpeg's configure
mkdir -p "$downloads" "$deps"

# URL of a file in the archive's pool: pool/main/<first letter>/<source package>/.
pool_url() { # package file
    local letter=${1:0:1}
    [[ $1 == lib* ]] && letter=${1:0:4}
    printf '%s/pool/main/%s/%s/%s' "$archive" "$letter" "$1" "$2"
}

# The upstream tarball that the suite's source index names for the package now: prints
# "url file sha256". Asks apt itself, with a private list folder holding only that suite's
# signed index (Sources.xz), so the answer is what Debian signed.
index_lookup() { # package suite
    local dir=$work/apt-$2
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $2 main" \
        >"$dir/sources.list"
    local opts=(-o "Dir::Etc::SourceList=$dir/sources.list" -o "Dir::Etc::SourceParts=$dir/none"
        -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache" -o "APT::Get::List-Cleanup=0")
    apt-get -qq "${opts[@]}" update >&2
    apt-get -qq "${opts[@]}" source --only-source --print-uris "$1" 2>/dev/null |
        sed -n "s/^'\([^']*\)' \($1_[^ ]*\.orig\.tar\.[a-z0-9]*\) [0-9]* SHA256:\([0-9a-f]\{64\}\)$/\1 \2 \3/p" |
        head -n1
}

# Fetches one pinned source into $downloads (once) and records where it came from in
# $downloads/<package>.origin: "file sha256 url suite".
fetch_source() { # package suite file sha256
    local package=$1 suite=$2 file=$3 sum=$4 url
    if [ -f "$downloads/$package.origin" ]; then
        read -r file sum url _ <"$downloads/$package.origin"
        echo "$sum  $downloads/$file" | sha256sum -c --quiet - && return 0
        rm -f "$downloads/$package.origin"
    fi
    url=$(pool_url "$package" "$file")
    if ! curl -fsSL --retry 3 -o "$downloads/$file.part" "$url"; then
        local found
        found=$(index_lookup "$package" "$suite")
        [ -n "$found" ] || { winlog "$file is gone and $suite's index names no $package source"; exit 1; }
        read -r url file sum <<<"$found"
        winlog "pinned $3 is no longer in the archive; $suite's index names $file (sha256 $sum)"
        curl -fsSL --retry 3 -o "$downloads/$file.part" "$url"
    fi
    if ! echo "$sum  $downloads/$file.part" | sha256sum -c --quiet -; then
        winlog "$file does not match its SHA-256 $sum"
        rm -f "$downloads/$file.part"
        exit 1
    fi
    mv "$downloads/$file.part" "$downloads/$file"
    echo "$file $sum $url $suite" >"$downloads/$package.origin"
}

for entry in "${pinned[@]}"; do
    fetch_source $entry
done

# The unpacked tree of a package, unpacked once.
source_tree() { # package
    local file tree
    read -r file _ <"$downloads/$1.origin"
    tree=$work/src/$1
    if [ ! -f "$tree/.unpacked" ]; then
        rm -rf "$tree"
        mkdir -p "$tree"
        tar -xf "$downloads/$file" -C "$tree" --strip-components=1
        touch "$tree/.unpacked"
    fi
    echo "$tree"
}

# Seconds of each finished step, kept across an interrupted run for the stamp.
step_done() { [ -f "$work/.$1-seconds" ]; }
mark_done() { echo "$2" >"$work/.$1-seconds"; }

export PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig
export PKG_CONFIG_PATH=

x264_configure=(--host="$triplet" --cross-prefix="$triplet-" --prefix="$deps"
    --enable-static --disable-cli --bit-depth=8 --chroma-format=420 --disable-opencl
    --disable-avs --disable-swscale --disable-lavf --disable-ffms --disable-gpac --disable-lsmash
    --enable-strip)
if ! step_done x264; then
    step_started=$(date +%s)
    tree=$(source_tree x264)
    winlog "building x264"
    (cd "$tree" && CC=$cc ./configure "${x264_configure[@]}" >&2 && make -j"$jobs" >&2 &&
        make install-lib-static >&2)
    mark_done x264 $(($(date +%s) - step_started))
fi

if ! step_done nv-codec-headers; then
    tree=$(source_tree nv-codec-headers)
    make -C "$tree" PREFIX="$deps" install >&2
    mark_done nv-codec-headers 0
fi

onevpl_cmake=(-G Ninja -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$cc"
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_RC_COMPILER="$triplet-windres"
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_INSTALL_LIBDIR=lib
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_TOOLS=OFF -DBUILD_EXAMPLES=OFF
    -DBUILD_PREVIEW=OFF -DINSTALL_EXAMPLE_CODE=OFF -DBUILD_DISPATCHER_ONEVPL_EXPERIMENTAL=OFF)
if ! step_done onevpl; then
    step_started=$(date +%s)
    tree=$(source_tree onevpl)
    winlog "building oneVPL's dispatcher"
    rm -rf "$work/onevpl-build"
    cmake -S "$tree" -B "$work/onevpl-build" "${onevpl_cmake[@]}" >&2
    cmake --build "$work/onevpl-build" -j"$jobs" >&2
    cmake --install "$work/onevpl-build" >&2
    mark_done onevpl $(($(date +%s) - step_started))
fi

tree=$(source_tree ffmpeg)
if ! step_done ffmpeg-configure || [ "$(cat "$work/.ffmpeg-configure-line" 2>/dev/null)" != "$configure_line" ]; then
    step_started=$(date +%s)
    winlog "configuring FFmpeg"
    (cd "$tree" && ./configure "${ffmpeg_configure[@]}" >&2)
    echo "$configure_line" >"$work/.ffmpeg-configure-line"
    mark_done ffmpeg-configure $(($(date +%s) - step_started))
fi

# What FFmpeg will say of itself must be the line recorded here.
grep -qxF "#define FFMPEG_CONFIGURATION \"${configure_line#./configure }\"" "$tree/config.h" || {
    winlog "FFmpeg's own configuration line differs from the one recorded: $(grep FFMPEG_CONFIGURATION "$tree/config.h")"
    exit 1
}

if ! step_done ffmpeg-build; then
    step_started=$(date +%s)
    winlog "building FFmpeg with -j$jobs"
    make -C "$tree" -j"$jobs" ffmpeg.exe >&2
    mark_done ffmpeg-build $(($(date +%s) - step_started))
fi

# Only DLLs of Windows itself: a DLL of the toolchain (its C++, GCC or thread runtime) would
# have to ship beside ffmpeg.exe.
toolchain_dlls=$(find /usr/$triplet /usr/lib/gcc/$triplet -name '*.dll' -printf '%f\n' 2>/dev/null | tr 'A-Z' 'a-z')
imports=$("$triplet-objdump" -p "$tree/ffmpeg.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
for dll in $imports; do
    if [[ ${dll,,} == lib* ]] || grep -qxF "${dll,,}" <<<"$toolchain_dlls"; then
        winlog "ffmpeg.exe imports $dll, a DLL of the toolchain, not of Windows"
        exit 1
    fi
done
winlog "ffmpeg.exe imports: $(echo $imports)"

rm -rf "$ORVIMET_FFMPEG_MINGW"
mkdir -p "$ORVIMET_FFMPEG_MINGW/bin"
cp "$tree/ffmpeg.exe" "$ORVIMET_FFMPEG_MINGW/bin/ffmpeg.exe"

# Each source's own licence files.
licenses=$ORVIMET_FFMPEG_MINGW/licenses
mkdir -p "$licenses"/{ffmpeg,x264,onevpl,nv-codec-headers}
cp "$tree/COPYING.GPLv2" "$tree/COPYING.LGPLv2.1" "$tree/LICENSE.md" "$licenses/ffmpeg/"
cp "$(source_tree x264)/COPYING" "$licenses/x264/"
cp "$(source_tree onevpl)/LICENSE" "$licenses/onevpl/"
# nv-codec-headers has no licence file: each header carries its own notice.
for header in "$(source_tree nv-codec-headers)"/include/ffnvcodec/*.h; do
    echo "== include/ffnvcodec/$(basename "$header")"
    sed -n '1,/\*\//p' "$header"
    echo
done >"$licenses/nv-codec-headers/LICENSE"

finished=$(date +%s)
seconds_of() { cat "$work/.$1-seconds"; }
{
    echo "FFmpeg for 64-bit Windows, built by tools/windows/build-ffmpeg.sh of Orvimet Screen Recorder"
    echo "with Debian's MinGW-w64 ($cc $("$cc" -dumpversion), MinGW-w64 headers and runtime $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)),"
    echo "statically linked: ffmpeg.exe needs only DLLs of Windows itself. GCC's runtime (libgcc,"
    echo "libstdc++, under the GCC Runtime Library Exception) and the MinGW-w64 runtime are linked in."
    echo "The upstream sources as Debian distributes them (Debian's own patches are not applied)."
    echo
    echo "Sources built in:"
    for entry in "${pinned[@]}"; do
        read -r package _ <<<"$entry"
        read -r file sum url suite <"$downloads/$package.origin"
        version=${file#"${package}_"}
        version=${version%.orig.tar.*}
        echo
        echo "  $file"
        echo "    Debian source package: $package ($suite), upstream version $version"
        echo "    SHA-256: $sum"
        echo "    from: $url"
    done
    echo
    echo "<deps> below is the build's own install folder for x264, the headers and oneVPL."
    echo "x264: CC=$cc ./configure ${x264_configure[*]//"$deps"/<deps>}"
    echo "nv-codec-headers: make PREFIX=<deps> install"
    echo "oneVPL: cmake ${onevpl_cmake[*]//"$deps"/<deps>}"
    echo "FFmpeg (ffmpeg -buildconf and -version show the same): $configure_line"
} >"$ORVIMET_FFMPEG_MINGW/SOURCES.txt"

read -r ffmpeg_file _ <"$downloads/ffmpeg.origin"
ffmpeg_version=${ffmpeg_file#ffmpeg_}
ffmpeg_version=${ffmpeg_version%.orig.tar.*}
{
    echo "ffmpeg $ffmpeg_version for $triplet"
    echo "x264_seconds $(seconds_of x264)"
    echo "onevpl_seconds $(seconds_of onevpl)"
    echo "configure_seconds $(seconds_of ffmpeg-configure)"
    echo "build_seconds $(seconds_of ffmpeg-build)"
    echo "total_seconds $((finished - started))"
    echo "configure $configure_line"
} >"$ORVIMET_FFMPEG_STAMP"
cd /
rm -rf "$work"
winlog "FFmpeg for Windows (FFmpeg $ffmpeg_version) ready in $((finished - started)) s: $ORVIMET_FFMPEG_MINGW/bin/ffmpeg.exe ($(du -h "$ORVIMET_FFMPEG_MINGW/bin/ffmpeg.exe" | cut -f1))"
