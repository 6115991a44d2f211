#!/usr/bin/env bash
# Set up, build and start Orvimet Screen Recorder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/tools/setup.sh" "$here/build-release" Release -DORVIMET_BUILD_TESTS=OFF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<MSG

Orvimet Screen Recorder is built ($here/build-release/orvimet-screen-recorder),
but this machine has no display to show its window on (neither DISPLAY nor WAYLAND_DISPLAY is set).
Start it on a virtual display instead:

    xvfb-run -a -s "-screen 0 1920x1080x24" bash tools/run.sh

MSG
    exit 2
fi
exec "$here/build-release/orvimet-screen-recorder" "$@"
