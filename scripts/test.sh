#!/usr/bin/env bash
# Builds everything and runs the whole test suite (core, simulator, windows offscreen): each
# test binary whole in one process, so tests that share a process cannot disturb each other,
# then every test on its own under ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd build
for binary in unit_tests integration_tests gui_tests; do
    echo "== $binary, whole in one process"
    if ! tests/$binary --gtest_brief=1 >"tests/$binary.log" 2>&1; then
        cat "tests/$binary.log"
        echo "$binary failed when run whole in one process" >&2
        exit 1
    fi
    tail -n 1 "tests/$binary.log"
done
ctest --output-on-failure -j2 --timeout 300
