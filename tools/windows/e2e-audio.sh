# Real audio capture devices for the Windows build under Wine: sourced by run-tests.sh (inside
# its X display, with its Wine settings, run_test_exe, pass and fail).
#
# Starts Debian's PulseAudio for this run only, with nothing but its local socket; Wine's audio
# driver turns the monitor source of every PulseAudio sink into a DirectShow capture device of
# the Windows ffmpeg.exe. tst_gui_win_audio then plugs null sinks in and out through pactl (in
# the scratch folder named by ORVIMET_PULSE_SCRATCH) and checks the window's device lists, the
# stored choice, refreshing, and the failure of a recording with them: Wine 8's DirectShow audio
# capture has no output pin, so recording from them fails, and must fail cleanly. PulseAudio is
# stopped at the end.

audio_e2e() {
    local exe
    exe=$(find "$build_dir" -path "$build_dir/deploy" -prune -o -name tst_gui_win_audio.exe -type f -print | head -n1)
    [ -n "$exe" ] || { fail "audio: tst_gui_win_audio.exe missing in $build_dir"; return; }
    command -v pulseaudio >/dev/null && command -v pactl >/dev/null ||
        { fail "audio: pulseaudio or pactl is not installed"; return; }

    local scratch runtime
    scratch=$(mktemp -d /tmp/orvimet-win-audio.XXXXXX)
    runtime=$scratch/runtime
    mkdir -m 700 "$runtime"
    XDG_RUNTIME_DIR=$runtime pulseaudio --daemonize=no --exit-idle-time=-1 -n \
        --load=module-native-protocol-unix >"$logs/pulseaudio.log" 2>&1 &
    local pulse=$!
    local try
    for try in $(seq 50); do
        XDG_RUNTIME_DIR=$runtime pactl info >/dev/null 2>&1 && break
        sleep 0.2
    done
    if ! XDG_RUNTIME_DIR=$runtime pactl info >/dev/null 2>&1; then
        fail "audio: PulseAudio did not start (log $logs/pulseaudio.log)"
        kill "$pulse" 2>/dev/null
        rm -rf "$scratch"
        return
    fi

    mkdir -p "$logs/shots-audio"
    # Wine's audio driver and pactl alike find the server through these.
    XDG_RUNTIME_DIR=$runtime PULSE_SERVER=unix:$runtime/pulse/native \
        ORVIMET_PULSE_SCRATCH=$scratch ORVIMET_SHOTS="$(winpath "$logs/shots-audio")" \
        run_test_exe "$exe"

    kill "$pulse" 2>/dev/null
    wait "$pulse" 2>/dev/null
    rm -rf "$scratch"
}

if selected audio; then
    audio_e2e
fi
