# Sound from real audio devices with the shipped FFmpeg 7 under Wine: sourced by run-tests.sh in
# its late part (inside its X display, with its Wine settings, run_test_exe, pass, fail, driver,
# e2e_ready and driver_report).
#
# Starts Debian's PulseAudio for this part only, with nothing but its local socket; Wine's audio
# driver offers the monitor source of every PulseAudio sink to DirectShow as a capture device.
# The Windows programs plug in null sinks through pactl and play known tones into them through
# pacat (tests/support/tones.h), in the scratch folder named by ORVIMET_PULSE_SCRATCH, then:
#
#   1. tst_gui_win_audio at 100 % and at 150 % display scaling: the device lists, the stored
#      choices, devices plugged in and pulled out, recordings of a region and of the whole
#      desktop with one device and with two, started and stopped with the window's button, and
#      a device pulled out while it records;
#   2. the program as users get it, driven by win-driver.exe through the hotkey: two devices
#      over the whole desktop at 100 %, one device over the first monitor at 150 %.
#
# Each recording is read back for its tones, their levels and the sound's length against the
# picture; the figures are in the logs ("sound ... picture ..."). PulseAudio is stopped at the
# end. ORVIMET_WIN_AUDIO_SECONDS (6) is how long each recording runs after FFmpeg has started.

audio_e2e() {
    local ffmpeg=$ORVIMET_FFMPEG_MINGW/bin/ffmpeg.exe
    if [ ! -f "$ffmpeg" ] || [ ! -f "$ORVIMET_FFMPEG_STAMP" ]; then
        fail "audio: no FFmpeg 7 for Windows in $ORVIMET_FFMPEG_MINGW (tools/windows/build-ffmpeg.sh builds it)"
        return
    fi
    local exe
    exe=$(find "$build_dir" -path "$build_dir/deploy" -prune -o -name tst_gui_win_audio.exe -type f -print | head -n1)
    [ -n "$exe" ] || { fail "audio: tst_gui_win_audio.exe missing in $build_dir"; return; }
    command -v pulseaudio >/dev/null && command -v pactl >/dev/null ||
        { fail "audio: pulseaudio or pactl is not installed"; return; }
    local deploy=${ORVIMET_WIN_APP_DIR:-$build_dir/deploy}
    e2e_ready "$deploy" audio || return

    local scratch runtime pulse_pid
    scratch=$(mktemp -d /tmp/orvimet-win-audio.XXXXXX)
    runtime=$scratch/runtime
    if ! start_pulseaudio "$runtime" "$logs/pulseaudio.log"; then
        fail "audio: PulseAudio did not start (log $logs/pulseaudio.log)"
        kill "$pulse_pid" 2>/dev/null
        rm -rf "$scratch"
        return
    fi

    # Wine's audio driver, pactl and pacat alike find the server through these.
    local pulse_server=unix:$runtime/pulse/native
    # Longer than the other parts' recordings: FFmpeg takes seconds to start its sound under Wine,
    # and the figures should show more than that start.
    local seconds=${ORVIMET_WIN_AUDIO_SECONDS:-6}
    local dpi percent prefix out log rc case mode devices
    out=$(mktemp -d /tmp/orvimet-win-audio-out.XXXXXX)
    for dpi in 96 144; do
        percent=$((dpi * 100 / 96))
        prefix=$WINEPREFIX
        if [ $dpi != 96 ]; then
            prefix=$ORVIMET_WINEPREFIX-dpi$dpi
            if [ ! -f "$prefix/.orvimet-ready" ]; then
                fail "audio: no Wine prefix at $percent % ($prefix; setup-runtime.sh makes it)"
                continue
            fi
            WINEPREFIX=$prefix "$wineserver" -p15
        fi
        mkdir -p "$logs/shots-audio-$percent"
        XDG_RUNTIME_DIR=$runtime PULSE_SERVER=$pulse_server WINEPREFIX=$prefix \
            ORVIMET_PULSE_SCRATCH=$scratch ORVIMET_FFMPEG7="$(winpath "$ffmpeg")" \
            ORVIMET_WIN_RECORD_SECONDS=$seconds \
            ORVIMET_SHOTS="$(winpath "$logs/shots-audio-$percent")" \
            run_test_exe "$exe" "tst_gui_win_audio-$percent"
        grep -h '^QINFO' "$logs/tst_gui_win_audio-$percent.log" | tr -d '\r' |
            sed -E "s/^QINFO *: *TestGuiWinAudio::[a-z_]+(\([^)]*\))? /    audio $percent %: /"

        # The program from the ZIP: two devices over the whole desktop, one over a monitor.
        case=$([ $dpi = 96 ] && echo "desktop mic line" || echo "monitor mic")
        read -r mode devices <<<"$case"
        log=$logs/audio-$mode-$percent.log
        # Without WINEPATH: the deployed folder must run on its own.
        (cd "$deploy" && XDG_RUNTIME_DIR=$runtime PULSE_SERVER=$pulse_server WINEPREFIX=$prefix \
            env -u WINEPATH timeout -k 10 400 "$wine" "$driver" \
            audio-record "$(winpath "$deploy/orvimet-screen-recorder.exe")" "$(winpath "$ffmpeg")" \
            "$(winpath "$out")" "$scratch" "$mode" "$seconds" $devices) >"$log" 2>&1
        rc=$?
        driver_report "audio $mode $percent %" "$log"
        [ $rc -eq 0 ] || fail "audio $mode $percent %: driver exit $rc (log $log)"
        grep -h '^info ' "$log" | tr -d '\r' | sed "s/^info /    audio $mode $percent %: /"
        find "$out" -maxdepth 1 -name 'zaznam_*.mp4' -type f -exec mv {} "$logs/audio-$mode-$percent.mp4" \;
        [ $dpi = 96 ] || { WINEPREFIX=$prefix timeout 60 "$wineserver" -w || WINEPREFIX=$prefix "$wineserver" -k; }
    done

    kill "$pulse_pid" 2>/dev/null
    wait "$pulse_pid" 2>/dev/null
    rm -rf "$scratch" "$out"
    clear_settings
}

if selected audio; then
    audio_e2e
fi
