# Shared settings of the Windows build scripts; sourced, not run.
# Everything expensive (Qt for Windows, the Wine prefix, the Windows FFmpeg)
# lives in a cache outside the work tree so it survives fresh checkouts.

ORVIMET_WIN_CACHE=${ORVIMET_WIN_CACHE:-/var/cache/orvimet}
ORVIMET_QT_MINGW=${ORVIMET_QT_MINGW:-$ORVIMET_WIN_CACHE/qt-6.4.2-mingw}
ORVIMET_WINEPREFIX=${ORVIMET_WINEPREFIX:-$ORVIMET_WIN_CACHE/wineprefix}
ORVIMET_WIN_FFMPEG_DIR=${ORVIMET_WIN_FFMPEG_DIR:-$ORVIMET_WIN_CACHE/ffmpeg-win32-x64}
ORVIMET_FFMPEG_MINGW=${ORVIMET_FFMPEG_MINGW:-$ORVIMET_WIN_CACHE/ffmpeg-7-mingw}
ORVIMET_FFMPEG_STAMP=$ORVIMET_FFMPEG_MINGW/.orvimet-ffmpeg-complete
# The source tarballs ffmpeg.exe was built from, fetched and checked by build-ffmpeg.sh.
ORVIMET_FFMPEG_SOURCES=${ORVIMET_FFMPEG_SOURCES:-$ORVIMET_WIN_CACHE/ffmpeg-7-sources}
# Debian 13 with Wine 10, in which every Wine program runs (wine-root.sh).
ORVIMET_WINE_ROOT=${ORVIMET_WINE_ROOT:-$ORVIMET_WIN_CACHE/wine10-trixie}

ORVIMET_QT_STAMP=$ORVIMET_QT_MINGW/.orvimet-qt-complete
ORVIMET_MINGW_TRIPLET=x86_64-w64-mingw32
ORVIMET_MINGW_GCC_RUNTIME=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
ORVIMET_MINGW_SYSROOT_LIB=/usr/x86_64-w64-mingw32/lib

ORVIMET_REPO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Wine's loader and server, each run inside that tree.
ORVIMET_WINE=$ORVIMET_REPO_ROOT/tools/windows/wine/wine
ORVIMET_WINESERVER=$ORVIMET_REPO_ROOT/tools/windows/wine/wineserver

winlog() { printf '[windows %s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages given unless they are all installed already.
# Waits for another apt/dpkg run instead of failing on its lock.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    winlog "installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1800 \
        install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# apt-get update, tried again a few times: a mirror that fails once must not fail the whole run.
apt_update() {
    local try
    for try in 1 2 3; do
        as_root apt-get -o DPkg::Lock::Timeout=1800 update -qq >&2 && return 0
        winlog "apt-get update failed (try $try of 3)"
        sleep $((try * 10))
    done
    return 1
}

# start_pulseaudio <runtime folder> <log>: Debian's PulseAudio in the background with nothing but
# its local socket (<runtime folder>/pulse/native), for the sound tests; its process id in
# pulse_pid. Fails unless it answers within 10 s.
start_pulseaudio() {
    local runtime=$1 try
    mkdir -p -m 700 "$runtime"
    XDG_RUNTIME_DIR=$runtime pulseaudio --daemonize=no --exit-idle-time=-1 -n \
        --load=module-native-protocol-unix >"$2" 2>&1 &
    pulse_pid=$!
    for try in $(seq 50); do
        XDG_RUNTIME_DIR=$runtime pactl info >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    return 1
}

# Windows path of a Linux path (Wine maps / to drive Z:).
winpath() { printf 'Z:%s' "${1//\//\\}"; }
