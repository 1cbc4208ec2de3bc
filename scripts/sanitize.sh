#!/usr/bin/env bash
# Builds the tests with the sanitizers and runs each test binary whole:
#  - AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/: a use after free, an
#    overflow or undefined behaviour fails it;
#  - ThreadSanitizer in build-tsan/: a data race between the window thread and a line thread
#    (or any other) fails it.
# `scripts/sanitize.sh thread` runs the ThreadSanitizer part alone, `address` the other one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
which="${1:-all}"
export QT_QPA_PLATFORM=offscreen

run_all() {
    local dir="$1" label="$2" skip="${3:-}"
    for binary in unit_tests integration_tests gui_tests; do
        echo "== $binary under $label"
        (cd "$dir" && tests/$binary --gtest_brief=1 ${skip:+--gtest_filter=-$skip})
    done
}

if [ "$which" = all ] || [ "$which" = address ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
    cmake --build build-sanitize --target unit_tests integration_tests gui_tests orbiqa-sim orbiqa-cli
    ASAN_OPTIONS=detect_leaks=0 run_all build-sanitize "AddressSanitizer and UndefinedBehaviorSanitizer"
fi

if [ "$which" = all ] || [ "$which" = thread ]; then
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
    cmake --build build-tsan --target unit_tests integration_tests gui_tests orbiqa-sim orbiqa-cli
    # Qt itself is not built with the sanitizer: what it does inside its own locks is not
    # seen, so reports whose every frame is Qt's are left out (scripts/tsan.supp).
    # The tests that start other programs (the command-line tool, lrzsz, the simulator's own
    # executable) are left out: Qt starts a process with a clone the sanitizer cannot follow,
    # and its view of every lock after that is wrong. They test what a program prints, not
    # threads.
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp" \
        run_all build-tsan ThreadSanitizer \
        '*Cli*:InteropTest.*:LostAckTest.*:Simulator.ExecutablePrintsItsDeviceAndRegistersThePort'
fi
