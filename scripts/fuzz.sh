#!/usr/bin/env bash
# Fuzzes the restore, the round trip and the two inflaters against each other with libFuzzer
# (targets in fuzz/).
#   scripts/fuzz.sh [SECONDS]         each target for SECONDS (default 60) under AddressSanitizer
#                                     and UndefinedBehaviorSanitizer; what CI runs
#   scripts/fuzz.sh --long SECONDS    long runs by hand: UndefinedBehaviorSanitizer only, several
#                                     times more inputs a second, then every input kept is run
#                                     again under both sanitizers, leaks included
# The corpus grows in build/fuzz/corpus/<target> from the seeds in fuzz/corpus/<target> (and, for
# inflaters, those of restore too); a failing input is saved in build/fuzz/artifacts/ and the run
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."

long=0
if [ "${1:-}" = --long ]; then
    long=1
    shift
fi
seconds=${1:-60}
out=build/fuzz
targets=(restore roundtrip inflaters)
# Room to cross the codec's 65,536-byte pieces: a small backup can expand past them, a round trip
# has to start from that much data.
declare -A max_len=([restore]=16384 [roundtrip]=70000 [inflaters]=16384)
declare -A seeds=([restore]=fuzz/corpus/restore [roundtrip]=fuzz/corpus/roundtrip
    [inflaters]="fuzz/corpus/inflaters fuzz/corpus/restore")

# Builds the targets with clang and the given sanitizers into the given folder.
build() {
    cmake -S . -B "$1" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTVL_FUZZ=ON -DTVL_SANITIZERS="$2" -DTVL_ISAL=ON -DTVL_BUILD_TESTS=OFF -DTVL_BUILD_GUI=OFF \
        -DTVL_WERROR=ON >/dev/null
    cmake --build "$1" -j "$(nproc)" --target fuzz_restore fuzz_roundtrip fuzz_inflaters >/dev/null
}

# Every restore ends with fsync; on a memory file system that costs nothing, which leaves the
# time to the code under test.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
# Without ASan the C library's malloc serves the codec's large buffers; keep freed memory in the
# process so that each input does not pay for fresh pages.
fast_malloc=glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=33554432

# Runs one target; on failure shows the end of its log and stops everything.
fuzz() {
    local bin=$1 target=$2
    shift 2
    local log=$out/$target.log
    mkdir -p "$out/corpus/$target" "$out/artifacts"
    if ! "$bin/fuzz/fuzz_$target" -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$out/artifacts/$target-" "$@" \
        "$out/corpus/$target" ${seeds[$target]} >"$log" 2>&1; then
        tail -n 80 "$log"
        echo "fuzz_$target failed; the input is in $out/artifacts/" >&2
        exit 1
    fi
    echo "fuzz_$target: $(grep -Eo 'number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$') inputs," \
        "$(ls "$out/corpus/$target" | wc -l) in the corpus"
}

build "$out/asan" address,undefined
if [ "$long" = 1 ]; then
    build "$out/ubsan" undefined
    for target in "${targets[@]}"; do
        GLIBC_TUNABLES=$fast_malloc fuzz "$out/ubsan" "$target" -max_total_time="$seconds"
    done
    # -runs=0: run each input of the corpus once, no mutations.
    for target in "${targets[@]}"; do
        fuzz "$out/asan" "$target" -runs=0
    done
else
    for target in "${targets[@]}"; do
        fuzz "$out/asan" "$target" -max_total_time="$seconds"
    done
fi
