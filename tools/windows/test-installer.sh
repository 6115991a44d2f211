#!/usr/bin/env bash
# Tests what a Windows user gets from package.sh, under Wine on a virtual X display, each case
# in a fresh Wine prefix (a copy of one freshly made for this run) as a user would meet it:
#   1. a silent install with both optional tasks: the files, the shortcuts, the registry
#      (language from the display language, the Apps & features entry, the start with
#      Windows), the executable's icon, version, manifest and GUI subsystem read back, and
#      the installed program starting with its window;
#   2. silent uninstall: program, shortcuts, start with Windows and entry gone; recordings,
#      a user's ffmpeg.exe and the settings kept;
#   3. an install over a running program: while it records, nothing is replaced and setup
#      fails with its own exit code; once idle, setup closes it in an orderly way and installs;
#   4. an upgrade into a chosen folder keeps that folder, the tasks and settings changed since;
#   5. a folder setup cannot write to: a clear failure and nothing half-installed;
#   6. the ZIP unpacks into an empty folder with exactly the program's files, the bundled FFmpeg
#      and the licences (run-tests.sh then records end to end from that folder);
#   7. the bundled FFmpeg as a component: left out and put back by upgrades, never replacing or
#      removing an FFmpeg of the user's own in its place;
#   8. the setup as a user clicking Next meets it, at 100 % and 150 % display scaling, in both
#      languages: every page photographed and checked, then the program's first start, which
#      runs the bundled FFmpeg and shows no red not-found status ("Pripravené."); the pictures
#      go to setup-shots-<scale>/<language>/.
#   9. a program started with --tray (no window): recording, setup fails with exit code 4 and
#      the program asks its user; idle, setup closes it; another program's window titled
#      "Orvimet Screen Recorder notes.txt" stays open throughout; a relative /D= is refused
#      with exit code 5; an upgrade into another folder removes the earlier copy, its bundled
#      FFmpeg included.
#  10. the switches as deployment tools pass them (one command line, an argument with a space
#      quoted as a whole): a quoted "/D=<folder with spaces>" after /FFMPEG=0 installs there
#      without FFmpeg; an unknown value ends with exit code 5 and names that switch alone.
# Ends with the line "windows installer: N passed, M failed"; exits non-zero on any failure.
#
# usage: test-installer.sh [build-dir]      (default build-win/ of the repository)
# Environment: ORVIMET_DIST_DIR (where package.sh wrote, default dist/),
# ORVIMET_ZIP_TEST_DIR (where the ZIP is unpacked, default <build-dir>/zip-test),
# ORVIMET_WIN_ONLY (run only the cases whose function name matches this regular expression).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

build_dir=$(cd "${1:-${ORVIMET_WIN_BUILD_DIR:-$ORVIMET_REPO_ROOT/build-win}}" && pwd) || {
    echo "windows installer: 0 passed, 1 failed (no build directory)"
    exit 1
}
if [ -z "${ORVIMET_WIN_IN_XVFB:-}" ]; then
    ensure_packages icoutils binutils-mingw-w64-x86-64 e2fsprogs
    # Wine runs in its Debian 13 tree (wine-root.sh), which sees the build and the downloads.
    ORVIMET_WIN_IN_XVFB=1 \
        ORVIMET_WINE_ROOT_BINDS=$build_dir:${ORVIMET_DIST_DIR:-$ORVIMET_REPO_ROOT/dist}${ORVIMET_WINE_ROOT_BINDS:+:$ORVIMET_WINE_ROOT_BINDS} \
        exec "$here/wine-root.sh" host xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" \
        "$0" "$build_dir"
fi

dist=${ORVIMET_DIST_DIR:-$ORVIMET_REPO_ROOT/dist}
version=$(sed -n 's/^project(orvimet-screen-recorder VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' \
    "$ORVIMET_REPO_ROOT/CMakeLists.txt")
app_name="Orvimet Screen Recorder"
title="$app_name $version"
setup=$dist/OrvimetScreenRecorder-$version-setup.exe
zip=$dist/OrvimetScreenRecorder-$version-win64.zip
stage=$build_dir/package/OrvimetScreenRecorder-$version
driver=$(find "$build_dir" -path "$build_dir/deploy" -prune -o -path "$build_dir/package" -prune \
    -o -name win-driver.exe -type f -print | head -n1)
tour=$(find "$build_dir" -path "$build_dir/deploy" -prune -o -path "$build_dir/package" -prune \
    -o -name setup-tour.exe -type f -print | head -n1)
logs=$build_dir/test-logs/installer
rm -rf "$logs"
mkdir -p "$logs"

export WINEDEBUG=-all
# No menu entries or file associations on the Linux side for what gets installed.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset QT_QPA_PLATFORM WINEPATH
wine=$ORVIMET_WINE
wineserver=$ORVIMET_WINESERVER

