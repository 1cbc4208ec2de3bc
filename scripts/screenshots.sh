#!/usr/bin/env bash
# Remakes the pictures in docs/screenshots (offscreen, against simulated controllers), then
# the user manual that shows them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build/orbiqa-screenshots docs/screenshots
cmake --build build --target orbiqa-manual
