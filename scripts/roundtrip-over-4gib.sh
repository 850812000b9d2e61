#!/usr/bin/env bash
# Round-trips a database file larger than 4 GiB through `tvl backup`, `tvl verify` and
# `tvl restore`, and checks the sizes, the bytes and each command's peak memory, which must stay
# flat whatever the file's size. Not a test and not run by CI: it takes minutes and needs about
# 4.2 GiB of free disk for the restored copy. Everything it writes is removed at the end.
#   scripts/roundtrip-over-4gib.sh [WORK_FOLDER]     (default build/over-4gib)
# Needs /usr/bin/time (Debian package "time"; scripts/install-deps.sh --bench).
set -euo pipefail
cd "$(dirname "$0")/.."

work=${1:-build/over-4gib}
build=build/over-4gib-build
# Past 2^32, and a multiple of none of the copy's buffers.
size=$((4 * 1024 * 1024 * 1024 + 123457))
limit_kib=8192

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVL_BUILD_GUI=OFF -DTVL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tvl >/dev/null
tvl=$build/src/cli/tvl

mkdir -p "$work"
trap 'rm -f "$work/Zorvana.mdb" "$work/big.Tvl" "$work/restored.mdb" "$work"/.tvl-*.tmp' EXIT
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((size / 1024 + 1024 * 1024)) ]; then
    echo "not enough free space in $work: $((free_kib / 1024)) MiB" >&2
    exit 1
fi

# Sparse, so the source costs no disk: zeros, with blocks of random bytes at the start, across
# the 2 GiB and 4 GiB marks (where 32-bit counters would wrap) and at the end, so that a block
# dropped, doubled or misplaced anywhere changes the bytes.
db=$work/Zorvana.mdb
rm -f "$db"
truncate -s "$size" "$db"
for offset in 0 $((2 ** 31 - 524288)) $((2 ** 32 - 524288)) $((size - 1048576)); do
    head -c 1048576 /dev/urandom |
        dd of="$db" bs=1M seek="$offset" oflag=seek_bytes conv=notrunc status=none
done

# Runs tvl under /usr/bin/time and prints its wall time and peak resident memory; fails when
# the command fails or its memory passes the limit.
measure() {
    local what=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$tvl" --quiet "$@"
    read -r seconds peak_kib <"$work/time"
    printf '%-8s %8s s  peak RSS %6s KiB\n' "$what" "$seconds" "$peak_kib"
    if [ "$peak_kib" -gt "$limit_kib" ]; then
        echo "$what: peak memory $peak_kib KiB is over $limit_kib KiB" >&2
        exit 1
    fi
}

measure backup backup "$db" -o "$work/big.Tvl"
measure verify verify "$work/big.Tvl"
measure restore restore "$work/big.Tvl" -o "$work/restored.mdb"

original=$(stat -c %s "$db")
restored=$(stat -c %s "$work/restored.mdb")
echo "database $original bytes, backup $(stat -c %s "$work/big.Tvl") bytes, restored $restored bytes"
[ "$restored" -eq "$original" ] || { echo "sizes differ" >&2; exit 1; }
sha256sum "$db" "$work/restored.mdb"
cmp "$db" "$work/restored.mdb"
echo "identical"