passed=0
failed=0
failures=()
pass() { passed=$((passed + 1)); printf 'PASS %s\n' "$1"; }
fail() { failed=$((failed + 1)); failures+=("$1"); printf 'FAIL %s\n' "$1"; }
check() { # check <description> <command...>
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

finish() {
    echo "windows installer timing: $(($(date +%s) - started)) s"
    if [ $failed -gt 0 ]; then
        echo "windows installer failures:"
        printf '  %s\n' "${failures[@]}"
    fi
    echo "windows installer: $passed passed, $failed failed"
    [ $failed -eq 0 ]
    exit
}

started=$(date +%s)
for f in "$setup" "$zip"; do
    [ -f "$f" ] || fail "$(basename "$f") exists (run package.sh first)"
done
[ -n "$driver" ] || fail "win-driver.exe is built"
[ -n "$tour" ] || fail "setup-tour.exe is built"
[ $failed -eq 0 ] || finish

# --- Wine prefixes -------------------------------------------------------------------

work=$(mktemp -d /tmp/orvimet-installer-test.XXXXXX)
locked=()
sound_server=
cleanup() {
    local d
    [ -z "$sound_server" ] || kill "$sound_server" 2>/dev/null
    for d in "${locked[@]}"; do chattr -i "$d" 2>/dev/null; done
    for d in "$work"/prefix-*; do
        [ -d "$d" ] && WINEPREFIX=$d "$wineserver" -k 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

user=$(id -un)
template=$work/template
# One prefix made for this run; every case starts from a copy of it. Wine links the user's
# Desktop, Videos and similar folders to the Linux home folder: real folders instead, so
# nothing a test installs leaves its prefix.
make_template() {
    mkdir -p "$template"
    WINEPREFIX=$template "$wine" wineboot --init >"$logs/wineboot.log" 2>&1
    WINEPREFIX=$template "$wineserver" -w
    local link
    for link in "$template/drive_c/users/$user"/*; do
        if [ -L "$link" ]; then
            rm "$link"
            mkdir "$link"
        fi
    done
    [ -f "$template/system.reg" ]
}

prefix_count=0
# Starts a case in a fresh prefix; sets WINEPREFIX and the Linux paths of the user's folders.
new_prefix() {
    if [ -n "${WINEPREFIX:-}" ]; then
        "$wineserver" -k 2>/dev/null
        rm -rf "$WINEPREFIX"
    fi
    prefix_count=$((prefix_count + 1))
    export WINEPREFIX=$work/prefix-$prefix_count
    cp -a "$template" "$WINEPREFIX"
    # One Wine server for the case: otherwise every start brings Wine's services up again.
    "$wineserver" -p15
    profile=$WINEPREFIX/drive_c/users/$user
    default_dir="$profile/AppData/Local/Programs/$app_name"
    start_menu="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
    desktop=$profile/Desktop
}

# Linux path of a Windows path on drive C: of the current prefix.
linux_path() {
    local p=${1#[Cc]:}
    printf '%s/drive_c%s' "$WINEPREFIX" "${p//\\//}"
}

# A registry value as text (REG_DWORD as 0x...), empty when absent.
reg_value() {
    "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        awk -v name="$2" '{
            line = $0; sub(/^    /, "", line)
            i = index(line, "    REG_")
            if (i == 0 || substr(line, 1, i - 1) != name) next
            rest = substr(line, i + 4); j = index(rest, "    ")
            print (j == 0 ? "" : substr(rest, j + 4)); exit
        }'
}
reg_key_exists() { "$wine" reg query "$1" >/dev/null 2>&1; }
no_uninstall_entry() { ! reg_key_exists "$uninstall_key"; }
reg_set() { "$wine" reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1; }

settings_key='HKCU\Software\Orvimet\ScreenRecorder'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvimetScreenRecorder'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

setup_runs=0
# Runs the setup program with the given switches as cmd.exe would, which passes /D=<folder>
# unquoted even when the folder has spaces, as the setup program wants it (Wine would quote
# such an argument); its exit code is the result.
run_setup() {
    local args=() arg words
    for arg; do
        if [[ $arg == /D=* ]]; then
            read -ra words <<<"$arg"
            args+=("${words[@]}")
        else
            args+=("$arg")
        fi
    done
    setup_runs=$((setup_runs + 1))
    env ${SETUP_LOCALE:+LC_ALL=$SETUP_LOCALE} timeout -k 10 300 "$wine" cmd /c "$(winpath "$setup")" \
        "${args[@]}" >"$logs/setup-$setup_runs.log" 2>&1
}

program_pid=
# Starts the installed program the way a shortcut does (its folder, no search path) and waits
# for its window.
start_program() {
    local dir=$1
    (cd "$dir" && exec "$wine" "$dir/orvimet-screen-recorder.exe") >"$logs/program-$prefix_count.log" 2>&1 &
    program_pid=$!
    "$wine" "$driver" wait-window "$title" 180 >/dev/null 2>&1
}

# The exit status of the program started last, once it has ended (124: still running).
program_exit() {
    local i
    for ((i = 0; i < ${1:-60}; i++)); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 1
    done
    kill -0 "$program_pid" 2>/dev/null && return 124
    wait "$program_pid"
}

same_files() { # same_files <installed folder>: every file of the package, byte for byte
    local f
    while IFS= read -r f; do
        cmp -s "$stage/$f" "$1/$f" || return 1
    done < <(cd "$stage" && find . -type f | sed 's|^\./||')
}
no_program_files() { # none of the package's files left in the folder
    local f
    while IFS= read -r f; do
        [ ! -e "$1/$f" ] || return 1
    done < <(cd "$stage" && find . -type f | sed 's|^\./||')
    [ ! -e "$1/uninstall.exe" ]
}
shortcut_to_program() { # the .lnk exists and starts orvimet-screen-recorder.exe in the folder
    [ -f "$1" ] && strings -el "$1" | grep -qiF "$2\\orvimet-screen-recorder.exe"
}

# --- the executable as Windows shows it ------------------------------------------------

le32() { echo $((16#${1:6:2}${1:4:2}${1:2:2}${1:0:2})); }
# RGBA of one pixel of a PNG, as 8 hex digits.
pixel() {
    ffmpeg -v error -i "$1" -vf "crop=1:1:$2:$3,format=rgba" -f rawvideo - | od -An -tx1 | tr -d ' \n'
}

check_resources() {
    local exe=$1 res=$work/res
    rm -rf "$res"
    mkdir -p "$res"
    check "the executable is a Windows GUI program (no console window)" \
        bash -c "x86_64-w64-mingw32-objdump -p '$exe' | grep -q '^Subsystem.*(Windows GUI)'"

    wrestool -x --type=14 "$exe" >"$res/icon.ico" 2>/dev/null
    local sizes
    sizes=$(icotool -l "$res/icon.ico" 2>/dev/null | sed -n 's/.*--width=\([0-9]*\).*--bit-depth=32.*/\1/p' | sort -n | tr '\n' ' ')
    check "its icon holds 16, 24, 32, 48, 64 and 256 px in 32 bits (got: $sizes)" \
        test "$sizes" = "16 24 32 48 64 256 "
    icotool -x -w 256 -o "$res" "$res/icon.ico" 2>/dev/null
    local png
    png=$(find "$res" -name '*256x256*.png' | head -n1)
    if [ -n "$png" ]; then
        check "its icon is the record symbol: white dot in the middle" \
            test "$(pixel "$png" 128 128)" = ffffffff
        check "its icon is the record symbol: slate-grey disc around it" \
            test "$(pixel "$png" 40 128)" = 455a64ff
        check "its icon is the record symbol: transparent corners" \
            test "$(pixel "$png" 0 0 | cut -c7-8)" = 00
    else
        fail "its 256 px icon can be read back"
    fi

    wrestool -x -R --type=16 "$exe" >"$res/version.bin" 2>/dev/null
    local hex rest fms fls pms pls
    hex=$(od -An -v -tx1 "$res/version.bin" | tr -d ' \n')
    rest=${hex#*bd04effe}
    if [ "$rest" != "$hex" ]; then
        fms=$(le32 "${rest:8:8}") fls=$(le32 "${rest:16:8}")
        pms=$(le32 "${rest:24:8}") pls=$(le32 "${rest:32:8}")
        check "its file version is $version.0" test \
            "$((fms >> 16)).$((fms & 65535)).$((fls >> 16)).$((fls & 65535))" = "$version.0"
        check "its product version is $version.0" test \
            "$((pms >> 16)).$((pms & 65535)).$((pls >> 16)).$((pls & 65535))" = "$version.0"
    else
        fail "its version resource can be read back"
    fi
    local key want got
    while IFS='=' read -r key want; do
        got=$(strings -el "$res/version.bin" | grep -A1 -x "$key" | sed -n 2p)
        check "its version names $key \"$want\" (got \"$got\")" test "$got" = "$want"
    done <<EOF
ProductName=$app_name
CompanyName=Orvimet
FileDescription=$app_name
OriginalFilename=orvimet-screen-recorder.exe
FileVersion=$version.0
ProductVersion=$version.0
EOF

    wrestool -x -R --type=24 "$exe" >"$res/manifest.xml" 2>/dev/null
    local manifest
    manifest=$(tr -d '\r' <"$res/manifest.xml")
    check "its manifest runs it as the invoking user" grep -q 'level="asInvoker"' <<<"$manifest"
    check "its manifest names Windows 10 and 11" \
        grep -q '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' <<<"$manifest"
    check "its manifest declares per-monitor DPI awareness v2" \
        grep -q '>PerMonitorV2<' <<<"$manifest"
    check "its manifest asks for common controls 6" \
        grep -q 'Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest"
}

# --- the cases ---------------------------------------------------------------------------

case_install_and_uninstall() {
    echo "--- silent install with both tasks, Slovak display language; then silent uninstall"
    new_prefix
    SETUP_LOCALE=sk_SK.UTF-8 run_setup /S /DESKTOP=1 /AUTOSTART=1
    check "setup /S ends with 0" test $? -eq 0
    local dir=$default_dir
    local win_dir="C:\\users\\$user\\AppData\\Local\\Programs\\$app_name"
    check "the program's files are in %LOCALAPPDATA%\\Programs\\$app_name" same_files "$dir"
    check "an uninstaller is beside them" test -f "$dir/uninstall.exe"
    check "a Start menu shortcut starts the program" \
        shortcut_to_program "$start_menu/$app_name.lnk" "$win_dir"
    check "the desktop shortcut asked for starts the program" \
        shortcut_to_program "$desktop/$app_name.lnk" "$win_dir"
    check "the language is Slovak, as the display language" \
        test "$(reg_value "$settings_key" language)" = sk
    check "start with Windows runs the program with --tray" \
        test "$(reg_value "$run_key" "$app_name")" = "\"$win_dir\\orvimet-screen-recorder.exe\" --tray"
    local name want got
    while IFS='|' read -r name want; do
        got=$(reg_value "$uninstall_key" "$name")
        check "Apps & features: $name is '$want' (got '$got')" test "$got" = "$want"
    done <<EOF
DisplayName|$app_name
DisplayVersion|$version
Publisher|Orvimet
DisplayIcon|$win_dir\\orvimet-screen-recorder.exe,0
InstallLocation|$win_dir
UninstallString|"$win_dir\\uninstall.exe"
QuietUninstallString|"$win_dir\\uninstall.exe" /S
NoModify|0x1
EOF
    local size_kb
    size_kb=$(reg_value "$uninstall_key" EstimatedSize)
    check "Apps & features: EstimatedSize gives the size ($((size_kb)) KiB)" \
        test $((size_kb)) -gt 10000

    check_resources "$dir/orvimet-screen-recorder.exe"
    check_bundled_ffmpeg "$dir"

    start_program "$dir"
    check "the installed program starts and shows its window \"$title\"" test $? -eq 0
    "$wine" "$driver" close "$title" >/dev/null 2>&1
    program_exit 60
    check "the installed program ends with status 0 when its window is closed" test $? -eq 0

    # What the uninstaller must not touch: recordings in the output folder (here also one
    # in the program's folder, where a user may have pointed it), an ffmpeg.exe put there.
    local videos=$profile/Videos
    mkdir -p "$videos"
    echo recording >"$videos/zaznam_2026-01-01_10-00-00.mp4"
    echo recording >"$dir/zaznam_2026-01-01_11-00-00.mp4"
    echo ffmpeg >"$dir/ffmpeg.exe"
    local settings_before
    settings_before=$("$wine" reg query "$settings_key" 2>/dev/null | tr -d '\r' | sort)

    # As Apps & features runs it: the registered quiet command. The uninstaller copies itself
    # away and returns at once; wait for the copy too.
    local quiet
    quiet=$(reg_value "$uninstall_key" QuietUninstallString)
    timeout -k 10 120 "$wine" "$(linux_path "$(sed 's/^"\([^"]*\)".*/\1/' <<<"$quiet")")" /S \
        >"$logs/uninstall.log" 2>&1
    check "the quiet uninstall ends with 0" test $? -eq 0
    timeout 120 "$wineserver" -w
    "$wineserver" -p15
    check "uninstall removes the program's files and the uninstaller" no_program_files "$dir"
    check "uninstall removes the Start menu shortcut" test ! -e "$start_menu/$app_name.lnk"
    check "uninstall removes the desktop shortcut" test ! -e "$desktop/$app_name.lnk"
    check "uninstall removes start with Windows" test -z "$(reg_value "$run_key" "$app_name")"
    check "uninstall removes the Apps & features entry" no_uninstall_entry
    check "uninstall keeps the recordings" test -f "$videos/zaznam_2026-01-01_10-00-00.mp4" \
        -a -f "$dir/zaznam_2026-01-01_11-00-00.mp4"
    check "uninstall keeps an ffmpeg.exe the user put beside the program" test -f "$dir/ffmpeg.exe"
    local settings_after
    settings_after=$("$wine" reg query "$settings_key" 2>/dev/null | tr -d '\r' | sort)
    check "uninstall keeps the settings" \
        test -n "$settings_before" -a "$settings_before" = "$settings_after"
}

case_running_program() {
    echo "--- install over a running program, German display language, a folder of its own"
    new_prefix
    local win_dir='C:\Apps\Orvimet Screen Recorder'
    local dir
    dir=$(linux_path "$win_dir")
    SETUP_LOCALE=de_DE.UTF-8 run_setup /S "/D=$win_dir"
    check "setup /S /D=<folder> ends with 0" test $? -eq 0
    check "the program's files are in the chosen folder" same_files "$dir"
    check "the language is English for any display language but Slovak" \
        test "$(reg_value "$settings_key" language)" = en
    check "no desktop shortcut and no start with Windows unless asked for" \
        test -z "$(reg_value "$run_key" "$app_name")" -a ! -e "$desktop/$app_name.lnk"

    local out=$WINEPREFIX/drive_c/recordings
    mkdir -p "$out"
    reg_set "$settings_key" ffmpeg REG_SZ "$(winpath "$ORVIMET_WIN_FFMPEG_DIR/ffmpeg.exe")"
    reg_set "$settings_key" output_dir REG_SZ 'C:\recordings'
    reg_set "$settings_key" audio REG_SZ false
    start_program "$dir"
    check "the installed program starts" test $? -eq 0
    "$wine" "$driver" record-start "$title" >"$logs/record-start.log" 2>&1
    check "the installed program records (FFmpeg runs)" test $? -eq 0

    echo "; left by the test" >>"$dir/qt.conf"
    run_setup /S
    local rc=$?
    check "setup over a recording program fails with exit code 4 (got $rc)" test $rc -eq 4
    check "and says why on standard error" grep -q 'still running' "$logs/setup-$setup_runs.log"
    check "setup replaced none of its files" grep -q '^; left by the test' "$dir/qt.conf"
    check "the program still runs" kill -0 "$program_pid"
    "$wine" "$driver" wait-window "$app_name" 20 >/dev/null 2>&1
    check "the program asks its user whether to end the recording" test $? -eq 0

    # The user agrees: the recording ends properly and the program ends.
    "$wine" "$driver" answer "$app_name" >/dev/null 2>&1
    program_exit 60
    check "after the user agreed, the program ends with status 0" test $? -eq 0
    local mp4
    mp4=$(find "$out" -name 'zaznam_*.mp4' -size +1k | head -n1)
    check "the recording was saved" test -n "$mp4"
    if [ -n "$mp4" ]; then
        check "the saved recording is a readable video" \
            bash -c "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '$mp4' | grep -q h264"
    fi

    start_program "$dir"
    check "the program starts again" test $? -eq 0
    run_setup /S
    check "setup over the idle program closes it and installs (exit 0)" test $? -eq 0
    program_exit 30
    check "the program was closed in an orderly way (status 0)" test $? -eq 0
    check "its files were replaced" bash -c "! grep -q '^; left by the test' '$dir/qt.conf'"
    check "the program saved its settings when setup closed it" \
        test -n "$(reg_value "$settings_key" hide_window)"
}

case_upgrade() {
    echo "--- upgrade over an earlier install in a folder of its own"
    new_prefix
    local win_dir='C:\Tools\Orvimet Screen Recorder'
    local dir
    dir=$(linux_path "$win_dir")
    run_setup /S /LANG=en /DESKTOP=0 "/D=$win_dir"
    check "first install ends with 0" test $? -eq 0
    # In between: the user changed settings in the program, and the entry is that of an older
    # version.
    reg_set "$settings_key" fps REG_DWORD 60
    reg_set "$settings_key" language REG_SZ sk
    reg_set "$uninstall_key" DisplayVersion REG_SZ 1.0.3
    rm -f "$dir/Qt6Gui.dll"
    run_setup /S
    check "the upgrade ends with 0" test $? -eq 0
    check "the upgrade goes into the earlier folder" same_files "$dir"
    check "the upgrade leaves the default folder alone" test ! -e "$default_dir"
    check "the upgrade keeps a setting changed in between" \
        test "$(reg_value "$settings_key" fps)" = 0x3c
    check "the upgrade keeps the language chosen in the program" \
        test "$(reg_value "$settings_key" language)" = sk
    check "the upgrade keeps the tasks as they were (no desktop shortcut)" \
        test ! -e "$desktop/$app_name.lnk"
    check "Apps & features shows the new version" \
        test "$(reg_value "$uninstall_key" DisplayVersion)" = "$version"
}

# Runs the setup program with one command line, verbatim, as PowerShell's Start-Process and
# deployment tools build it: an argument with a space is quoted as a whole.
run_setup_line() { # <arguments as one command line>
    setup_runs=$((setup_runs + 1))
    timeout -k 10 300 "$wine" "$driver" run-line "$(winpath "$setup")" "$1" \
        >"$logs/setup-$setup_runs.log" 2>&1
}

case_switches_as_tools_pass_them() {
    echo "--- the switches as deployment tools pass them: a quoted /D= with spaces, unknown values"
    new_prefix
    local win_dir='C:\Tools\Orvimet A' dir rc
    dir=$(linux_path "$win_dir")
    run_setup_line "/S /FFMPEG=0 \"/D=$win_dir\""
    rc=$?
    check "setup /S /FFMPEG=0 \"/D=$win_dir\" ends with 0 (got $rc)" test $rc -eq 0
    check "the program is installed into $win_dir" test -f "$dir/orvimet-screen-recorder.exe"
    check "and registered there" test "$(reg_value "$uninstall_key" InstallLocation)" = "$win_dir"
    check "/FFMPEG=0 before the quoted folder still counts: no bundled FFmpeg" \
        test ! -e "$dir/ffmpeg/bin/ffmpeg.exe"
    check "nothing goes to the default folder" test ! -e "$default_dir"

    local line expected
    for line in '/S /FFMPEG=2 "/D=C:\Tools\Orvimet B"' '/S /LANG=xx /DESKTOP=1 "/D=C:\Tools\Orvimet B"' \
        '/S /AUTOSTART=yes please "/D=C:\Tools\Orvimet B"'; do
        case "$line" in
        *FFMPEG*) expected='/FFMPEG=2' ;;
        *LANG*) expected='/LANG=xx' ;;
        *) expected='/AUTOSTART=yes' ;;
        esac
        run_setup_line "$line"
        rc=$?
        check "setup $line ends with exit code 5 (got $rc)" test $rc -eq 5
        check "and names $expected alone: \"$(tr -d '\r' <"$logs/setup-$setup_runs.log" | head -n1)\"" \
            grep -qxF "Unknown value of a setup switch: $expected" <(tr -d '\r' <"$logs/setup-$setup_runs.log")
        check "and installs nothing into the quoted folder" test ! -e "$(linux_path 'C:\Tools\Orvimet B')"
    done
}

