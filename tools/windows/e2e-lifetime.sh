# Sourced by run-tests.sh, whose pass/fail, driver, e2e_ready, driver_report, wine, winpath, logs,
# build_dir and clear_settings it uses; the driver checks, this starts things and ends the session.
# The recorder's hold on FFmpeg's life, under Wine:
#   1. the recorder killed outright (taskkill /f /im) while it records: its guard
#      (orvimet-ffmpeg-guard.exe, not taken along by the image name) sends FFmpeg
#      "q", the MP4 is finished and plays, and neither FFmpeg nor the guard is left;
#   2. the end of the session (wineboot --end-session, which sends every
#      top-level window WM_QUERYENDSESSION and WM_ENDSESSION) during a recording
#      of a recorder started with --tray, as "start with Windows" starts it, so
#      that no window of it was ever shown and the recording was started by the
#      hotkey: the session may end, the recording is finished as a playable MP4,
#      the settings are saved, and the recorder ends with status 0.

e2e_lifetime() {
    local deploy=$build_dir/deploy exe=$build_dir/deploy/orvimet-screen-recorder.exe
    e2e_ready "$deploy" lifetime || return
    local out
    out=$(mktemp -d /tmp/orvimet-win-lifetime.XXXXXX)

    # 1. killed
    local log=$logs/lifetime-kill.log started=$(date +%s)
    (cd "$deploy" && env -u WINEPATH timeout -k 10 400 "$wine" "$driver" kill-while-recording \
        "$(winpath "$exe")" 3 "$(winpath "$out")") >"$log" 2>&1 || fail "lifetime kill: driver failed (log $log)"
    driver_report "lifetime kill" "$log"
    echo "(lifetime kill: $(($(date +%s) - started)) s)"
    local mp4
    mp4=$(find "$out" -maxdepth 1 -name 'zaznam_*.mp4' -type f | sort | tail -n1)
    [ -n "$mp4" ] && mv "$mp4" "$logs/lifetime-kill.mp4"
    rm -f "$out"/zaznam_*.mp4

    # 2. the end of the session during a recording of a recorder in the tray
    log=$logs/lifetime-session.log
    started=$(date +%s)
    (cd "$deploy" && env -u WINEPATH timeout -k 10 400 "$wine" "$driver" record-until-end \
        "$(winpath "$exe")" 10 "$(winpath "$out")") >"$log" 2>&1 &
    local driver_job=$! waited=0
    while ! grep -q '^ok recording' "$log" 2>/dev/null && kill -0 "$driver_job" 2>/dev/null &&
        [ $waited -lt 300 ]; do
        sleep 1
        waited=$((waited + 1))
    done
    if grep -q '^ok recording' "$log"; then
        local ended rc
        ended=$(date +%s)
        timeout -k 10 120 "$wine" wineboot --end-session >"$logs/lifetime-wineboot.log" 2>&1
        rc=$?
        [ $rc -eq 0 ] &&
            pass "lifetime session: the session may end during a recording (wineboot --end-session done in $(($(date +%s) - ended)) s)" ||
            fail "lifetime session: wineboot --end-session exit $rc after $(($(date +%s) - ended)) s"
    else
        fail "lifetime session: no recording started (log $log)"
    fi
    wait "$driver_job" || fail "lifetime session: driver failed (log $log)"
    driver_report "lifetime session" "$log"
    echo "(lifetime session: $(($(date +%s) - started)) s)"

    mp4=$(find "$out" -maxdepth 1 -name 'zaznam_*.mp4' -type f | sort | tail -n1)
    [ -n "$mp4" ] && mv "$mp4" "$logs/lifetime-session.mp4"
    rm -rf "$out"
    clear_settings
}

e2e_lifetime
