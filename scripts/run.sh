#!/usr/bin/env bash
# Sets up, builds and runs the system on the simulated board.
# The root of the simulated board is $K48_ROOT (default ./k48-root).
# With an X display the 800x480 screen is shown there; without one it runs offscreen.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK48_TESTS=OFF
export K48_ROOT="${K48_ROOT:-$PWD/k48-root}"
platform=offscreen
[ -n "${DISPLAY:-}" ] && platform=xcb
echo "zuvK48N: root $K48_ROOT, port offset ${K48_PORT_OFFSET:-0}, platform $platform (Ctrl-C ends it)"
exec "$here/build/zuvK48N" -platform "$platform" "$@"
