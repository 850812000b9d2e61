#!/usr/bin/env bash
# The restore window as a user meets it: the real program in an X server of its own (Xvfb),
# driven with xdotool. It restores a backup made by `tvl backup`, checks the file byte for
# byte and that the file manager was asked for the folder, then tries a damaged backup, opens a
# backup named on the program's command line, and ends the program with SIGTERM in the middle of
# long restores and looks for anything left.
#   end-to-end.sh RESTAURAR TVL SCREENSHOT_DIR [SAMPLE_DATABASE_DIR]
#
# Every step waits for what it needs (a window, its focus, a file) with a deadline, never for a
# time alone, so that a slow, busy machine only makes it slower.
set -euo pipefail
restaurar=$1 tvl=$2 shots=$3 samples=${4:-}

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
# Says what failed, and what the program and the X server said meanwhile.
fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/restaurar*.log "$work/xvfb.log"; do
        [ -s "$log" ] && { echo "--- $(basename "$log"):"; tail -n 20 "$log"; } >&2
    done
    { echo "--- X server ${DISPLAY:-}: pid ${xvfb_pid:-}"; kill -0 "${xvfb_pid:-0}" 2>&1 && echo alive
      ls -la --time-style=full-iso /tmp/.X11-unix/ 2>&1; grep X11 /proc/net/unix
      ps -eo pid,lstart,args | grep '[X]vfb'
      echo "xdotool: $(xdotool getmouselocation 2>&1; echo "status $?")"; } >&2
    exit 1
}

# How long any one wait may last.
limit=60

# wait_for WHAT COMMAND...: runs the command until it succeeds; fails the test with WHAT once
# the deadline has passed.
wait_for() {
    local what=$1 end=$((SECONDS + limit))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || fail "$what (waited ${limit} s)"
        sleep 0.05
    done
}

# find_window NAME: prints the id of a visible window whose name matches, or fails. A window
# that closes while xdotool walks the tree ends xdotool with an X error (BadWindow in
# X_QueryTree); that is only "not found yet", and the caller looks again.
find_window() {
    local id
    id=$(xdotool search --onlyvisible --name "$1" 2>>"$work/xdotool.log" | head -1) || true
    [ -n "$id" ] && echo "$id"
}

# program_gone: the program that is being driven ($app_pid) has ended; no window of it will come.
program_gone() { [ -n "${app_pid:-}" ] && ! kill -0 "$app_pid" 2>/dev/null; }

# window NAME: waits for a visible window whose name matches and for it to have the keyboard's
# focus, so that keys sent next reach it; prints its id.
window() {
    local id="" end=$((SECONDS + limit))
    until id=$(find_window "$1") && has_focus "$id"; do
        [ "$SECONDS" -lt "$end" ] && ! program_gone || return 1
        sleep 0.05
    done
    echo "$id"
}
has_focus() { [ "$(xdotool getwindowfocus 2>>"$work/xdotool.log")" = "$1" ]; }
no_window() { ! find_window "$1" >/dev/null; }
# visible_window NAME: waits for a visible window whose name matches, focus or not; prints its id.
visible_window() {
    local id="" end=$((SECONDS + limit))
    until id=$(find_window "$1"); do
        [ "$SECONDS" -lt "$end" ] && ! program_gone || return 1
        sleep 0.05
    done
    echo "$id"
}

# The program in its own folder, with its backup folder beside it, as it is installed for use.
app="$work/Sistema"
bkp="$app/BKP Tavrel"
mkdir -p "$bkp" "$work/bin" "$shots"
cp "$restaurar" "$app/restaurar"

# A real database when the build was given some (TVL_SAMPLE_DATABASES), else made-up bytes that
# start as an Access database does (the window warns about a file that does not).
database=""
[ -d "$samples" ] && database=$(find "$samples" -maxdepth 1 -name '*.mdb' | sort | head -1)
if [ -z "$database" ]; then
    echo "note: no sample database (.mdb) in '${samples}' (TVL_SAMPLE_DATABASES):" \
        "restoring a backup of 400,000 random bytes behind an Access signature instead"
    database="$work/Zorvana.mdb"
    { printf '\000\001\000\000Standard Jet DB'; head -c 399981 /dev/urandom; } >"$database"
else
    echo "restoring a backup of the sample database $database"
fi
"$tvl" backup "$database" -o "$bkp/20140217 - 221959.Tvl" --quiet
head -c 5000 /dev/urandom >"$bkp/danificado.Tvl"
# Long enough to be ended in the middle: 400 MB of database in a backup of some 400 KB.
head -c 400000000 /dev/zero | "$tvl" backup - -o "$bkp/grande.Tvl" --quiet

# The desktop's folder handler, replaced by one that writes down how it was called.
export XDG_OPEN_LOG="$work/xdg-open.log"
cat >"$work/bin/xdg-open" <<'SHIM'
#!/bin/sh
{ echo "argc=$#"; printf 'arg=%s\n' "$@"; } >>"$XDG_OPEN_LOG"
SHIM
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# An X server of our own, on a display number it picks itself. -noreset: by default the server
# starts itself over when its last client leaves, and a program started then (the next one, just
# after one was killed) cannot connect and aborts.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
xvfb_pid=$!
pids+=($xvfb_pid)
wait_for "Xvfb did not start: $(cat "$work/xvfb.log")" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY XDG_SESSION_TYPE

# start_program WHY: the program, and its main window once it has the focus (in $main).
start_program() {
    echo "--- $1" >>"$work/restaurar.log"
    "$app/restaurar" 2>>"$work/restaurar.log" &
    app_pid=$!
    pids+=($app_pid)
    main=$(window '^Restaurar BackUp Zorvana$') || fail "the window did not show ($1)"
}

