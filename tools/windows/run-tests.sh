#!/usr/bin/env bash
# Runs the Windows build under Wine on a virtual X display (1920 x 1080):
#   1. every test executable tst_*.exe of the Windows build, except those in
#      tools/windows/skip-tests.txt (each with its reason);
#   2. end-to-end checks of the real orvimet-screen-recorder.exe with a
#      Windows FFmpeg beside it, made by win-driver.exe: single instance, the
#      global hotkey, a GDI recording started and stopped by the hotkey and read
#      back with that FFmpeg, the settings in the registry across a restart,
#      and FFmpeg's life (e2e-lifetime.sh);
#   3. the region overlay and frame at 100 %, 150 % and 125 % display scaling
#      (e2e-region.sh), the program with FFmpeg 7 for Windows built here
#      (e2e-ffmpeg7.sh), sound from real audio devices through PulseAudio with
#      that FFmpeg (e2e-audio.sh), and two monitors on Xorg's dummy driver
#      (e2e-monitors.sh).
# Ends with the line "windows: N passed, M failed" ("windows (early part): …" when
# one part runs) and exits non-zero when anything failed.
#
# usage: run-tests.sh [build-dir]      (default build-win/ of the repository)
# Environment: ORVIMET_WIN_TEST_TIMEOUT (seconds per test executable, 300),
# ORVIMET_WIN_RECORD_SECONDS (4), ORVIMET_WIN_ONLY (run only tests whose
# name matches this extended regular expression; "e2e" names the end-to-end
# part, "region", "audio", "ffmpeg7" and "monitors" those of step 3),
# ORVIMET_WIN_PART (early or late, see below; unset: both),
# ORVIMET_WIN_RUNTIME_READY (1: leave out setup-runtime.sh),
# ORVIMET_WIN_APP_DIR (the program's folder for the end-to-end part, default
# <build-dir>/deploy; CI passes the unpacked ZIP).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

build_dir=$(cd "${1:-${ORVIMET_WIN_BUILD_DIR:-$ORVIMET_REPO_ROOT/build-win}}" && pwd) || {
    echo "windows: 0 passed, 1 failed (no build directory)"
    exit 1
}
screen_size=1920x1080

# The part run: "early" (the test executables, the region part) needs only the build; "late" (the
# end-to-end checks of the downloaded program, FFmpeg's life, FFmpeg 7, sound, two monitors) needs
# the packaged program and FFmpeg 7. ci.sh runs them side by side, each with a Wine
# prefix and an X display of its own; unset, both run here one after the other.
part=${ORVIMET_WIN_PART:-}
case "$part" in "" | early | late) ;; *) echo "windows: 0 passed, 1 failed (unknown part '$part')"; exit 1 ;; esac
in_part() { [ -z "$part" ] || [ "$part" = "$1" ]; }
closing=windows${part:+ ($part part)}

if [ -z "${ORVIMET_WIN_IN_XVFB:-}" ]; then
    # ci.sh has prepared the runtime before it starts the parts side by side.
    [ "${ORVIMET_WIN_RUNTIME_READY:-0}" = 1 ] || "$here/setup-runtime.sh" ||
        { echo "$closing: 0 passed, 1 failed (runtime setup)"; exit 1; }
    # Wine runs in its Debian 13 tree (wine-root.sh), which sees the build at its own path.
    ORVIMET_WIN_IN_XVFB=1 ORVIMET_WINE_ROOT_BINDS=$build_dir${ORVIMET_WINE_ROOT_BINDS:+:$ORVIMET_WINE_ROOT_BINDS} \
        exec "$here/wine-root.sh" host xvfb-run -a -s "-screen 0 ${screen_size}x24 -nolisten tcp -noreset" \
        "$0" "$build_dir"
fi

export WINEPREFIX=$ORVIMET_WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export ORVIMET_EXPECTED_SCREEN=$screen_size
unset QT_QPA_PLATFORM
wine=$ORVIMET_WINE
wineserver=$ORVIMET_WINESERVER