# --- the program in the tray, a window titled like it, the folder switches -----------------

# Starts the installed program as "start with Windows" does (--tray: no window, only the tray
# icon), by its Windows path, and waits until it is up (its hidden session window).
start_tray_program() { # <Windows folder>
    (exec "$wine" "$1\\orvimet-screen-recorder.exe" --tray) >"$logs/program-$prefix_count-tray.log" 2>&1 &
    program_pid=$!
    "$wine" "$driver" wait-program 180 >/dev/null 2>&1
}

case_tray_program() {
    echo "--- a program started with --tray, recording and idle; another program's window titled like it; a relative /D=; an upgrade into another folder"
    new_prefix
    local win_dir='C:\Tools\Orvimet Screen Recorder' rc
    local dir
    dir=$(linux_path "$win_dir")
    run_setup /S /LANG=en "/D=$win_dir"
    check "setup /S /D=$win_dir ends with 0" test $? -eq 0

    # A relative folder would install below whatever folder setup was started in.
    mkdir -p "$work/cwd"
    pushd "$work/cwd" >/dev/null || return
    run_setup /S '/D=Relative\Orvimet Screen Recorder'
    rc=$?
    popd >/dev/null || return
    check "setup /S /D=<relative folder> fails with exit code 5 (got $rc)" test $rc -eq 5
    check "and says why on standard error" grep -q 'full path' "$logs/setup-$setup_runs.log"
    check "nothing is written below setup's working folder" test -z "$(ls -A "$work/cwd")"
    check "the install stays registered where it was" \
        test "$(reg_value "$uninstall_key" InstallLocation)" = "$win_dir"

    local out=$WINEPREFIX/drive_c/recordings
    mkdir -p "$out"
    reg_set "$settings_key" ffmpeg REG_SZ "$(winpath "$ORVIMET_WIN_FFMPEG_DIR/ffmpeg.exe")"
    reg_set "$settings_key" output_dir REG_SZ 'C:\recordings'
    reg_set "$settings_key" audio REG_SZ false

    # Another program's window whose title starts like the program's (an editor with a file of
    # that name open): setup must leave it alone.
    local foreign_title="$app_name notes.txt"
    "$wine" "$driver" foreign-window "$foreign_title" >"$logs/foreign-window.log" 2>&1 &
    local foreign=$!
    "$wine" "$driver" wait-window "$foreign_title" 60 >/dev/null 2>&1
    check "a foreign window \"$foreign_title\" is open" test $? -eq 0

    start_tray_program "$win_dir"
    check "the program started with --tray runs" test $? -eq 0
    "$wine" "$driver" record-program >"$logs/record-program.log" 2>&1
    check "the program in the tray records after the hotkey (FFmpeg runs)" test $? -eq 0

    echo "; left by the test" >>"$dir/qt.conf"
    run_setup /S
    rc=$?
    check "setup over the recording program in the tray fails with exit code 4 (got $rc)" \
        test $rc -eq 4
    check "setup replaced none of its files" grep -q '^; left by the test' "$dir/qt.conf"
    check "the program still runs" kill -0 "$program_pid"
    "$wine" "$driver" wait-window "$app_name" 20 >/dev/null 2>&1
    check "the program in the tray asks its user whether to end the recording" test $? -eq 0
    "$wine" "$driver" answer "$app_name" >/dev/null 2>&1
    program_exit 60
    check "after the user agreed, the program ends with status 0" test $? -eq 0
    local mp4
    mp4=$(find "$out" -name 'zaznam_*.mp4' -size +1k | head -n1)
    check "the recording was saved and plays" bash -c \
        "[ -n '$mp4' ] && ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '$mp4' | grep -q h264"

    # Idle in the tray, while setup moves the program into another folder: setup closes the
    # program of the earlier folder and removes that copy, keeping what the user put there.
    start_tray_program "$win_dir"
    check "the program starts with --tray again" test $? -eq 0
    reg_set "$settings_key" fps REG_DWORD 99 # changed behind its back: its save at the end undoes it
    echo recording >"$dir/zaznam_2026-01-01_12-00-00.mp4"
    local new_win='C:\Moved\Orvimet Screen Recorder' new_dir
    new_dir=$(linux_path "$new_win")
    run_setup /S "/D=$new_win"
    check "setup into another folder over the idle program in the tray ends with 0" test $? -eq 0
    program_exit 30
    check "the program in the tray was closed in an orderly way (status 0)" test $? -eq 0
    check "the program saved its settings when setup closed it" \
        test "$(reg_value "$settings_key" fps)" != 0x63
    check "the foreign window titled like the program is still open" kill -0 "$foreign"
    check "the program's files are in the new folder" same_files "$new_dir"
    check "the earlier folder's program files, bundled FFmpeg and uninstaller are removed" no_program_files "$dir"
    check "a recording in the earlier folder stays" test -f "$dir/zaznam_2026-01-01_12-00-00.mp4"
    check "Apps & features names the new folder" \
        test "$(reg_value "$uninstall_key" InstallLocation)" = "$new_win"
    check "the Start menu shortcut starts the program in the new folder" \
        shortcut_to_program "$start_menu/$app_name.lnk" "$new_win"
    "$wine" "$driver" close "$foreign_title" >/dev/null 2>&1
    wait "$foreign"
}

