#!/usr/bin/env bash
# Prepares what running the Windows build here needs, once, in the cache:
# Wine with a private prefix, Xvfb and xdotool, Debian's ffprobe for checking
# recordings, and a Windows FFmpeg (the npm package
# @ffmpeg-installer/win32-x64, which ships ffmpeg.exe 4.1 with gdigrab,
# dshow, libx264 and aac).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages wine wine64 xvfb xauth xdotool x11-utils ffmpeg
# npm may come with Node.js from elsewhere; Debian's npm would conflict.
command -v npm >/dev/null || ensure_packages npm

mkdir -p "$ORVIMET_WIN_CACHE"
exec 8>"$ORVIMET_WIN_CACHE/.setup-runtime.lock"
flock 8

if [ ! -f "$ORVIMET_WIN_FFMPEG_DIR/ffmpeg.exe" ]; then
    winlog "fetching the Windows FFmpeg"
    tmp=$(mktemp -d)
    # The package declares os=win32, so npm would refuse to install it here;
    # unpacking its tarball gives the same file.
    (cd "$tmp" && npm pack --silent @ffmpeg-installer/win32-x64@4.1.0 >/dev/null)
    tar -xzf "$tmp"/ffmpeg-installer-win32-x64-4.1.0.tgz -C "$tmp"
    mkdir -p "$ORVIMET_WIN_FFMPEG_DIR"
    cp "$tmp/package/ffmpeg.exe" "$ORVIMET_WIN_FFMPEG_DIR/ffmpeg.exe.part"
    mv "$ORVIMET_WIN_FFMPEG_DIR/ffmpeg.exe.part" "$ORVIMET_WIN_FFMPEG_DIR/ffmpeg.exe"
    rm -rf "$tmp"
fi

# The first start of Wine fills the prefix (about 700 MB, some seconds);
# later starts reuse it.
if [ ! -f "$ORVIMET_WINEPREFIX/.orvimet-ready" ]; then
    winlog "creating the Wine prefix $ORVIMET_WINEPREFIX"
    rm -rf "$ORVIMET_WINEPREFIX"
    mkdir -p "$ORVIMET_WINEPREFIX"
    WINEPREFIX=$ORVIMET_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        xvfb-run -a -s "-screen 0 1920x1080x24" /usr/lib/wine/wine64 wineboot --init >&2
    WINEPREFIX=$ORVIMET_WINEPREFIX /usr/lib/wine/wineserver -w || true
    touch "$ORVIMET_WINEPREFIX/.orvimet-ready"
fi
winlog "Windows runtime ready (Wine prefix, ffmpeg.exe)"
