#!/usr/bin/env bash
# Prepares what running the Windows build here needs, once, in the cache:
# Wine with a private prefix, Xvfb and xdotool, Debian's ffprobe for checking
# recordings, and a Windows FFmpeg (the npm package
# @ffmpeg-installer/win32-x64, which ships ffmpeg.exe 4.1 with gdigrab,
# dshow, libx264 and aac). Also, for the region and audio checks: the
# xcompmgr compositing manager, PulseAudio, and two more prefixes whose
# display scaling is 150 % and 125 % (<prefix>-dpi144, <prefix>-dpi120); and
# <prefix>-2, a plain copy in which ci.sh runs a second part of the tests
# beside the first.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages wine wine64 xvfb xauth xdotool x11-utils ffmpeg xcompmgr pulseaudio pulseaudio-utils fonts-wine
# Two monitors for Wine (e2e-monitors.sh): Xorg with the dummy video driver, arranged by xrandr,
# and Xlib with a C compiler for its wake-desktop.c.
ensure_packages xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils libx11-dev gcc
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
# Display scaling is a setting of the Windows user (Wine reads its LogPixels
# at start), so each scale gets a prefix of its own: a copy of the first one,
# taken while no Wine program uses it.
for dpi in 144 120; do
    scaled=$ORVIMET_WINEPREFIX-dpi$dpi
    [ -f "$scaled/.orvimet-ready" ] && continue
    winlog "creating the Wine prefix $scaled (LogPixels $dpi)"
    WINEPREFIX=$ORVIMET_WINEPREFIX /usr/lib/wine/wineserver -w || true
    rm -rf "$scaled"
    cp -a "$ORVIMET_WINEPREFIX" "$scaled"
    rm -f "$scaled/.orvimet-ready"
    for key in 'HKCU\Control Panel\Desktop' \
               'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        WINEPREFIX=$scaled WINEDEBUG=-all /usr/lib/wine/wine64 reg add "$key" \
            /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null 2>&1
    done
    WINEPREFIX=$scaled /usr/lib/wine/wineserver -w || true
    touch "$scaled/.orvimet-ready"
done
second=$ORVIMET_WINEPREFIX-2
if [ ! -f "$second/.orvimet-ready" ]; then
    winlog "creating the Wine prefix $second (for tests run beside those in the first)"
    WINEPREFIX=$ORVIMET_WINEPREFIX /usr/lib/wine/wineserver -w || true
    rm -rf "$second"
    cp -a "$ORVIMET_WINEPREFIX" "$second"
fi
winlog "Windows runtime ready (Wine prefixes, ffmpeg.exe)"
