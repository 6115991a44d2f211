# The program with FFmpeg 7 for Windows (built here by tools/windows/build-ffmpeg.sh) under Wine:
# sourced by run-tests.sh (inside its X display, with its Wine settings, run_test_exe, pass, fail,
# driver, e2e_ready and driver_report). FFmpeg 4.1 keeps its own checks beside these.
#
#   1. tst_gui_win_ffmpeg7 with the window in the test executable: the detection of FFmpeg 7
#      (its encoder list, the failing NVENC and Quick Sync test encodes kept out, no Desktop
#      Duplication output, so no fast capture, "Pripravené.") and a region recording through
#      gdigrab;
#   2. the deployed program driven by win-driver.exe with FFmpeg 7 as its stored FFmpeg (which
#      wins over the FFmpeg 4.1 beside it): a hotkey recording of the whole desktop and one of
#      the first monitor, each with a hardware encoder stored as the wanted one; FFmpeg's exact
#      arguments, one FFmpeg for the whole recording, "q" ending it with status 0, the MP4
#      decoded to the end by FFmpeg 7, and libx264 stored back.

ffmpeg7_e2e() {
    local ffmpeg=$ORVIMET_FFMPEG_MINGW/bin/ffmpeg.exe
    if [ ! -f "$ffmpeg" ] || [ ! -f "$ORVIMET_FFMPEG_STAMP" ]; then
        fail "ffmpeg7: no FFmpeg 7 for Windows in $ORVIMET_FFMPEG_MINGW (tools/windows/build-ffmpeg.sh builds it)"
        return
    fi
    local exe
    exe=$(find "$build_dir" -path "$build_dir/deploy" -prune -o -name tst_gui_win_ffmpeg7.exe -type f -print | head -n1)
    if [ -n "$exe" ]; then
        ORVIMET_FFMPEG7="$(winpath "$ffmpeg")" run_test_exe "$exe"
    else
        fail "ffmpeg7: tst_gui_win_ffmpeg7.exe missing in $build_dir"
    fi

    local deploy=${ORVIMET_WIN_APP_DIR:-$build_dir/deploy}
    e2e_ready "$deploy" ffmpeg7 || return
    local out case mode encoder log rc
    out=$(mktemp -d /tmp/orvimet-win-ffmpeg7.XXXXXX)
    for case in "desktop h264_nvenc" "monitor h264_qsv"; do
        read -r mode encoder <<<"$case"
        log=$logs/ffmpeg7-$mode.log
        # Without WINEPATH: the deployed folder must run on its own.
        (cd "$deploy" && env -u WINEPATH timeout -k 10 400 "$wine" "$driver" ffmpeg7-record \
            "$(winpath "$deploy/orvimet-screen-recorder.exe")" "$(winpath "$ffmpeg")" \
            "$(winpath "$out")" "$mode" "$encoder" 3) >"$log" 2>&1
        rc=$?
        driver_report "ffmpeg7 $mode" "$log"
        [ $rc -eq 0 ] || fail "ffmpeg7 $mode: driver exit $rc (log $log)"
        grep -h '^info ' "$log" | tr -d '\r' | sed "s/^info /    ffmpeg7 $mode: /"
        find "$out" -maxdepth 1 -name 'zaznam_*.mp4' -type f -exec mv {} "$logs/ffmpeg7-$mode.mp4" \;
    done
    rm -rf "$out"
    clear_settings
}

if selected ffmpeg7; then
    ffmpeg7_e2e
fi
