#!/usr/bin/env bash
# Builds the project, starts four simulated controllers (a FRAMEWORK robot, a KORVEXIA
# prealigner, a controller at its command line, whose disk the file manager shows, and a
# KORVEXIA robot for the monitoring and motion tools) registered as COM ports with connections of their own, and opens the workbench
# on them. Without a display it shows a conversation with the command-line tool instead.
# The user's other connections are left alone; the simulators' entries go when they stop.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

start_sim() {  # personality COMn connection-name
    local out
    out=$(mktemp)
    build/orbiqa-sim --personality "$1" --register "$2" --connection "$3" >"$out" &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.1; done
    echo "Simulated $1 on $(head -n 1 "$out") as $2, connection \"$3\""
    rm -f "$out"
}
start_sim framework-current COM17 "Sim FRAMEWORK robot"
start_sim korvexia-prealigner COM18 "Sim KORVEXIA prealigner"
# A controller at its command line: the file manager browses and copies its disk.
start_sim qrx COM19 "Sim QRX command line"
# A KORVEXIA robot with yaw and station sets: diagnostics, status and control panel, and the
# example sequence data/examples/pick-and-place.seq.
start_sim korvexia-yaw COM20 "Sim KORVEXIA robot"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo
    echo "No display here (DISPLAY and WAYLAND_DISPLAY are not set): the workbench needs a desktop."
    echo "A conversation with the robot through the command-line tool instead:"
    for cmd in ident "exec .pos" "query STA_ --hex" dir; do
        echo "\$ orbiqa-cli --connection \"Sim FRAMEWORK robot\" $cmd"
        # shellcheck disable=SC2086
        build/orbiqa-cli --connection "Sim FRAMEWORK robot" $cmd || true
        echo
    done
    exit 0
fi
build/orbiqa
