#!/usr/bin/env bash
# Builds what the demo runs (the workbench, the simulator and the command-line tool), starts
# four simulated controllers (a FRAMEWORK robot, a KORVEXIA prealigner, a controller at its
# command line, whose disk the file manager shows, and a KORVEXIA robot for the monitoring and
# motion tools) registered as COM ports with connections of their own, and opens the workbench
# with a terminal on the robot and one on the prealigner, side by side. Without a display it
# shows a conversation with the command-line tool instead.
# The user's other connections are left alone; the simulators' entries go when they stop.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target orbiqa orbiqa-sim orbiqa-cli -j"$(nproc)"

pids=()
runtime=""
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -n "$runtime" ]; then rm -rf "$runtime"; fi
}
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
# The toolkit wants a runtime folder of the user's own (not there under su or sudo) ...
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ] || [ ! -O "$XDG_RUNTIME_DIR" ] ||
    [ "$(stat -c %a "$XDG_RUNTIME_DIR")" != 700 ]; then
    runtime=$(mktemp -d)  # mode 0700
    export XDG_RUNTIME_DIR=$runtime
fi
# ... and on a Wayland desktop without Qt's Wayland plugin it goes through X11 without a word.
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ] &&
    ! compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland*" >/dev/null; then
    export QT_QPA_PLATFORM=xcb
fi
# Other windows open on the KORVEXIA robot, for this run only (the user's Preferences stay).
build/orbiqa --open-terminal "Sim FRAMEWORK robot" --open-terminal "Sim KORVEXIA prealigner" --tile \
    --default-connection "Sim KORVEXIA robot"