# Clicks "Restaurar", confirms with Enter and types NAME in the dialog.
restore() {
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove $((X + 18 + 62)) $((Y + 18 + 22)) click 1
    window '^Restaurar BackUp$' >/dev/null || fail "no question after the click"
    xdotool key Return
    window '^Open$' >/dev/null || fail "no open dialog after Yes"
    xdotool type --delay 15 "$1"
    xdotool key Return
}

start_program "first start"
import -window "$main" "$shots/restaurar.png"

restore '20140217 - 221959.Tvl'
window '^Tavrel Aplicativos$' >/dev/null || fail "no success notice"
import -window root "$shots/restaurado.png"
[ ! -e "$XDG_OPEN_LOG" ] || fail "the folder opened before the notice was closed"
xdotool key Return
wait_for "the folder did not open" test -s "$XDG_OPEN_LOG"

cmp "$database" "$bkp/Zorvana 20140217 - 221959.mdb" || fail "the restored file differs"
expected=$(printf 'argc=1\narg=%s/\n' "$bkp")
[ "$(cat "$XDG_OPEN_LOG" 2>/dev/null)" = "$expected" ] ||
    fail "file manager asked for: $(cat "$XDG_OPEN_LOG" 2>/dev/null), expected: $expected"

# A damaged backup: the error report, nothing left behind, the window still there.
restore 'danificado.Tvl'
window '^restaurar$' >/dev/null || fail "no error report captioned restaurar"
import -window root "$shots/erro.png"
xdotool key Return
wait_for "the error report did not close" no_window '^restaurar$'
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after the error"
[ ! -e "$bkp/Zorvana danificado.mdb" ] || fail "a restored file was left behind"
[ "$(ls -A "$bkp")" = "$(printf '%s\n' "20140217 - 221959.Tvl" "Zorvana 20140217 - 221959.mdb" \
    danificado.Tvl grande.Tvl)" ] || fail "stray files: $(ls -A "$bkp")"
[ "$(grep -c '^argc=' "$XDG_OPEN_LOG")" -eq 1 ] || fail "the folder opened after a failure"

# Opened from the file manager: the backup as the program's one argument. The window shows,
# the question comes over it, and the restore goes on as after a click.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
rm "$bkp/Zorvana 20140217 - 221959.mdb"
: >"$XDG_OPEN_LOG"
"$app/restaurar" "$bkp/20140217 - 221959.Tvl" 2>"$work/restaurar-arg.log" &
app_pid=$!
pids+=("$app_pid")
question=$(visible_window '^Restaurar BackUp$') || fail "no question at the start with a backup named"
main=$(visible_window '^Restaurar BackUp Zorvana$') || fail "the question came without the window"
import -window root "$shots/aberto-pelo-arquivo.png"
# No click gave the box the focus: give it, as a window manager would.
xdotool windowfocus --sync "$question" 2>>"$work/xdotool.log" || true
wait_for "the question did not take the focus" has_focus "$question"
xdotool key Return
window '^Tavrel Aplicativos$' >/dev/null || fail "no success notice after opening from the command line"
xdotool key Return
wait_for "the folder did not open" test -s "$XDG_OPEN_LOG"
cmp "$database" "$bkp/Zorvana 20140217 - 221959.mdb" || fail "the backup named at start was not restored"
[ "$(cat "$XDG_OPEN_LOG")" = "$expected" ] || fail "file manager asked for: $(cat "$XDG_OPEN_LOG")"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after the restore"
# (Qt may say things of its own there.)
! grep '^restaurar:' "$work/restaurar-arg.log" || fail "a notice with one backup named"

# Anything else on the command line: one line of notice, and the window as without it.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
"$app/restaurar" --help "$bkp/20140217 - 221959.Tvl" 2>"$work/restaurar-extra.log" &
app_pid=$!
pids+=("$app_pid")
visible_window '^Restaurar BackUp Zorvana$' >/dev/null || fail "no window with an unusable command line"
[ "$(grep '^restaurar:' "$work/restaurar-extra.log")" = \
    "restaurar: ignoring the command line: give one backup file (.Tvl) or nothing" ] ||
    fail "notice for an unusable command line: $(cat "$work/restaurar-extra.log")"

# Whether process PID has a new file open in the backup folder: a file without a name shows
# as "<folder>/#<number> (deleted)", a named one as ".tvl-<hex>.tmp".
writing() {
    ls -l "/proc/$1/fd" 2>/dev/null | grep -F "$bkp/" | grep -q -e ' (deleted)$' -e '/\.tvl-'
}

# killed_mid_restore: SIGTERM while the long restore writes; the program dies of it and the
# folder holds what it held.
killed_mid_restore() {
    local before status=0
    before=$(ls -A "$bkp")
    restore 'grande.Tvl'
    wait_for "the long restore wrote nothing" writing "$app_pid"
    kill -TERM "$app_pid"
    wait "$app_pid" || status=$?
    [ "$status" -eq $((128 + 15)) ] || fail "the program ended with status $status, not by SIGTERM"
    [ "$(ls -A "$bkp")" = "$before" ] || fail "left behind: $(ls -A "$bkp")"
}

# As the program makes files here (without a name), and as it does where the file system
# cannot (a hidden name, removed on the signal).
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
start_program "to be killed mid-restore"
killed_mid_restore
export TVL_TEST_NO_TMPFILE=1
start_program "to be killed mid-restore, the new file named"
killed_mid_restore

echo "end-to-end: restored $(stat -c %s "$database") bytes of $(basename "$database"); screenshots in $shots"
