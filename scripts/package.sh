#!/usr/bin/env bash
# Builds Mixora and its Debian package into build/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd "${MIXORA_BUILD_DIR:-build}"
cpack -G DEB
ls -1 packages/*.deb