nothing_installed() {
    no_uninstall_entry && [ -z "$(reg_value "$run_key" "$app_name")" ] &&
        [ -z "$(reg_value "$settings_key" language)" ] && [ ! -e "$start_menu/$app_name.lnk" ] &&
        [ ! -e "$desktop/$app_name.lnk" ]
}

case_not_writable() {
    echo "--- folders setup cannot write to"
    new_prefix
    local rc
    # A folder the user may not write to; root ignores permissions, an immutable folder not.
    local locked_dir=$WINEPREFIX/drive_c/Locked
    mkdir -p "$locked_dir"
    if chattr +i "$locked_dir" 2>/dev/null; then
        locked+=("$locked_dir")
        run_setup /S /DESKTOP=1 /AUTOSTART=1 '/D=C:\Locked'
        rc=$?
        check "setup into a read-only folder fails with exit code 3 (got $rc)" test $rc -eq 3
        check "and says so on standard error, in the setup's language" \
            grep -q 'cannot write to the folder' "$logs/setup-$setup_runs.log"
        check "the read-only folder stays empty" test -z "$(ls -A "$locked_dir")"
        check "nothing is half-installed (no entry, shortcut, start or language)" nothing_installed
        chattr -i "$locked_dir"
    else
        echo "note: chattr +i is not available here; only the blocked path is tried"
    fi
    # A folder that cannot be created: a file stands where a folder of the path should be.
    echo file >"$WINEPREFIX/drive_c/blocked"
    run_setup /S /LANG=sk /DESKTOP=1 '/D=C:\blocked\Orvimet Screen Recorder'
    rc=$?
    check "setup into a folder that cannot be created fails with exit code 3 (got $rc)" \
        test $rc -eq 3
    check "and says so in Slovak when Slovak was chosen" \
        grep -q 'nemôže zapisovať do priečinka' "$logs/setup-$setup_runs.log"
    check "nothing is half-installed there either" nothing_installed
}

