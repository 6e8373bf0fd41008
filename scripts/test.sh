#!/usr/bin/env bash
# Sets up, builds and runs every test, then prints CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd "${MIXORA_BUILD_DIR:-build}"
ctest --output-on-failure --parallel "$(nproc)" "$@"
