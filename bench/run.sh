#!/usr/bin/env bash
# Measures tvl's restore, verify and backup against plain zlib and ISA-L loops and other tools,
# and prints medians and ratios; then the peak memory of a restore from 64 MiB to 4 GiB. Not a
# test: it takes minutes and its times depend on the machine. Tools: scripts/install-deps.sh
# --bench.
#
#   bench/run.sh [--rounds N] [--size MIB] [--database FILE] [--work DIR] [--priority]
#                [restore] [verify] [backup] [memory]
#
#   --rounds N   how many times each command runs, in turn with the others (default 10)
#   --priority   run the timed commands at a raised priority (nice -10; root only), so that
#                other programs on a busy machine take less of their time
#   --size MIB   size of the database for the restore and verify (default 256)
#   --database FILE
#                restore and verify a backup of FILE instead of the generated database: how
#                fast it goes depends on how well the data compresses (the generated one about
#                2.3:1; real Access databases 5:1 and more)
#   --work DIR   keep the generated inputs in DIR and reuse them next time (default: a fresh
#                temporary folder, removed at the end)
#   restore, verify, backup, memory: run only these parts (default: all four)
#
# Exit status 1 when a result is wrong (a restore that differs from its database, a backup that
# differs from zlib's, a verify that fails); a time over its target is printed but does not fail
# the run.
set -euo pipefail

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
}

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=10
size_mib=256
work=
database=
priority=()
parts=()
while [ $# -gt 0 ]; do
    case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --size) size_mib=$2; shift 2 ;;
    --database) database=$(realpath "$2"); shift 2 ;;
    --work) work=$2; shift 2 ;;
    --priority) priority=(nice -n -10); shift ;;
    restore | verify | backup | memory) parts+=("$1"); shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done