# Test executables find Qt and the MinGW runtime through WINEPATH; the deployed
# program needs nothing but its own folder. The FFmpeg stand-in hands what it
# does not answer itself to the Windows FFmpeg named here. That FFmpeg stays off
# the search path: every window a test builds would otherwise probe it, at
# seconds per start under Wine.
export WINEPATH="$(winpath "$ORVIMET_QT_MINGW/bin");$(winpath "$ORVIMET_MINGW_GCC_RUNTIME");$(winpath "$ORVIMET_MINGW_SYSROOT_LIB")"
export STANDIN_REAL_FFMPEG="$(winpath "$ORVIMET_WIN_FFMPEG_DIR/ffmpeg.exe")"

# One Wine server for the whole run (it stays 15 s after its last program):
# without it every start brings Wine's services up again, many seconds each.
"$wineserver" -p15

passed=0
failed=0
failures=()
pass() { passed=$((passed + 1)); printf 'PASS %s\n' "$1"; }
fail() { failed=$((failed + 1)); failures+=("$1"); printf 'FAIL %s\n' "$1"; }
selected() { [ -z "${ORVIMET_WIN_ONLY:-}" ] || [[ $1 =~ $ORVIMET_WIN_ONLY ]]; }

settings_key='HKCU\Software\Orvimet'
clear_settings() { "$wine" reg delete "$settings_key" /f >/dev/null 2>&1 || true; }

# The parts share the log folder, which the caller empties when it runs them side by side.
logs=$build_dir/test-logs
[ -n "$part" ] || rm -rf "$logs"
mkdir -p "$logs"

# --- 1. test executables -----------------------------------------------------

