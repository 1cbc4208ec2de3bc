#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/ and
# runs each test binary whole: a use after free, an overflow or undefined behaviour fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-sanitize --target unit_tests integration_tests gui_tests orbiqa-sim orbiqa-cli
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
cd build-sanitize
for binary in unit_tests integration_tests gui_tests; do
    echo "== $binary under the sanitizers"
    tests/$binary --gtest_brief=1
done
