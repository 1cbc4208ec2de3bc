#!/usr/bin/env bash
# Builds everything and runs the whole test suite (core, simulator, windows offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j2 --timeout 300
