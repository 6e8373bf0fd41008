#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its own ratio against the raw library.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
for b in $(find "${MIXORA_BUILD_DIR:-build}/bench" -type f -executable -name 'bench_*' | sort); do
    echo "== $b"
    "$b" "$@"
done
