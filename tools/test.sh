#!/usr/bin/env bash
# Set up, build and run every test: the Linux suite with CTest, then the Windows build under Wine.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/tools/setup.sh" "$here/build" RelWithDebInfo || exit 1

status=0
(cd "$here/build" && ctest --output-on-failure --timeout 900 -j2) || status=1

if [ -x "$here/tools/windows/ci.sh" ] && [ "${ORVIMET_SKIP_WINDOWS:-0}" != 1 ]; then
    "$here/tools/windows/ci.sh" || status=1
fi
exit $status
