# The region overlay and frame of the Windows build under Wine, as a user meets them: sourced by
# run-tests.sh (inside its X display, with its Wine settings, run_test_exe, pass and fail).
#
#   - at 100 %: tst_gui_region (overlay, frame, mask, locked frame) and tst_gui_region_window
#     (the window's region button, cancel, edge drags, locking, a region recording with the real
#     ffmpeg.exe through gdigrab, checked against the screen), with a compositing manager
#     running, as Windows always composites: without one X shows translucent windows on black;
#   - at 150 % and 125 %: tst_gui_region_hidpi, each in a Wine prefix of its own whose display
#     scaling (LogPixels 144 and 120) setup-runtime.sh has set: the overlay's selection, frame
#     drags, a region recording and a whole-monitor recording in physical pixels;
#   - tst_gui_win_shots at 100 % and 150 %: the window in each state, in both languages.
# Screenshots land in the test logs (shots-100/, shots-150/, shots-125/).

region_e2e() {
    local exe name
    local -A found=()
    for name in tst_gui_region tst_gui_region_window tst_gui_region_hidpi tst_gui_win_shots; do
        exe=$(find "$build_dir" -path "$build_dir/deploy" -prune -o -name "$name.exe" -type f -print | head -n1)
        if [ -z "$exe" ]; then
            fail "region: $name.exe missing in $build_dir"
            return
        fi
        found[$name]=$exe
    done

    command -v xcompmgr >/dev/null || { fail "region: xcompmgr is not installed"; return; }
    xcompmgr >"$logs/xcompmgr.log" 2>&1 &
    local compositor=$!
    sleep 1

    mkdir -p "$logs/shots-100"
    for name in tst_gui_region tst_gui_region_window tst_gui_win_shots; do
        ORVIMET_COMPOSITED=1 ORVIMET_SHOTS="$(winpath "$logs/shots-100")" run_test_exe "${found[$name]}"
    done

    local dpi percent prefix
    for dpi in 144 120; do
        percent=$((dpi * 100 / 96))
        prefix=$ORVIMET_WINEPREFIX-dpi$dpi
        if [ ! -f "$prefix/.orvimet-ready" ]; then
            fail "region: no Wine prefix at $percent % ($prefix; setup-runtime.sh makes it)"
            continue
        fi
        mkdir -p "$logs/shots-$percent"
        WINEPREFIX=$prefix "$wineserver" -p15
        WINEPREFIX=$prefix ORVIMET_COMPOSITED=1 ORVIMET_EXPECTED_DPR=$(awk -v d=$dpi 'BEGIN { print d / 96 }') \
            ORVIMET_SHOTS="$(winpath "$logs/shots-$percent")" \
            run_test_exe "${found[tst_gui_region_hidpi]}" "tst_gui_region_hidpi-$percent"
        if [ $dpi = 144 ]; then
            WINEPREFIX=$prefix ORVIMET_COMPOSITED=1 ORVIMET_SHOTS="$(winpath "$logs/shots-$percent")" \
                run_test_exe "${found[tst_gui_win_shots]}" "tst_gui_win_shots-$percent"
        fi
        WINEPREFIX=$prefix timeout 60 "$wineserver" -w || WINEPREFIX=$prefix "$wineserver" -k
    done

    kill "$compositor" 2>/dev/null
    wait "$compositor" 2>/dev/null
}

if selected region; then
    region_e2e
fi
