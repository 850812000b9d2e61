#!/usr/bin/env bash
# Measures tvl's restore, verify and backup against plain zlib and ISA-L loops and other tools,
# and prints medians and ratios; then the peak memory of a restore from 64 MiB to 4 GiB, and the
# deep check of a folder of Access backups against another tvl. Not a test: it takes minutes and
# its times depend on the machine. Tools: scripts/install-deps.sh --bench.
#
#   bench/run.sh [--rounds N] [--size MIB] [--database FILE | --access-database SIZE]
#                [--baseline-tvl PATH] [--template MDB] [--work DIR] [--priority]
#                [restore] [verify] [backup] [memory] [deep]
#
#   --rounds N   how many times each command runs, in turn with the others (default 10)
#   --priority   run the timed commands at a raised priority (nice -10; root only), so that
#                other programs on a busy machine take less of their time
#   --size MIB   size of the database for the restore and verify (default 256)
#   --database FILE
#                restore and verify a backup of FILE instead of the generated database: how
#                fast it goes depends on how well the data compresses (the generated one about
#                2.3:1; real Access databases 5:1 and more)
#   --access-database SIZE
#                restore and verify a backup of a point-of-sale Access database of about SIZE
#                (50M, 300M, 1G: bench/make_access_db.py) instead; the deep part checks it too
#   --baseline-tvl PATH
#                the tvl that the deep part compares this one with (a build of main, say)
#   --template MDB
#                the empty Jet 4 database that the Access database starts from (default:
#                ../shared/data/mdb/jet4-adox-minimal.mdb beside the checkout)
#   --work DIR   keep the generated inputs in DIR and reuse them next time (default: a fresh
#                temporary folder, removed at the end)
#   restore, verify, backup, memory, deep: run only these parts (default: the first four, and
#                deep when --baseline-tvl is given). deep times tvl list --deep of a folder of six
#                backups of the Access database (300M unless --access-database says otherwise)
#                against the baseline tvl (target: at most 1.5 times as long)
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
access_size=
baseline_tvl=
template=()
priority=()
parts=()
while [ $# -gt 0 ]; do
    case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --size) size_mib=$2; shift 2 ;;
    --database) database=$(realpath "$2"); shift 2 ;;
    --access-database) access_size=$2; shift 2 ;;
    --baseline-tvl) baseline_tvl=$(realpath "$2"); shift 2 ;;
    --template) template=(--template "$(realpath "$2")"); shift 2 ;;
    --work) work=$2; shift 2 ;;
    --priority) priority=(nice -n -10); shift ;;
    restore | verify | backup | memory | deep) parts+=("$1"); shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done
if [ ${#parts[@]} -eq 0 ]; then
    parts=(restore verify backup memory)
    [ -z "$baseline_tvl" ] || parts+=(deep)
fi
if [ -n "$database" ] && [ -n "$access_size" ]; then
    echo "bench: give --database or --access-database, not both" >&2
    exit 2
fi
if [[ " ${parts[*]} " == *" deep "* ]]; then
    if [ ! -x "$baseline_tvl" ]; then
        echo "bench: the deep part needs --baseline-tvl PATH, a tvl to compare with" >&2
        exit 2
    fi
    access_size=${access_size:-300M}
fi
# The size is checked here, before anything is built.
access_bytes=0
if [ -n "$access_size" ]; then
    access_bytes=$(python3 -B - "$repo/bench" "$access_size" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import make_access_db
try:
    print(make_access_db.parse_size(sys.argv[2]))
except Exception as e:
    sys.exit("bench: --access-database %s: %s" % (sys.argv[2], e))
PY
) || exit 2
fi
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
# The largest moment: both databases and their backups, plus a 4 GiB restore; and the Access
# database, its backup, six copies of it for the deep part and the copy that a deep check makes.
need_kib=$(((size_mib * 3 + 64 * 4 + 4096 + 512) * 1024 + access_bytes * 9 / 1024))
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

# The point-of-sale Access database and its backup, made once and kept when --work is given.
# The generator writes under another name and renames the file when it is complete.
make_access_database() { # SIZE
    local name=access-$1
    if [ ! -s "$work/$name.mdb" ]; then
        python3 "$repo/bench/make_access_db.py" "$work/$name.mdb" --size "$1" "${template[@]}" |
            sed 's/^/   /'
    fi
    [ -s "$work/$name.Tvl" ] || "$tvl" backup --quiet "$work/$name.mdb" -o "$work/$name.Tvl" --force
}

# The database that the restore and verify run on, without its extension, in $db: the given one
# (its backup made in the work folder), the generated Access one, or the generated SQLite one.
choose_database() {
    if [ -n "$access_size" ]; then
        make_access_database "$access_size"
        db=$work/access-$access_size
    elif [ -n "$database" ]; then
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

# tvl list --deep reads every backup of the folder whole and then the database inside it: the
# six backups are copies of one, each under a name that holds a date, as Zorvana names them.
deep_part() {
    make_access_database "$access_size"
    local db=$work/access-$access_size folder=$work/deep i
    rm -rf "$folder"
    mkdir "$folder"
    for i in 1 2 3 4 5 6; do
        cp "$db.Tvl" "$folder/2026010$i - 220000.Tvl"
    done
    echo
    echo "== list --deep of six backups ($(mib "$db.Tvl") each) of a $(mib "$db.mdb")" \
        "Access database"
    # Every backup is sound, and this build must say so of all six.
    if ! "$tvl" list --deep --json "$folder" | python3 -c 'import json, sys
backups = [b for f in json.load(sys.stdin)["folders"] for b in f["backups"]]
for b in backups:
    print("  tvl list --deep: %s: %s, %s tables, %s rows%s" % (b["name"], b["state"], b["tables"],
          b["rows"], " (%s)" % b["reason"] if b["reason"] else ""))
sys.exit([b["state"] for b in backups] != ["ok"] * 6)'; then
        echo "  tvl list --deep: NOT all six OK" >&2
        status=1
    fi
    echo "  baseline: $("$baseline_tvl" --version | paste -sd " ")"
    compare deep "true" \
        "tvl list --deep" "$(q "$tvl") list --deep $(q "$folder")" \
        "baseline list --deep" "$(q "$baseline_tvl") list --deep $(q "$folder")"
    python3 "$repo/bench/summary.py" --subject "tvl list --deep" \
        --target "baseline list --deep=1.50" "$work"/deep-*.json
    rm -rf "$folder"
}

for part in "${parts[@]}"; do
    "${part}_part"
done
exit "$status"