declare -A skip_reason=()
while IFS= read -r line; do
    line=${line%%#*}
    name=${line%%[[:space:]]*}
    [ -n "$name" ] || continue
    reason=${line#"$name"}
    skip_reason[$name]=$(echo "$reason" | sed 's/^[[:space:]]*//')
done <"$here/skip-tests.txt"

# ", 12 passed, 3 skipped" from a QtTest report, so a run that skipped everything shows.
totals_of() {
    sed -n 's/^Totals: \([0-9]*\) passed, \([0-9]*\) failed, \([0-9]*\) skipped.*/, \1 passed, \3 skipped/p' "$1" | head -n1
}

# run_test_once <exe> <log>: the executable's exit status; its QtTest report and output in the log.
run_test_once() {
    local exe=$1 log=$2 rc
    clear_settings
    # A part may set the scene before every run (the two monitors, say).
    [ -z "${test_run_setup:-}" ] || $test_run_setup
    # QtTest's own report goes to a file: under Wine its writes to a redirected stdout are lost.
    rm -f "$log.txt"
    (cd "$(dirname "$exe")" &&
        timeout -k 10 "${ORVIMET_WIN_TEST_TIMEOUT:-300}" "$wine" "$exe" \
            -o "$(winpath "$log.txt"),txt" >"$log" 2>&1)
    rc=$?
    [ -f "$log.txt" ] && { tr -d '\r' <"$log.txt"; echo '--- output ---'; cat "$log"; } >"$log.all" &&
        mv "$log.all" "$log" && rm -f "$log.txt"
    return $rc
}

# run_test_exe <exe> [name]: the name labels the result and the log (default: the file's name).
run_test_exe() {
    local exe=$1 name log started rc
    name=${2:-$(basename "$exe" .exe)}
    log=$logs/$name.log
    started=$(date +%s)
    run_test_once "$exe" "$log"
    rc=$?
    if [ $rc -eq 0 ]; then
        pass "$name ($(($(date +%s) - started)) s$(totals_of "$log"))"
    else
        fail "$name (exit $rc, $(($(date +%s) - started)) s, log $log)"
        grep -E '^(FAIL!|   Loc:|   Actual|   Expected|QWARN|QFATAL|Totals)' "$log" | head -40 | sed 's/^/    /'
        [ $rc -eq 124 ] && echo "    timed out"
    fi
}

tests_started=$(date +%s)
mapfile -t test_exes < <(find "$build_dir" -path "$build_dir/deploy" -prune -o \
    -name 'tst_*.exe' -type f -print | sort)
if in_part early; then
    for exe in "${test_exes[@]}"; do
        name=$(basename "$exe" .exe)
        selected "$name" || continue
        if [ -n "${skip_reason[$name]+set}" ]; then
            printf 'SKIP %s: %s\n' "$name" "${skip_reason[$name]}"
            continue
        fi
        run_test_exe "$exe"
    done
    [ ${#test_exes[@]} -gt 0 ] || fail "no Windows test executables in $build_dir"
fi
tests_seconds=$(($(date +%s) - tests_started))

# --- 2. end to end -------------------------------------------------------------

# Counts the driver's "ok …" and "FAIL …" lines as passes and failures, named with a prefix;
# "ok recording" only says that a recording is under way.
driver_report() { # prefix log
    local line
    while IFS= read -r line; do
        line=${line%$'\r'}
        case "$line" in
        ok\ recording) ;;
        ok\ *) pass "$1: ${line#ok }" ;;
        FAIL\ *) fail "$1: ${line#FAIL }" ;;
        esac
    done <"$2"
}

# The test driver of the build (tests/support/win-driver), not a copy in the deployed folder.
driver=$(find "$build_dir" -path "$build_dir/deploy" -prune -o -name win-driver.exe -type f -print | head -n1)

# Whether the program in folder $1 and the driver are there; puts the Windows FFmpeg beside the
# program. Says what is missing, labelled $2, otherwise.
e2e_ready() { # folder label
    if [ ! -f "$1/orvimet-screen-recorder.exe" ] || [ -z "$driver" ]; then
        fail "$2: program or win-driver.exe missing in $build_dir"
        return 1
    fi
    cp -u "$ORVIMET_WIN_FFMPEG_DIR/ffmpeg.exe" "$1/ffmpeg.exe"
}

# The driver checks everything itself; this only starts it, in a scratch folder for the
# recordings, and keeps the recording beside the logs.
e2e() {
    local deploy=${ORVIMET_WIN_APP_DIR:-$build_dir/deploy}
    local exe=$deploy/orvimet-screen-recorder.exe
    e2e_ready "$deploy" e2e || return

    local out started log=$logs/e2e-driver.log
    out=$(mktemp -d /tmp/orvimet-win-e2e.XXXXXX)
    started=$(date +%s)
    # Without WINEPATH: the deployed folder must run on its own.
    (cd "$deploy" && env -u WINEPATH timeout -k 10 900 "$wine" "$driver" e2e "$(winpath "$exe")" \
        "${ORVIMET_WIN_RECORD_SECONDS:-4}" "$(winpath "$out")") >"$log" 2>&1
    local rc=$?
    driver_report e2e "$log"
    [ $rc -eq 0 ] || fail "e2e: driver exit $rc after $(($(date +%s) - started)) s (log $log)"
    find "$out" -maxdepth 1 -name 'zaznam_*.mp4' -type f -exec mv {} "$logs/" \;
    rm -rf "$out"
    clear_settings
}

e2e_started=$(date +%s)
if in_part late; then
    selected e2e && e2e
    selected e2e-lifetime && source "$here/e2e-lifetime.sh" # FFmpeg's life: kill, session end
fi
e2e_seconds=$(($(date +%s) - e2e_started))
clear_settings

# --- 3. region overlay and frame, high DPI, FFmpeg 7, sound, two monitors -------
windows_started=$(date +%s)
if in_part early; then
    source "$here/e2e-region.sh"
fi
if in_part late; then
    source "$here/e2e-ffmpeg7.sh" # the program with FFmpeg 7 for Windows, built here
    audio_started=$(date +%s)
    source "$here/e2e-audio.sh" # sound from real devices, recorded with that FFmpeg
    selected audio && echo "audio part: $(($(date +%s) - audio_started)) s"
    # Two monitors, on an X server of their own. In the late part, which ends long before the
    # early one: its minutes cost CI nothing there.
    source "$here/e2e-monitors.sh"
fi
windows_seconds=$(($(date +%s) - windows_started))

# Let every Windows process of this run end before the X display goes away.
# Everything is checked by now: a process that has not ended within 30 s (the server itself stays
# 15 s after its last client) is ended rather than waited for.
if ! timeout 30 "$wineserver" -w; then
    echo "stray Wine processes after 30 s; ending this prefix's wineserver"
    "$wineserver" -k
fi

echo "$closing timing: test executables ${tests_seconds} s, end to end ${e2e_seconds} s, region, audio, FFmpeg 7 and monitors ${windows_seconds} s"
if [ $failed -gt 0 ]; then
    echo "$closing failures:"
    printf '  %s\n' "${failures[@]}"
fi
echo "$closing: $passed passed, $failed failed"
[ $failed -eq 0 ]
