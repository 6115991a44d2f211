# Sourced by run-tests.sh, whose pass/fail, wine, winpath, logs, build_dir and
# clear_settings it uses. The recorder's hold on FFmpeg's life, under Wine:
#   1. the recorder killed outright while it records: its FFmpeg ends too (the
#      kill-on-close job object), instead of recording on with nobody to stop it;
#   2. the end of the session (wineboot --end-session, which sends every window
#      WM_QUERYENDSESSION and WM_ENDSESSION) during a recording: the session may
#      end at once, the recording is finished as a playable MP4, and the
#      recorder ends with status 0.

lifetime_report() { # prefix log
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

e2e_lifetime() {
    local deploy=$build_dir/deploy driver exe=$build_dir/deploy/orvimet-screen-recorder.exe
    driver=$(find "$build_dir" -path "$build_dir/deploy" -prune -o -name win-driver.exe -type f -print | head -n1)
    if [ ! -f "$exe" ] || [ -z "$driver" ]; then
        fail "lifetime: program or win-driver.exe missing in $build_dir"
        return
    fi
    cp -u "$ORVIMET_WIN_FFMPEG_DIR/ffmpeg.exe" "$deploy/ffmpeg.exe"
    local out key='HKCU\Software\Orvimet\ScreenRecorder'
    out=$(mktemp -d /tmp/orvimet-win-lifetime.XXXXXX)
    clear_settings
    "$wine" reg add "$key" /v output_dir /t REG_SZ /d "$(winpath "$out")" /f >/dev/null 2>&1
    "$wine" reg add "$key" /v audio /t REG_SZ /d false /f >/dev/null 2>&1
    "$wine" reg add "$key" /v fps /t REG_DWORD /d 15 /f >/dev/null 2>&1

    # 1. killed
    local log=$logs/lifetime-kill.log
    (cd "$deploy" && env -u WINEPATH timeout -k 10 400 "$wine" "$driver" kill-while-recording \
        "$(winpath "$exe")" 3) >"$log" 2>&1 || fail "lifetime kill: driver failed (log $log)"
    lifetime_report "lifetime kill" "$log"
    rm -f "$out"/zaznam_*.mp4

    # 2. the end of the session during a recording
    log=$logs/lifetime-session.log
    (cd "$deploy" && env -u WINEPATH timeout -k 10 400 "$wine" "$driver" record-until-end \
        "$(winpath "$exe")" 10) >"$log" 2>&1 &
    local driver_job=$! waited=0
    while ! grep -q '^ok recording' "$log" 2>/dev/null && kill -0 "$driver_job" 2>/dev/null &&
        [ $waited -lt 300 ]; do
        sleep 1
        waited=$((waited + 1))
    done
    if grep -q '^ok recording' "$log"; then
        local started rc
        started=$(date +%s)
        timeout -k 10 120 "$wine" wineboot --end-session >"$logs/lifetime-wineboot.log" 2>&1
        rc=$?
        [ $rc -eq 0 ] &&
            pass "lifetime session: the session may end during a recording (wineboot --end-session done in $(($(date +%s) - started)) s)" ||
            fail "lifetime session: wineboot --end-session exit $rc after $(($(date +%s) - started)) s"
    else
        fail "lifetime session: no recording started (log $log)"
    fi
    wait "$driver_job" || fail "lifetime session: driver failed (log $log)"
    lifetime_report "lifetime session" "$log"

    local mp4 probe
    mp4=$(find "$out" -maxdepth 1 -name 'zaznam_*.mp4' -type f | sort | tail -n1)
    if [ -n "$mp4" ]; then
        probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name:format=duration \
            -of default=nw=1 "$mp4" 2>&1)
        grep -q '^codec_name=h264' <<<"$probe" &&
            awk -v d="$(sed -n 's/^duration=//p' <<<"$probe")" 'BEGIN { exit !(d >= 1) }' &&
            pass "lifetime session: the recording is a playable H.264 MP4 ($(sed -n 's/^duration=//p' <<<"$probe") s)" ||
            fail "lifetime session: the recording is not playable: $probe"
        mv "$mp4" "$logs/lifetime-session.mp4"
    else
        fail "lifetime session: no recording in the chosen folder"
    fi
    rm -rf "$out"
    clear_settings
}

e2e_lifetime
