#!/bin/sh
# Fault soak of the block transfer: the four pairings of ends at once (each is bound by the
# line, not the CPU), the same files and fault streams for each, then one table.
# Usage: bench/soak.sh [RUNS [RATE [SEED]]]   (defaults 200, 2000, 1)
#   BUILD: the build folder (default build); LOGS: where each pairing's run log goes
#   (default a new temporary folder); CAP: seconds before a run is killed (default 240);
#   SHARDS: processes a pairing's runs are split between (default 1; the runs are the same);
#   PAIRS: the pairings to run (default all four: xsend-rx sx-xrecv sx-rx sim-get).
set -eu
runs=${1:-200}
rate=${2:-2000}
seed=${3:-1}
build=${BUILD:-build}
cap=${CAP:-240}
shards=${SHARDS:-1}
logs=${LOGS:-$(mktemp -d)}
mkdir -p "$logs"
bench="$build/bench/bench_soak"
for tool in "$bench" "$build/orbiqa-cli"; do
    [ -x "$tool" ] || { echo "soak: build $tool first" >&2; exit 2; }
done
for tool in sx rx socat; do
    command -v "$tool" >/dev/null || { echo "soak: $tool is not installed" >&2; exit 2; }
done

pairs=${PAIRS:-xsend-rx sx-xrecv sx-rx sim-get}
pids=""
for pair in $pairs; do
    shard=0
    while [ "$shard" -lt "$shards" ]; do
        first=$((runs * shard / shards))
        count=$((runs * (shard + 1) / shards - first))
        if [ "$count" -gt 0 ]; then
            nice "$bench" --pair "$pair" --runs "$count" --first "$first" --rate "$rate" --seed "$seed" \
                --cap "$cap" --cli "$build/orbiqa-cli" --log "$logs/$pair.$shard.tsv" \
                >/dev/null 2>"$logs/$pair.$shard.err" &
            pids="$pids $!"
        fi
        shard=$((shard + 1))
    done
done
status=0
for pid in $pids; do wait "$pid" || status=1; done

echo "$runs runs a pairing, one fault in $rate bytes, seed $seed, cap $cap s; run logs in $logs"
echo
header=--header
for pair in $pairs; do
    "$bench" --pair "$pair" --summarize $header --cap "$cap" "$logs/$pair".*.tsv || status=1
    header=
done
exit $status
