#!/usr/bin/env bash
# Builds the project, starts a simulated controller and talks to it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
personality="${1:-korvexia-full}"
sim_out=$(mktemp)
build/orbiqa-sim --personality "$personality" >"$sim_out" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null; rm -f "$sim_out"' EXIT
for _ in $(seq 50); do [ -s "$sim_out" ] && break; sleep 0.1; done
device=$(head -n 1 "$sim_out")
echo "Simulated controller ($personality) on $device"
cli() { echo "\$ orbiqa-cli --port $device $*"; build/orbiqa-cli --port "$device" "$@" || echo "(exit $?)"; echo; }
cli ident
cli exec .pos
cli query STA_ --hex
cli exec nonsense
cli stop
