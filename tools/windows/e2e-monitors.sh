# Two monitors on Windows' own stack, as a laptop with an external monitor left of it: sourced by
# run-tests.sh (with its Wine settings, run_test_exe, pass, fail and the end-to-end helpers).
#
# Xvfb offers Wine one monitor only, so this part starts an X server of its own: Debian's Xorg
# with the dummy video driver, whose RandR outputs DUMMY0 and DUMMY1 become the primary
# 1920 x 1080 at 0,0 and a 1280 x 1024 monitor left of it, at -1280,0 on the Windows desktop.
# The Wine session of the run belongs to the run's own display, so it ends first; this part runs
# one of its own on the two monitors, with a compositing manager (Windows always composites):
#   - tst_gui_region_screens: overlays and frames on both monitors, a region across the border,
#     clicks through the frames, and the left monitor switched off and on while idle;
#   - tst_gui_win_monitors: the monitor list, its choice across a restart, the capture method
#     of each target, recordings of the left monitor and of regions on it and across the border
#     compared with the screen, and the left monitor switched off and on during a recording;
#   - the real program (win-driver.exe monitors): centred on the primary, the stored choice of
#     the left monitor recorded at its size and kept across a restart.
# Switching the left monitor off is `xrandr --output DUMMY1 --off`, and on again the layout
# below. Wine 8 then updates its monitor list but tells no program; the tests broadcast the
# WM_DISPLAYCHANGE that Windows sends after a change of the displays.
# After such a change Wine's desktop thread can sleep through the messages sent to it, which hangs
# every Windows process there; wake-desktop.c wakes it twice a second.
# Xorg runs as root here (as in CI) and needs no console (-sharevts -novtswitch); its log and
# the screenshots (shots-monitors/) land in the test logs.

monitors_xrandr_on="xrandr --fb 3200x1080 --output DUMMY0 --mode 1920x1080 --pos 1280x0 --primary --output DUMMY1 --mode 1280x1024_60 --pos 0x0"
monitors_xrandr_off="xrandr --output DUMMY1 --off"
# The left monitor at 1024 x 768, as after a change of its resolution.
monitors_xrandr_smaller="xrandr --fb 2944x1080 --output DUMMY0 --mode 1920x1080 --pos 1024x0 --primary --output DUMMY1 --mode 1024x768 --pos 0x0"

# Writes the dummy driver's configuration: two virtual heads, room for both side by side.
monitors_xorg_conf() { # file
    cat >"$1" <<'EOF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
    Option "VirtualHeads" "2"
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 4096 2160
    EndSubSection
EndSection
EOF
}

# Starts Xorg on the first free display number from 160 on: its number in monitors_display, its
# process id in monitors_xorg.
monitors_display=
monitors_xorg=
monitors_start_xorg() { # config log
    local n waited
    for n in $(seq 160 199); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xorg ":$n" -config "$1" -noreset -nolisten tcp -sharevts -novtswitch \
            +extension RANDR +extension Composite -logfile "$2" >/dev/null 2>&1 &
        monitors_xorg=$!
        for waited in $(seq 100); do
            if DISPLAY=":$n" xrandr --query >/dev/null 2>&1; then
                monitors_display=$n
                return 0
            fi
            # Another server took the number meanwhile: try the next one.
            kill -0 "$monitors_xorg" 2>/dev/null || break
            sleep 0.1
        done
        kill "$monitors_xorg" 2>/dev/null
        wait "$monitors_xorg" 2>/dev/null
        monitors_xorg=
    done
    return 1
}

# The monitors as xrandr lists them: "DUMMY0 1920x1080+1280+0 DUMMY1 1280x1024+0+0 ".
monitors_listed() {
    xrandr --listmonitors |
        sed -n 's/^ *[0-9]*: [+*]*\(DUMMY[0-9]*\) \([0-9]*\)\/[0-9]*x\([0-9]*\)\/[0-9]*+\([0-9]*\)+\([0-9]*\).*/\1 \2x\3+\4+\5/p' |
        sort | tr '\n' ' '
}

monitors_expected="DUMMY0 1920x1080+1280+0 DUMMY1 1280x1024+0+0 "

# Makes the two monitors (again) on the current display; true when xrandr then shows exactly them.
monitors_layout() {
    $monitors_xrandr_on && [ "$(monitors_listed)" = "$monitors_expected" ]
}

# Before each run of a test executable (a second one too): the two monitors. A test that ended
# early may have left the left monitor off; Wine then gets a moment to see it back before Qt, at
# its start, reads the monitors.
monitors_restore() {
    [ "$(monitors_listed)" = "$monitors_expected" ] && return 0
    monitors_layout && sleep 3
}

# The command line the tests run for a change of the displays: the xrandr command, its output
# and exit status appended, with the time, to the part's xrandr log. Wine hands it to /bin/sh
# inside double quotes, so it has none of its own.
monitors_logged() { # command
    printf '{ date +%%T.%%N; echo + %s; %s; echo exit $?; } >>%s 2>&1' "$1" "$1" "$logs/xrandr-monitors.log"
}

