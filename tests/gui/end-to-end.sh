#!/usr/bin/env bash
# The restore window as a user meets it: the real program in an X server of its own (Xvfb),
# driven with xdotool. It restores a backup made by `tvl backup`, checks the file byte for
# byte and that the file manager was asked for the folder, then tries a damaged backup.
#   end-to-end.sh RESTAURAR TVL SCREENSHOT_DIR [SAMPLE_DATABASE_DIR]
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
fail() { echo "FAIL: $*" >&2; exit 1; }
# Waits (bounded) for a visible window whose name matches; prints its id.
window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -1; }

# The program in its own folder, with its backup folder beside it, as it is installed for use.
app="$work/Sistema"
bkp="$app/BKP Tavrel"
mkdir -p "$bkp" "$work/bin" "$shots"
cp "$restaurar" "$app/restaurar"

# A real database when the build was given some (TVL_SAMPLE_DATABASES), else made-up bytes.
database=""
[ -d "$samples" ] && database=$(find "$samples" -maxdepth 1 -name '*.mdb' | sort | head -1)
if [ -z "$database" ]; then
    echo "note: no sample database (.mdb) in '${samples}' (TVL_SAMPLE_DATABASES):" \
        "restoring a backup of 400,000 random bytes instead"
    database="$work/Zorvana.mdb"
    head -c 400000 /dev/urandom >"$database"
else
    echo "restoring a backup of the sample database $database"
fi
"$tvl" backup "$database" -o "$bkp/20140217 - 221959.Tvl" --quiet
head -c 5000 /dev/urandom >"$bkp/danificado.Tvl"

# The desktop's folder handler, replaced by one that writes down how it was called.
export XDG_OPEN_LOG="$work/xdg-open.log"
cat >"$work/bin/xdg-open" <<'SHIM'
#!/bin/sh
{ echo "argc=$#"; printf 'arg=%s\n' "$@"; } >>"$XDG_OPEN_LOG"
SHIM
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# An X server of our own, on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY XDG_SESSION_TYPE

"$app/restaurar" 2>"$work/restaurar.log" &
app_pid=$!
pids+=($app_pid)
main=$(window '^Restaurar BackUp Zorvana$')
[ -n "$main" ] || fail "the window did not show"
sleep 0.3
import -window "$main" "$shots/restaurar.png"

# Clicks "Restaurar", confirms with Enter and types NAME in the dialog.
restore() {
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove $((X + 18 + 62)) $((Y + 18 + 22)) click 1
    [ -n "$(window '^Restaurar BackUp$')" ] || fail "no question after the click"
    sleep 0.2
    xdotool key Return
    [ -n "$(window '^Open$')" ] || fail "no open dialog after Yes"
    sleep 0.5
    xdotool type --delay 15 "$1"
    sleep 0.2
    xdotool key Return
}

restore '20140217 - 221959.Tvl'
[ -n "$(window '^Tavrel Aplicativos$')" ] || fail "no success notice"
sleep 0.2
import -window root "$shots/restaurado.png"
[ ! -e "$XDG_OPEN_LOG" ] || fail "the folder opened before the notice was closed"
xdotool key Return
for _ in $(seq 50); do [ -s "$XDG_OPEN_LOG" ] && break; sleep 0.1; done

cmp "$database" "$bkp/Zorvana 20140217 - 221959.mdb" || fail "the restored file differs"
expected=$(printf 'argc=1\narg=%s/\n' "$bkp")
[ "$(cat "$XDG_OPEN_LOG" 2>/dev/null)" = "$expected" ] ||
    fail "file manager asked for: $(cat "$XDG_OPEN_LOG" 2>/dev/null), expected: $expected"

# A damaged backup: the error report, nothing left behind, the window still there.
restore 'danificado.Tvl'
[ -n "$(window '^restaurar$')" ] || fail "no error report captioned restaurar"
sleep 0.2
import -window root "$shots/erro.png"
xdotool key Return
sleep 0.3
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after the error"
[ ! -e "$bkp/Zorvana danificado.mdb" ] || fail "a restored file was left behind"
[ "$(find "$bkp" -type f | wc -l)" -eq 3 ] || fail "stray files: $(ls -A "$bkp")"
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
question=$(window '^Restaurar BackUp$')
[ -n "$question" ] || fail "no question at the start with a backup named"
main=$(window '^Restaurar BackUp Zorvana$')
[ -n "$main" ] || fail "the question came without the window"
sleep 0.3
import -window root "$shots/aberto-pelo-arquivo.png"
# No click gave the box the focus: give it, as a window manager would.
xdotool windowfocus --sync "$question" key Return
[ -n "$(window '^Tavrel Aplicativos$')" ] || fail "no success notice after opening from the command line"
xdotool key Return
for _ in $(seq 50); do [ -s "$XDG_OPEN_LOG" ] && break; sleep 0.1; done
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
[ -n "$(window '^Restaurar BackUp Zorvana$')" ] || fail "no window with an unusable command line"
[ "$(grep '^restaurar:' "$work/restaurar-extra.log")" = \
    "restaurar: ignoring the command line: give one backup file (.Tvl) or nothing" ] ||
    fail "notice for an unusable command line: $(cat "$work/restaurar-extra.log")"

echo "end-to-end: restored $(stat -c %s "$database") bytes of $(basename "$database"); screenshots in $shots"
