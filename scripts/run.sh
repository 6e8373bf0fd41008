#!/usr/bin/env bash
# Sets up, builds and starts the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
BIN="${MIXORA_BUILD_DIR:-build}/mixora/mixora"
if [ ! -x "$BIN" ]; then
    echo "The build did not produce the main program ($BIN)."
    exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting Mixora on the offscreen platform (Ctrl+C ends it)."
    export QT_QPA_PLATFORM=offscreen
fi
exec "$BIN" "$@"
