#!/usr/bin/env bash
# Builds the Debian package of the workbench, its command-line tool and the simulator:
# build/packages/orbiqa_<version>_<arch>.deb. Install it with
#   sudo apt-get install ./build/packages/orbiqa_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target orbiqa orbiqa-cli orbiqa-sim orbiqa-icons orbiqa-man-pages orbiqa-changelog -j"$(nproc)"
(cd build && cpack -G DEB)
ls build/packages/orbiqa_*.deb