monitors_e2e() {
    local started screens_exe monitors_exe
    started=$(date +%s)
    screens_exe=$(find "$build_dir" -path "$build_dir/deploy" -prune -o -name tst_gui_region_screens.exe -type f -print | head -n1)
    monitors_exe=$(find "$build_dir" -path "$build_dir/deploy" -prune -o -name tst_gui_win_monitors.exe -type f -print | head -n1)
    if [ -z "$screens_exe" ] || [ -z "$monitors_exe" ]; then
        fail "monitors: tst_gui_region_screens.exe or tst_gui_win_monitors.exe missing in $build_dir"
        return
    fi
    if ! command -v Xorg >/dev/null || [ ! -f /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
        ! command -v xrandr >/dev/null || ! command -v xcompmgr >/dev/null; then
        fail "monitors: Xorg, its dummy driver, xrandr or xcompmgr is not installed (setup-runtime.sh installs them)"
        return
    fi
    if [ "$(id -u)" -ne 0 ]; then
        fail "monitors: Xorg with the dummy driver needs root here"
        return
    fi

    # The run's Wine session shows its windows on the run's display; the monitors are another.
    timeout 30 "$wineserver" -w || "$wineserver" -k

    local scratch n
    scratch=$(mktemp -d /tmp/orvimet-win-monitors.XXXXXX)
    monitors_xorg_conf "$scratch/xorg.conf"
    if ! monitors_start_xorg "$scratch/xorg.conf" "$logs/xorg-monitors.log"; then
        fail "monitors: Xorg did not start (log $logs/xorg-monitors.log)"
        rm -rf "$scratch"
        return
    fi
    n=$monitors_display
    local run_display=$DISPLAY
    export DISPLAY=:$n
    xrandr --newmode 1280x1024_60 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
    xrandr --addmode DUMMY1 1280x1024_60
    if monitors_layout; then
        pass "monitors: Xorg's dummy driver shows DUMMY0 1920x1080 at 1280,0 and DUMMY1 1280x1024 at 0,0 (display :$n)"
        xcompmgr >"$logs/xcompmgr-monitors.log" 2>&1 &
        local compositor=$!
        # Wine's desktop thread can sleep through a message after a change of the displays
        # (wake-desktop.c); it is woken twice a second.
        local waker=
        if gcc -O2 -o "$scratch/wake-desktop" "$here/wake-desktop.c" -lX11 2>"$logs/wake-desktop.log"; then
            "$scratch/wake-desktop" >>"$logs/wake-desktop.log" 2>&1 &
            waker=$!
        else
            fail "monitors: wake-desktop.c does not build (log $logs/wake-desktop.log)"
        fi
        "$wineserver" -p5
        mkdir -p "$logs/shots-monitors"
        rm -f "$logs/xrandr-monitors.log"
        export ORVIMET_SECOND_SCREEN_OFF=$(monitors_logged "$monitors_xrandr_off") \
            ORVIMET_SECOND_SCREEN_ON=$(monitors_logged "$monitors_xrandr_on") \
            ORVIMET_SECOND_SCREEN_SMALLER=$(monitors_logged "$monitors_xrandr_smaller")

        local exe failed_before
        for exe in "$screens_exe" "$monitors_exe"; do
            failed_before=$failed
            ORVIMET_COMPOSITED=1 ORVIMET_SHOTS="$(winpath "$logs/shots-monitors")" \
                test_run_setup=monitors_restore run_test_exe "$exe"
            if [ $failed -gt $failed_before ] && [ -f "$logs/xrandr-monitors.log" ]; then
                echo "    the display changes the tests made (xrandr-monitors.log):"
                tail -n 24 "$logs/xrandr-monitors.log" | sed 's/^/      /'
            fi
        done

        local deploy=${ORVIMET_WIN_APP_DIR:-$build_dir/deploy}
        if monitors_layout && e2e_ready "$deploy" monitors; then
            local out log=$logs/monitors-driver.log
            out=$(mktemp -d /tmp/orvimet-win-monitors-e2e.XXXXXX)
            (cd "$deploy" && env -u WINEPATH timeout -k 10 400 "$wine" "$driver" monitors \
                "$(winpath "$deploy/orvimet-screen-recorder.exe")" 2 "$(winpath "$out")") >"$log" 2>&1 ||
                fail "monitors: driver failed (log $log)"
            driver_report monitors "$log"
            find "$out" -maxdepth 1 -name 'zaznam_*.mp4' -type f -exec mv {} "$logs/monitors-left.mp4" \;
            rm -rf "$out"
            clear_settings
        fi
        unset ORVIMET_SECOND_SCREEN_OFF ORVIMET_SECOND_SCREEN_ON ORVIMET_SECOND_SCREEN_SMALLER

        # Every Windows process of this session ends before its display goes.
        timeout 30 "$wineserver" -w || "$wineserver" -k
        kill "$compositor" $waker 2>/dev/null
        wait "$compositor" $waker 2>/dev/null
    else
        fail "monitors: xrandr could not make the two monitors (display :$n): $(xrandr --listmonitors 2>&1 | tr '\n' ' ')"
    fi
    export DISPLAY=$run_display
    kill "$monitors_xorg" 2>/dev/null
    wait "$monitors_xorg" 2>/dev/null
    rm -rf "$scratch"
    echo "windows timing: two monitors $(($(date +%s) - started)) s"
}

if selected monitors; then
    monitors_e2e
fi
