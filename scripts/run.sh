#!/usr/bin/env bash
# Sets up, builds and starts the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
BIN="${MIXORA_BUILD_DIR:-build}/mixora/shell/mixora"
if [ ! -x "$BIN" ]; then
    echo "The main program is not part of this build yet; the libraries and tests are built."
    exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting Mixora on the offscreen platform."
    export QT_QPA_PLATFORM=offscreen
fi
exec "$BIN" "$@"