case_zip() {
    echo "--- the ZIP unpacked into an empty folder"
    local into=${ORVIMET_ZIP_TEST_DIR:-$build_dir/zip-test}
    rm -rf "$into"
    mkdir -p "$into"
    (cd "$into" && cmake -E tar xf "$zip")
    local unpacked=$into/OrvimetScreenRecorder-$version
    check "the ZIP holds one folder, OrvimetScreenRecorder-$version" \
        test "$(ls -A "$into")" = "OrvimetScreenRecorder-$version"
    check "that folder holds the program's files, byte for byte" same_files "$unpacked"
    check "and nothing else" test \
        "$(cd "$unpacked" && find . -type f | sort)" = "$(cd "$stage" && find . -type f | sort)"
    check "with FFmpeg in ffmpeg\\bin and the licences in licenses\\" test \
        -f "$unpacked/ffmpeg/bin/ffmpeg.exe" -a -f "$unpacked/licenses/README.txt" \
        -a -f "$unpacked/licenses/ffmpeg/GPL-2.0.txt" -a -f "$unpacked/licenses/qt/LGPL-3.0.txt"
    check "the ZIP's program is a Windows GUI program" \
        bash -c "x86_64-w64-mingw32-objdump -p '$unpacked/orvimet-screen-recorder.exe' | grep -q '(Windows GUI)'"
}