[ ${#parts[@]} -gt 0 ] || parts=(restore verify backup memory)
if [ ${#priority[@]} -gt 0 ] && [ "$(id -u)" -ne 0 ]; then
    echo "bench: --priority needs root" >&2
    exit 1
fi

for tool in hyperfine pigz zlib-flate python3 cmake cc /usr/bin/time; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench: $tool is missing; run scripts/install-deps.sh --bench" >&2
        exit 1
    fi
done

# The inputs are hundreds of megabytes: they go to a temporary folder, never into the checkout.
if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/tvl-bench.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
case "$work/" in
"$repo"/*) echo "bench: $work is inside the checkout; choose a folder outside it" >&2; exit 1 ;;
esac
# The largest moment: both databases and their backups, plus a 4 GiB restore.
need_kib=$(((size_mib * 3 + 64 * 4 + 4096 + 512) * 1024))
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$need_kib" ]; then
    echo "bench: $work has $((free_kib / 1024)) MiB free; it needs $((need_kib / 1024)) MiB" >&2
    exit 1
fi

echo "== Building (Release) and generating inputs in $work"
build=$repo/build/bench
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVL_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target tvl -j "$(nproc)" >/dev/null
tvl=$build/src/cli/tvl
echo "   $("$tvl" --version | paste -sd " ")"
# Built like any small C programs, against the same zlib and ISA-L as tvl.
cc -O2 -o "$work/zpipe_baseline" "$repo/bench/zpipe_baseline.c" -lz
baseline=$work/zpipe_baseline
cc -O2 -o "$work/isal_baseline" "$repo/bench/isal_baseline.c" -lisal
isal=$work/isal_baseline

# A database and its backup, made once and kept when --work is given. Each is made under another
# name first, so that an interrupted run leaves nothing that looks finished.
make_database() { # MIB NAME
    if [ ! -s "$work/$2.mdb" ]; then
        python3 "$repo/bench/make_pos_db.py" "$work/$2.part" "$1"
        mv "$work/$2.part" "$work/$2.mdb"
    fi
    [ -s "$work/$2.Tvl" ] || "$tvl" backup --quiet "$work/$2.mdb" -o "$work/$2.Tvl" --force
}

# The database that the restore and verify run on, without its extension, in $db: the given one
# (its backup made in the work folder), or the generated one.
choose_database() {
    if [ -n "$database" ]; then
        db=$work/given
        ln -sf "$database" "$db.mdb"
        "$tvl" backup --quiet "$db.mdb" -o "$db.Tvl" --force
    else
        make_database "$size_mib" "pos$size_mib"
        db=$work/pos$size_mib
    fi
}

mib() { # FILE
    echo "$(($(stat -L -c %s "$1") / 1048576)) MiB"
}

# hyperfine runs all the runs of one command before the next, so a burst of load from other
# programs would land on one command only. Here each round runs every command once, in a new
# random order, so that whatever one run leaves behind does not always land on the same command.
# The summary pools the rounds.
compare() { # NAME PREPARE COMMAND-NAME COMMAND ...
    local name=$1 prepare=$2
    shift 2
    local names=() commands=()
    while [ $# -gt 0 ]; do
        names+=("$1")
        commands+=("$2")
        shift 2
    done
    rm -f "$work/$name"-*.json # a kept work folder may hold an earlier run's
    echo "  load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    local round i args
    for round in $(seq "$rounds"); do
        args=()
        for i in $(shuf -i 0-$((${#names[@]} - 1))); do
            args+=(-n "${names[i]}" "${commands[i]}")
        done
        "${priority[@]}" hyperfine --style basic --runs 1 --prepare "$prepare" \
            --export-json "$(printf '%s/%s-%03d.json' "$work" "$name" "$round")" \
            "${args[@]}" >/dev/null
    done
    echo "  load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
}

status=0
check_same() { # WHAT FILE FILE
    if cmp -s "$2" "$3"; then
        echo "  $1: identical"
    else
        echo "  $1: DIFFERENT" >&2
        status=1
    fi
}

q() { printf '%q' "$1"; }

restore_part() {
    local db in out
    choose_database
    in=$(q "$db.Tvl")
    out=$(q "$work/out.mdb")
    echo
    echo "== Restore of a $(mib "$db.mdb") database from a $(mib "$db.Tvl") backup"
    # The restore must give back the database; this run also brings the backup into the cache.
    rm -f "$work/out.mdb"
    "$tvl" restore --quiet "$db.Tvl" -o "$work/out.mdb"
    check_same "restored database vs original" "$db.mdb" "$work/out.mdb"
    "$isal" "$db.Tvl" "$work/out.mdb"
    check_same "ISA-L loop's database vs original" "$db.mdb" "$work/out.mdb"
    # Every run starts from the same state whatever ran before it: the last output written to
    # disk, then deleted. Without the first sync, deleting the output of a run that did not
    # flush throws away its unwritten pages instead, and on a VM the run after that one paid up
    # to half a second more; with it, no run leaves its flushing to whoever runs next either.
    compare restore "sync; rm -f $out; sync" \
        "tvl restore" "$(q "$tvl") restore --quiet $in -o $out" \
        "zlib loop, fsync" "$(q "$baseline") -d --fsync $in $out" \
        "zlib loop, no fsync" "$(q "$baseline") -d $in $out" \
        "ISA-L loop, writeback, fsync" "$(q "$isal") --writeback --fsync $in $out" \
        "pigz -dz, no fsync" "pigz -dz < $in > $out" \
        "zlib-flate, no fsync" "zlib-flate -uncompress < $in > $out"
    rm -f "$work/out.mdb"
    python3 "$repo/bench/summary.py" --subject "tvl restore" \
        --target "zlib loop, fsync=0.50" "$work"/restore-*.json
    echo "  tvl restore flushes the database to disk before renaming it into place, as the loops"
    echo "  with fsync do: the fair yardstick is \"zlib loop, fsync\", and \"ISA-L loop,"
    echo "  writeback, fsync\" (which asks the kernel to write back every 8 MiB, as tvl does) is"
    echo "  the floor. The others end with the data still in memory."
}

verify_part() {
    local db in
    choose_database
    in=$(q "$db.Tvl")
    echo
    echo "== Verify of a $(mib "$db.Tvl") backup of a $(mib "$db.mdb") database"
    if "$tvl" verify --quiet "$db.Tvl"; then
        echo "  tvl verify: OK"
    else
        echo "  tvl verify: FAILED" >&2
        status=1
    fi
    # Nothing is written: every command expands the backup and throws the bytes away.
    compare verify "true" \
        "tvl verify" "$(q "$tvl") verify --quiet $in" \
        "zlib loop" "$(q "$baseline") -d $in /dev/null" \
        "ISA-L loop" "$(q "$isal") $in /dev/null" \
        "pigz -dz" "pigz -dz < $in > /dev/null" \
        "zlib-flate" "zlib-flate -uncompress < $in > /dev/null"
    python3 "$repo/bench/summary.py" --subject "tvl verify" \
        --target "zlib loop=0.50" "$work"/verify-*.json
    echo "  All of them expand the whole backup and check its Adler-32; the ISA-L loop is the floor."
}

backup_part() {
    make_database 64 pos64
    local in
    in=$(q "$work/pos64.mdb")
    echo
    echo "== Backup of a $(mib "$work/pos64.mdb") database at level 9"
    # Each replaces its own output of the round before, and keeps it for the checks below.
    compare backup "sync" \
        "tvl backup" "$(q "$tvl") backup --quiet --force $in -o $(q "$work/b-tvl.Tvl")" \
        "zlib loop, fsync" "$(q "$baseline") -9 --fsync $in $(q "$work/b-zlib.Tvl")"
    python3 "$repo/bench/summary.py" --subject "tvl backup" \
        --target "zlib loop, fsync=1.05" "$work"/backup-*.json
    echo "  Both flush the backup to disk before they end."
    # The backup format is whatever zlib makes at level 9: check it against two other writers.
    python3 -c 'import sys, zlib
data = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(zlib.compress(data, 9))' "$work/pos64.mdb" "$work/b-python.Tvl"
    echo "  zlib $(python3 -c 'import zlib; print(zlib.ZLIB_RUNTIME_VERSION)') in Python"
    check_same "tvl backup vs zlib loop" "$work/b-tvl.Tvl" "$work/b-zlib.Tvl"
    check_same "tvl backup vs Python zlib.compress(data, 9)" "$work/b-tvl.Tvl" "$work/b-python.Tvl"
    check_same "tvl backup vs the one made before the runs" "$work/b-tvl.Tvl" "$work/pos64.Tvl"
    rm -f "$work/b-tvl.Tvl" "$work/b-zlib.Tvl" "$work/b-python.Tvl"
}

# Peak memory must not grow with the database. The large points are mostly empty databases
# (the 64 MiB one followed by zeros), whose backups are small and quick to make.
memory_part() {
    make_database 64 pos64
    echo
    echo "== Peak memory (max RSS) of tvl restore"
    local mib backup size rss note low=0 high=0
    for mib in 64 1024 4096; do
        if [ "$mib" -eq 64 ]; then
            backup=$work/pos64.Tvl
            size=$(stat -c %s "$work/pos64.mdb")
        else
            backup=$work/sparse$mib.Tvl
            size=$((mib * 1048576))
            if [ ! -s "$backup" ]; then
                python3 "$repo/bench/sparse_backup.py" "$work/pos64.mdb" "$mib" "$backup.part"
                mv "$backup.part" "$backup"
            fi
        fi
        rm -f "$work/out.mdb"
        /usr/bin/time -v -o "$work/time.txt" "$tvl" restore --quiet "$backup" -o "$work/out.mdb"
        rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
        if [ "$(stat -c %s "$work/out.mdb")" -ne "$size" ]; then
            echo "  $mib MiB: restored $(stat -c %s "$work/out.mdb") bytes, not $size" >&2
            status=1
        fi
        rm -f "$work/out.mdb"
        note=
        [ "$rss" -lt 8192 ] || note="  (target < 8 MiB: MISSED)"
        printf '  %5d MiB database: %6d KiB%s\n' "$mib" "$rss" "$note"
        if [ "$low" -eq 0 ] || [ "$rss" -lt "$low" ]; then low=$rss; fi
        if [ "$rss" -gt "$high" ]; then high=$rss; fi
    done
    echo "  highest minus lowest: $((high - low)) KiB"
}

for part in "${parts[@]}"; do
    "${part}_part"
done
exit "$status"
