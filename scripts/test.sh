#!/usr/bin/env bash
# Builds everything and runs the whole test suite (core, simulator, windows offscreen): each
# test binary whole in one process, so tests that share a process cannot disturb each other;
# run as root, the tests that open ports once more as an ordinary user; then every test on
# its own under ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd build

# run_whole TITLE COMMAND...: runs a test binary, shows its last line, or all of it on failure.
run_whole() {
    local title=$1 log
    shift
    log=$(mktemp)
    echo "== $title"
    if ! "$@" --gtest_brief=1 >"$log" 2>&1; then
        cat "$log"
        echo "$title: failed" >&2
        exit 1
    fi
    tail -n 1 "$log"
    rm -f "$log"
}

for binary in unit_tests integration_tests gui_tests; do
    run_whole "$binary, whole in one process" "tests/$binary"
done

# Technicians are ordinary users, whom the kernel holds to rules that root escapes (a port
# left in exclusive use, a folder without write permission). The tests that open ports or
# write files run again as such a user, from a copy of their binaries that the user can reach.
if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null; then
    plain=$(mktemp -d)
    trap 'rm -rf "$plain"' EXIT
    chmod 755 "$plain"
    mkdir -m 1777 "$plain/tmp"
    cp tests/unit_tests tests/integration_tests tests/gui_tests "$plain/"
    as_user() { runuser -u nobody -- env HOME="$plain/tmp" TMPDIR="$plain/tmp" QT_QPA_PLATFORM=offscreen "$@"; }
    run_whole "station files as an ordinary user" as_user "$plain/unit_tests" --gtest_filter='StationFile.*'
    run_whole "ports as an ordinary user" as_user "$plain/integration_tests" \
        --gtest_filter='LinkTest.*:CommandLayer.*:ConnectionList.*:TransferTest.*:FileOps.*:InteropTest.*:StationExchange.*:Sequence.*:*/Unplug.*'
    run_whole "windows as an ordinary user" as_user "$plain/gui_tests" \
        --gtest_filter='Shell.*:Terminal.*:TextEditor.*:ErrorBrowser.*:Stations*:FilesWindow.*:Diagnostics.*:StatusPanel.*:ControlPanel.*:ToolsWindows.*:Sequencer.*:Connecting.*:ConnectionDialogs.*:*LineWork*'
fi

ctest --output-on-failure -j2 --timeout 300

# Each fuzz target runs two thousand inputs on its corpus, when clang can build them
# (scripts/fuzz.sh); the inputs of a finding not fixed yet wait in tests/fuzz/open-findings.
# The seed and the count are fixed, so every run of the suite tries the same inputs: a new
# finding comes from scripts/fuzz.sh, never as a surprise in a test run.
cd ..
if command -v clang++ >/dev/null; then
    log=$(mktemp)
    for corpus in tests/fuzz/corpus/*/; do
        name=$(basename "$corpus")
        # A target with a finding not fixed yet would only find it again (tests/fuzz/README.md).
        if compgen -G "tests/fuzz/open-findings/$name-*" >/dev/null; then
            echo "== fuzzing $name: skipped, open finding in tests/fuzz/open-findings"
            continue
        fi
        echo "== fuzzing $name"
        if ! scripts/fuzz.sh "$name" 30 -seed=1 -runs=2000 >"$log" 2>&1; then
            tail -n 30 "$log"
            echo "fuzz_$name: finding in build-fuzz/findings/$name" >&2
            exit 1
        fi
    done
    rm -f "$log"
fi
