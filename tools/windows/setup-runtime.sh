#!/usr/bin/env bash
# Prepares what running the Windows build here needs, once, in the cache:
# Wine 10 in its Debian 13 tree (wine-root.sh) with a private prefix, Xvfb and
# xdotool, Debian's ffprobe for checking recordings, and a Windows FFmpeg (the
# npm package @ffmpeg-installer/win32-x64, which ships ffmpeg.exe 4.1 with
# gdigrab, dshow, libx264 and aac). Also, for the region and audio checks: the
# xcompmgr compositing manager, PulseAudio, and two more prefixes whose
# display scaling is 150 % and 125 % (<prefix>-dpi144, <prefix>-dpi120); and
# <prefix>-2, a plain copy in which ci.sh runs a second part of the tests
# beside the first, with <prefix>-2-dpi144 beside it. A prefix made by another
# Wine is made anew.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages xvfb xauth xdotool x11-utils ffmpeg xcompmgr pulseaudio pulseaudio-utils
# Two monitors for Wine (e2e-monitors.sh): Xorg with the dummy video driver, arranged by xrandr.
ensure_packages xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
# npm may come with Node.js from elsewhere; Debian's npm would conflict.
command -v npm >/dev/null || ensure_packages npm
# Everything below may run Wine: the tree is made when missing, and its binds once for all of it.
if [ -z "${ORVIMET_SETUP_RUNTIME_BOUND:-}" ]; then
    "$ORVIMET_REPO_ROOT/tools/windows/wine-root.sh" make
    ORVIMET_SETUP_RUNTIME_BOUND=1 exec "$ORVIMET_REPO_ROOT/tools/windows/wine-root.sh" host "$0" "$@"
fi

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

wine=$ORVIMET_WINE
wineserver=$ORVIMET_WINESERVER
# What a prefix was made by: another Wine makes it anew.
made_by=$("$wine" --version)
prefix_ready() { [ "$(cat "$1/.orvimet-ready" 2>/dev/null)" = "$made_by" ]; }
remove_prefix() { [ ! -e "$1" ] || rm -rf --one-file-system "$1"; }

# The first start of Wine fills the prefix (about 700 MB, some seconds);
# later starts reuse it.
if ! prefix_ready "$ORVIMET_WINEPREFIX"; then
    winlog "creating the Wine prefix $ORVIMET_WINEPREFIX ($made_by)"
    remove_prefix "$ORVIMET_WINEPREFIX"
    mkdir -p "$ORVIMET_WINEPREFIX"
    WINEPREFIX=$ORVIMET_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        xvfb-run -a -s "-screen 0 1920x1080x24" "$wine" wineboot --init >&2
    WINEPREFIX=$ORVIMET_WINEPREFIX "$wineserver" -w || true
    echo "$made_by" >"$ORVIMET_WINEPREFIX/.orvimet-ready"
fi
# copy_prefix <from> <to>: a copy of a prefix, taken while no Wine program uses it.
copy_prefix() {
    WINEPREFIX=$1 "$wineserver" -w || true
    remove_prefix "$2"
    cp -a "$1" "$2"
}
# Display scaling is a setting of the Windows user (Wine reads its LogPixels
# at start), so each scale gets a prefix of its own: a copy of the first one.
for dpi in 144 120; do
    scaled=$ORVIMET_WINEPREFIX-dpi$dpi
    prefix_ready "$scaled" && continue
    winlog "creating the Wine prefix $scaled (LogPixels $dpi)"
    copy_prefix "$ORVIMET_WINEPREFIX" "$scaled"
    rm -f "$scaled/.orvimet-ready"
    for key in 'HKCU\Control Panel\Desktop' \
               'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        WINEPREFIX=$scaled WINEDEBUG=-all "$wine" reg add "$key" \
            /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null 2>&1
    done
    WINEPREFIX=$scaled "$wineserver" -w || true
    echo "$made_by" >"$scaled/.orvimet-ready"
done
second=$ORVIMET_WINEPREFIX-2
if ! prefix_ready "$second"; then
    winlog "creating the Wine prefix $second (for tests run beside those in the first)"
    copy_prefix "$ORVIMET_WINEPREFIX" "$second"
fi
# The second stream's sound part records at 150 % too: a copy of the 150 % prefix beside <prefix>-2.
second_scaled=$second-dpi144
if ! prefix_ready "$second_scaled"; then
    winlog "creating the Wine prefix $second_scaled (150 %, for tests run beside those in the first)"
    copy_prefix "$ORVIMET_WINEPREFIX-dpi144" "$second_scaled"
fi
winlog "Windows runtime ready ($made_by, its prefixes, ffmpeg.exe)"
