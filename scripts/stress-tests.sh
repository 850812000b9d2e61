#!/usr/bin/env bash
# Hunts flaky tests. Builds a stage as scripts/test.sh does, runs its tests N times, every other
# run with each CPU kept busy by stress-ng, and then prints each test that ever failed, how often
# with the machine idle and busy, and the output of its first failure.
#   scripts/stress-tests.sh STAGE N [CTEST ARGS...]
#   scripts/stress-tests.sh linux 20
#   scripts/stress-tests.sh linux 40 -R Fifo     one test, many times
# STAGE is linux, zlib, sanitize or windows (set TVL_WINEPREFIX on a shared machine: see
# scripts/wine.sh). Every run's log stays in build/stress/STAGE/. The exit status is 1 when a test
# failed. "Idle" means no load of ours: on a shared machine others' work still runs beside it.
set -euo pipefail
# shellcheck source=scripts/test.sh
source "$(dirname "$0")/test.sh" # cds to the checkout; defines build_STAGE and check_STAGE

usage() {
    echo "usage: $0 linux|zlib|sanitize|windows RUNS [CTEST ARGS...]" >&2
    exit 2
}
[ $# -ge 2 ] || usage
stage=$1 runs=$2
shift 2
case "$stage" in linux | zlib | sanitize | windows) ;; *) usage ;; esac
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || usage
command -v stress-ng >/dev/null || { echo "missing stress-ng: run scripts/install-deps.sh" >&2; exit 1; }

logs=build/stress/$stage
echo "=== building $stage"
built=$SECONDS
"build_$stage"
built=$((SECONDS - built))
rm -rf "$logs"
mkdir -p "$logs"

load=""
stop_load() {
    if [ -n "$load" ]; then
        kill "$load" 2>/dev/null || true
        wait "$load" 2>/dev/null || true
        load=""
    fi
}
trap stop_load EXIT

# failures LOG: for each test that did not pass, a line "NAME<TAB>STATUS", then the test's output
# as ctest printed it after that line, each output line prefixed with a TAB.
failures() {
    awk '
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
            inside = 0
            line = $0
            sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", line)
            sub(/ +[0-9.]+ sec$/, "", line)
            if (!match(line, / \.\.\.+ */))
                next
            name = substr(line, 1, RSTART - 1)
            status = substr(line, RSTART + RLENGTH)
            sub(/  +# GetParam\(\) = .*/, "", name)
            if (status ~ /Passed|Skipped|Disabled/)
                next
            printf "%s\t%s\n", name, status
            inside = 1
            next
        }
        /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ { inside = 0 }
        inside { printf "\t%s\n", $0 }
    ' "$1"
}

declare -A idle_failed busy_failed first_failure
order=()
idle_runs=0 busy_runs=0 idle_bad=0 busy_bad=0
idle_times=() busy_times=()
tests=""

for ((run = 1; run <= runs; run++)); do
    mode=idle
    [ $((run % 2)) -eq 0 ] && mode=busy
    log=$(printf '%s/run-%02d-%s.log' "$logs" "$run" "$mode")
    loadavg=$(cut -d' ' -f1 /proc/loadavg)
    if [ "$mode" = busy ]; then
        stress-ng --cpu "$(nproc)" --timeout 6h --quiet &
        load=$!
    fi
    start=$SECONDS
    set +e
    (
        set -e
        "check_$stage" "$@"
    ) >"$log" 2>&1
    status=$?
    set -e
    stop_load
    took=$((SECONDS - start))

    found=$(failures "$log")
    if [ "$status" -ne 0 ] && [ -z "$found" ]; then
        # A failure outside any one test (sanitizer reports, a build that went away, wine).
        found=$(printf '(the stage failed, exit status %s)\tsee %s\n' "$status" "$log"
            tail -n 40 "$log" | sed 's/^/\t/')
    fi
    names=()
    current="" keep=0
    while IFS= read -r line; do
        if [ -z "$line" ]; then
            continue
        elif [[ "$line" != $'\t'* ]]; then
            current=${line%%$'\t'*}
            names+=("$current")
            if [ -z "${first_failure[$current]+set}" ]; then
                order+=("$current")
                first_failure[$current]=$(printf 'run %d (%s, %s): %s' "$run" "$mode" "$log" \
                    "${line#*$'\t'}")
                idle_failed[$current]=0
                busy_failed[$current]=0
                keep=1
            else
                keep=0
            fi
            if [ "$mode" = idle ]; then
                idle_failed[$current]=$((idle_failed[$current] + 1))
            else
                busy_failed[$current]=$((busy_failed[$current] + 1))
            fi
        elif [ "$keep" = 1 ]; then
            first_failure[$current]+=$'\n'${line#$'\t'}
        fi
    done <<<"$found"

    count=$(grep -oE 'tests failed out of [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+$' || true)
    [ -n "$count" ] && tests=$count
    if [ "$mode" = idle ]; then
        idle_runs=$((idle_runs + 1))
        idle_times+=("$took")
        [ ${#names[@]} -eq 0 ] || idle_bad=$((idle_bad + 1))
    else
        busy_runs=$((busy_runs + 1))
        busy_times+=("$took")
        [ ${#names[@]} -eq 0 ] || busy_bad=$((busy_bad + 1))
    fi
    if [ ${#names[@]} -eq 0 ]; then
        verdict="passed"
    else
        verdict="FAILED: $(printf '%s, ' "${names[@]}")"
        verdict=${verdict%, }
    fi
    printf 'run %d/%d %s (load %s at start): %s tests, %d s, %s\n' "$run" "$runs" "$mode" \
        "$loadavg" "${tests:-?}" "$took" "$verdict"
done

median() {
    [ $# -gt 0 ] || { echo "-"; return; }
    printf '%s\n' "$@" | sort -n |
        awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) " s" }'
}

echo
echo "=== $stage: $runs runs ($idle_runs idle, $busy_runs busy: stress-ng --cpu $(nproc)), ${tests:-?} tests each${*:+, ctest $*}"
echo "runs with a failure: idle $idle_bad of $idle_runs, busy $busy_bad of $busy_runs"
echo "build: $built s; time per run, median: idle $(median "${idle_times[@]}"), busy $(median "${busy_times[@]}")"
if [ ${#order[@]} -eq 0 ]; then
    echo "no test failed"
    echo "TALLY $stage: $runs runs ($idle_runs idle, $busy_runs busy), 0 failures"
    exit 0
fi
echo "tests that failed (runs failed, idle of $idle_runs / busy of $busy_runs):"
total=0
for name in "${order[@]}"; do
    printf '  %3d / %-3d %s\n' "${idle_failed[$name]}" "${busy_failed[$name]}" "$name"
    total=$((total + idle_failed[$name] + busy_failed[$name]))
done
for name in "${order[@]}"; do
    echo
    echo "--- first failure of $name, ${first_failure[$name]}" | head -n 80
done
echo
echo "TALLY $stage: $runs runs ($idle_runs idle, $busy_runs busy), $total failures"
exit 1