# --- the bundled FFmpeg ---------------------------------------------------------------------

is_ffmpeg_part() { [[ $1 == ffmpeg/* || $1 == licenses/ffmpeg/* ]]; }
# Every file of the package but the bundled FFmpeg and its licences, byte for byte.
same_program_files() {
    local f
    while IFS= read -r f; do
        is_ffmpeg_part "$f" && continue
        cmp -s "$stage/$f" "$1/$f" || return 1
    done < <(cd "$stage" && find . -type f | sed 's|^\./||')
}
no_bundled_ffmpeg() { # neither the bundled ffmpeg.exe nor its licences
    [ ! -e "$1/licenses/ffmpeg" ] && ! cmp -s "$stage/ffmpeg/bin/ffmpeg.exe" "$1/ffmpeg/bin/ffmpeg.exe"
}
bundled_ffmpeg_in() { # the bundled ffmpeg.exe and its licences, byte for byte
    local f
    while IFS= read -r f; do
        is_ffmpeg_part "$f" || continue
        cmp -s "$stage/$f" "$1/$f" || return 1
    done < <(cd "$stage" && find . -type f | sed 's|^\./||')
}

# The bundled ffmpeg.exe of an install runs, is FFmpeg 7 and is recorded as the setup's own.
check_bundled_ffmpeg() {
    local dir=$1 version_line
    check "the bundled FFmpeg and its licences are installed" bundled_ffmpeg_in "$dir"
    version_line=$(timeout 60 "$wine" "$dir/ffmpeg/bin/ffmpeg.exe" -hide_banner -version 2>&1 |
        tr -d '\r' | head -n1)
    check "the bundled ffmpeg.exe runs under Wine (\"$version_line\")" \
        grep -q '^ffmpeg version 7\.' <<<"$version_line"
    check "the setup records the size of the ffmpeg.exe it installed" test \
        "$(($(reg_value "$uninstall_key" FFmpegSize)))" = "$(stat -c %s "$dir/ffmpeg/bin/ffmpeg.exe")"
}

case_ffmpeg_component() {
    echo "--- the bundled FFmpeg as a component: left out, kept out, put back, a user's own kept"
    new_prefix
    local dir=$default_dir own=$work/own-ffmpeg.exe
    printf 'MZ a user'"'"'s own FFmpeg build\n' >"$own"
    run_setup /S /FFMPEG=0
    check "setup /S /FFMPEG=0 ends with 0" test $? -eq 0
    check "the program is installed" same_program_files "$dir"
    check "without the bundled FFmpeg and its licences" no_bundled_ffmpeg "$dir"

    # The user puts a build of their own where the bundled one would go.
    mkdir -p "$dir/ffmpeg/bin"
    cp "$own" "$dir/ffmpeg/bin/ffmpeg.exe"
    run_setup /S
    check "an upgrade ends with 0" test $? -eq 0
    check "an upgrade keeps FFmpeg left out" no_bundled_ffmpeg "$dir"
    check "and leaves the user's ffmpeg\\bin\\ffmpeg.exe alone" cmp -s "$own" "$dir/ffmpeg/bin/ffmpeg.exe"
    run_setup /S /FFMPEG=1
    check "an upgrade asking for FFmpeg ends with 0" test $? -eq 0
    check "and does not replace the user's own ffmpeg.exe with the bundled one" \
        cmp -s "$own" "$dir/ffmpeg/bin/ffmpeg.exe"
    check "and records no ffmpeg.exe as its own" test -z "$(reg_value "$uninstall_key" FFmpegSize)"

    # As an earlier version without the component left it, and without the user's build.
    rm -rf "$dir/ffmpeg"
    "$wine" reg delete "$uninstall_key" /v FFmpegComponent /f >/dev/null 2>&1
    run_setup /S
    check "an upgrade from a version without the component ends with 0" test $? -eq 0
    check "and installs the bundled FFmpeg, on by default" bundled_ffmpeg_in "$dir"
    check "the program's files are all there" same_program_files "$dir"

    run_setup /S /FFMPEG=0
    check "an upgrade leaving FFmpeg out ends with 0" test $? -eq 0
    check "and removes the bundled FFmpeg and its licences" no_bundled_ffmpeg "$dir"
    check "and its folder" test ! -e "$dir/ffmpeg"
    check "the program stays" same_program_files "$dir"

    run_setup /S /FFMPEG=1
    check "an upgrade putting FFmpeg back ends with 0" test $? -eq 0
    check "and installs it again" bundled_ffmpeg_in "$dir"
    # The user replaces the bundled ffmpeg.exe with a build of their own: uninstalling keeps it.
    cp "$own" "$dir/ffmpeg/bin/ffmpeg.exe"
    timeout -k 10 120 "$wine" "$dir/uninstall.exe" /S >"$logs/uninstall-ffmpeg.log" 2>&1
    check "the uninstall ends with 0" test $? -eq 0
    wait_uninstaller_done
    check "the uninstaller keeps an ffmpeg.exe that is not the one it installed" \
        cmp -s "$own" "$dir/ffmpeg/bin/ffmpeg.exe"
    check "and removes the bundled FFmpeg's licences" test ! -e "$dir/licenses"
}

# Waits for a condition, at most the seconds given; a check of its own when it never comes.
wait_for() { # description seconds command...
    local what=$1 seconds=$2 i
    shift 2
    for ((i = 0; i < seconds * 4; i++)); do
        "$@" && return 0
        sleep 0.25
    done
    fail "$what (not within $seconds s)"
    return 1
}

# The uninstaller copies itself away and returns at once; its copy removes the files, then the
# folders, and last of all the Apps & features entry. Only when that entry is gone has it finished.
wait_uninstaller_done() { # [what]
    wait_for "the uninstaller has finished${1:+ $1}" 120 no_uninstall_entry
}

# --- the setup as a user meets it, photographed ----------------------------------------------

# One Wine session per display scale; in it the setup runs twice, in Slovak and in English, each
# as a first install: setup-tour.exe clicks through every page, photographs and checks it, and
# lets the finish page start the program, whose first start must find the bundled FFmpeg.
# Between the two the silent uninstaller and an emptied settings key make a new user again.
# Sound devices as a laptop has them, for the program's first start to list: PulseAudio for this
# case only (its local socket alone), with two sources that Wine's audio driver offers to
# DirectShow under their descriptions. Nothing plays into them. The server's process id is in
# sound_server; stop_sound_devices ends it.
start_sound_devices() {
    command -v pulseaudio >/dev/null && command -v pactl >/dev/null || return 1
    local runtime=$work/pulse pulse_pid
    start_pulseaudio "$runtime" "$logs/pulseaudio.log"
    sound_server=$pulse_pid
    export PULSE_SERVER=unix:$runtime/pulse/native
    XDG_RUNTIME_DIR=$runtime pactl load-module module-null-source source_name=mic \
        "description='Microphone (USB Audio Device)'" >/dev/null &&
        XDG_RUNTIME_DIR=$runtime pactl load-module module-null-source source_name=mix \
            "description='Stereo Mix (Realtek(R) Audio)'" >/dev/null
}
stop_sound_devices() {
    unset PULSE_SERVER
    [ -n "$sound_server" ] || return 0
    kill "$sound_server" 2>/dev/null
    wait "$sound_server" 2>/dev/null
    sound_server=
}

case_setup_pages() {
    echo "--- the setup's pages and the program's first start, at 100 % and 150 %, in both languages"
    local dpi percent language shots log rc line key tour_started
    start_sound_devices || echo "note: no PulseAudio here; the first start lists no sound device"
    for dpi in 96 144; do
        percent=$((dpi * 100 / 96))
        new_prefix
        if [ $dpi != 96 ]; then
            # Wine takes the display scaling when its session starts: set it, then start anew.
            for key in 'HKCU\Control Panel\Desktop' \
                       'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
                "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null 2>&1
            done
            "$wineserver" -k
            "$wineserver" -w
            "$wineserver" -p15
        fi
        shots=$logs/setup-shots-$percent
        for language in sk en; do
            mkdir -p "$shots/$language"
            log=$logs/setup-tour-$language-$percent.log
            tour_started=$(date +%s)
            timeout -k 10 600 "$wine" "$tour" "$(winpath "$setup")" $language \
                "$(winpath "$shots/$language")" "$version" >"$log" 2>&1
            rc=$?
            echo "(setup tour, $language, $percent %: $(($(date +%s) - tour_started)) s)"
            while IFS= read -r line; do
                line=${line%$'\r'}
                case "$line" in
                ok\ *) pass "setup ($language, $percent %): ${line#ok }" ;;
                FAIL\ *) fail "setup ($language, $percent %): ${line#FAIL }" ;;
                esac
            done <"$log"
            [ $rc -eq 0 ] || fail "setup ($language, $percent %): setup-tour ended with $rc (log $log)"
            local bmp
            for bmp in "$shots/$language"/*.bmp; do
                [ -f "$bmp" ] && ffmpeg -v error -y -i "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
            done
            # A new user again for the next language.
            if [ -f "$default_dir/uninstall.exe" ]; then
                timeout -k 10 120 "$wine" "$default_dir/uninstall.exe" /S >/dev/null 2>&1
                wait_uninstaller_done "($language, $percent %)"
            fi
            "$wine" reg delete 'HKCU\Software\Orvimet' /f >/dev/null 2>&1
        done
    done
    stop_sound_devices
}

# --- run ---------------------------------------------------------------------------------

echo "setup: $(basename "$setup") ($(du -k "$setup" | cut -f1) KiB), zip: $(basename "$zip") ($(du -k "$zip" | cut -f1) KiB)"
template_started=$(date +%s)
if ! make_template; then
    fail "a fresh Wine prefix can be made (log $logs/wineboot.log)"
    finish
fi
echo "(fresh Wine prefix: $(($(date +%s) - template_started)) s)"
timed() {
    [ -z "${ORVIMET_WIN_ONLY:-}" ] || [[ $1 =~ $ORVIMET_WIN_ONLY ]] || return 0
    local t
    t=$(date +%s)
    "$@"
    echo "($1: $(($(date +%s) - t)) s)"
}
timed case_zip
timed case_install_and_uninstall
timed case_running_program
timed case_upgrade
timed case_tray_program
timed case_switches_as_tools_pass_them
timed case_not_writable
timed case_ffmpeg_component
timed case_setup_pages
"$wineserver" -k 2>/dev/null
finish
