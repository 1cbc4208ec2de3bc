#!/usr/bin/env bash
# Runs one fuzz target for a while: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a name of tests/fuzz/corpus (error_log, link_reply, ...). Builds the target with
# clang, libFuzzer and the sanitizers in build-fuzz/, then fuzzes a copy of its corpus, so the
# inputs it finds do not land in the repository by themselves. What it finds (crash-*,
# leak-*, timeout-*, oom-*) is left in build-fuzz/findings/TARGET; a finding that is fixed
# goes into tests/fuzz/corpus/TARGET, so that every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
    echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2
corpus=tests/fuzz/corpus/$target
if [ ! -d "$corpus" ]; then
    echo "$target: no such fuzz target (see tests/fuzz/corpus)" >&2
    exit 2
fi

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f build-fuzz/CMakeCache.txt ]; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
          -DORBIQA_FUZZ=ON "${launcher[@]}" >/dev/null
fi
cmake --build build-fuzz --target "fuzz_$target" >/dev/null

work=build-fuzz/corpus/$target
findings=build-fuzz/findings/$target
mkdir -p "$work" "$findings"
cp -n "$corpus"/* "$work"/ 2>/dev/null || true
export QT_QPA_PLATFORM=offscreen
# Qt takes an image it cannot allocate for a null image and goes on, as the program does when
# malloc fails; the window targets let the sanitizer's allocator fail the same way.
case $target in
    layout_file | quick_ref) export ASAN_OPTIONS="allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}" ;;
esac
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The targets that read files write them anew for every input: on a memory file system that
# costs nothing, on a busy disk it costs more than the target itself.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
exec build-fuzz/tests/fuzz/"fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -artifact_prefix="$findings/" -print_final_stats=1 "$@" "$work"
