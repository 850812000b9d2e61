#!/usr/bin/env bash
# Checks the packages as a user and a shop get them: what the Debian package installs and with
# which modes, its desktop entry, AppStream data, file type, manual pages and completion, the
# tools' verdicts on them (lintian, desktop-file-validate, appstreamcli, update-mime-database),
# and what the Windows archive holds.
#   check-packages.sh DEB ZIP
set -euo pipefail
deb=$(realpath "$1") zip=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: runs the command; its failure is one failed check, with what
# it said.
check() {
    local what=$1
    shift
    "$@" >"$work/said" 2>&1 || fail "$what: $(cat "$work/said")"
}

# --- The Debian package's files and their modes -------------------------------------------
expected_files="./usr/bin/restaurar 755
./usr/bin/tvl 755
./usr/share/applications/restaurar.desktop 644
./usr/share/bash-completion/completions/tvl 644
./usr/share/doc/tvl/changelog.Debian.gz 644
./usr/share/doc/tvl/copyright 644
./usr/share/icons/hicolor/128x128/apps/restaurar.png 644
./usr/share/icons/hicolor/16x16/apps/restaurar.png 644
./usr/share/icons/hicolor/24x24/apps/restaurar.png 644
./usr/share/icons/hicolor/256x256/apps/restaurar.png 644
./usr/share/icons/hicolor/32x32/apps/restaurar.png 644
./usr/share/icons/hicolor/48x48/apps/restaurar.png 644
./usr/share/icons/hicolor/64x64/apps/restaurar.png 644
./usr/share/icons/hicolor/scalable/apps/restaurar.svg 644
./usr/share/lintian/overrides/tvl 644
./usr/share/man/man1/restaurar.1.gz 644
./usr/share/man/man1/tvl.1.gz 644
./usr/share/metainfo/br.com.tavrel.restaurar.metainfo.xml 644
./usr/share/mime/packages/tvl.xml 644"
# "path mode" of every file, and every folder's line apart.
dpkg-deb --fsys-tarfile "$deb" | tar -tv --numeric-owner >"$work/listing"
actual_files=$(awk '$1 !~ /^d/ { print $6 " " $1 }' "$work/listing" |
    sed -E 's/ -rwxr-xr-x$/ 755/; s/ -rw-r--r--$/ 644/' | sort)
[ "$actual_files" = "$expected_files" ] ||
    fail "the package's files differ from the expected ones:
$(diff <(echo "$expected_files") <(echo "$actual_files") || true)"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print }' "$work/listing" >"$work/bad-folders"
[ ! -s "$work/bad-folders" ] || fail "folders not 0755: $(cat "$work/bad-folders")"
awk '$2 != "0/0" { print }' "$work/listing" >"$work/not-root"
[ ! -s "$work/not-root" ] || fail "files not owned by root: $(cat "$work/not-root")"

root="$work/root"
dpkg-deb -x "$deb" "$root"
share="$root/usr/share"

# --- The tools' verdicts ----------------------------------------------------------------------
check "desktop-file-validate" desktop-file-validate "$share/applications/restaurar.desktop"
check "appstreamcli validate" appstreamcli validate --no-net --strict --pedantic \
    "$share"/metainfo/*.metainfo.xml
check "appstreamcli validate-tree" appstreamcli validate-tree --no-net --pedantic "$root"
# Silent, even for information and pedantic remarks; as root it adds a line of its own.
lintian -I --pedantic "$deb" >"$work/lintian" 2>&1 || true
grep -v '^running with root privileges is not recommended!$' "$work/lintian" >"$work/lintian-tags" ||
    true
[ ! -s "$work/lintian-tags" ] || fail "lintian: $(cat "$work/lintian-tags")"

# --- The .Tvl file type and the program that opens it -------------------------------------
# update-mime-database exits 0 even when it drops a type for broken XML: only what it says tells.
data="$work/data"
mkdir -p "$data/mime/packages" "$data/applications"
cp "$share/mime/packages/tvl.xml" "$data/mime/packages/"
cp "$share/applications/restaurar.desktop" "$data/applications/"
XDG_DATA_DIRS="$data:/usr/share" update-mime-database "$data/mime" >"$work/mime-errors" 2>&1 ||
    fail "update-mime-database failed"
[ ! -s "$work/mime-errors" ] || fail "update-mime-database: $(cat "$work/mime-errors")"
update-desktop-database "$data/applications" >"$work/desktop-errors" 2>&1 ||
    fail "update-desktop-database failed"
[ ! -s "$work/desktop-errors" ] || fail "update-desktop-database: $(cat "$work/desktop-errors")"
grep -qx 'application/x-tavrel-backup=restaurar.desktop;' "$data/applications/mimeinfo.cache" ||
    fail "restaurar.desktop is not registered for .Tvl files: $(cat "$data/applications/mimeinfo.cache")"

files="$work/files"
mkdir "$files"
printf 'not zlib at all' >"$files/by-name.Tvl"
printf 'not zlib at all' >"$files/lower-case.tvl"
printf 'not zlib at all' >"$files/upper-case.TVL"
printf 'x\xda\x01\x02' >"$files/best"
printf 'x\x9c\x01\x02' >"$files/default"
printf 'x\x01\x01\x02' >"$files/fastest"
printf 'hello, world\n' >"$files/plain-text"
"$root/usr/bin/tvl" backup "$share/doc/tvl/copyright" -o "$files/made-by-tvl" --quiet
content_type() {
    XDG_DATA_DIRS="$data:/usr/share" gio info -a standard::content-type "$1" |
        sed -n 's/^ *standard::content-type: //p'
}
for f in by-name.Tvl lower-case.tvl upper-case.TVL best default fastest made-by-tvl; do
    [ "$(content_type "$files/$f")" = application/x-tavrel-backup ] ||
        fail "$f is $(content_type "$files/$f"), not a Tavrel backup"
done
[ "$(content_type "$files/plain-text")" = text/plain ] ||
    fail "a text file is $(content_type "$files/plain-text")"
# GLib lists a desktop entry only when its program is on the PATH.
PATH="$root/usr/bin:$PATH" XDG_DATA_DIRS="$data:/usr/share" \
    gio mime application/x-tavrel-backup >"$work/gio-mime"
grep -q '^Default application for .*: restaurar.desktop$' "$work/gio-mime" ||
    fail "restaurar does not open .Tvl files: $(cat "$work/gio-mime")"
grep -qx 'Exec=restaurar %f' "$share/applications/restaurar.desktop" ||
    fail "the desktop entry does not pass the file to restaurar"

# --- Manual pages ---------------------------------------------------------------------------
for page in tvl restaurar; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$share/man/man1/$page.1.gz" \
        >"$work/$page.txt" 2>"$work/$page.warnings" || fail "man $page failed"
    [ ! -s "$work/$page.warnings" ] || fail "man $page: $(cat "$work/$page.warnings")"
    grep -q "^ *$page - " "$work/$page.txt" || fail "man $page has no NAME line"
done

# --- tvl itself, its manual page and its completion against its own help --------------------
tvl="$root/usr/bin/tvl"
version=$(dpkg-deb -f "$deb" Version)
[ "$("$tvl" --version | head -n 1)" = "tvl ${version%-*}" ] || fail "tvl --version: $("$tvl" --version)"
# The package is built where libisal is: its restore expands with ISA-L.
"$tvl" --version | grep -q '^inflater: ISA-L ' || fail "tvl --version: $("$tvl" --version)"
head -c 300000 /dev/urandom >"$work/Zorvana.mdb"
if ! { "$tvl" backup "$work/Zorvana.mdb" -o "$work/b.Tvl" --quiet &&
    "$tvl" restore "$work/b.Tvl" --quiet &&
    cmp -s "$work/Zorvana.mdb" "$work/Zorvana b.mdb"; }; then
    fail "tvl from the package: no round trip"
fi

completion="$share/bash-completion/completions/tvl"
# complete WORDS...: what the completion offers after the words (the last one being completed),
# run in the folder of sample files.
complete_words() {
    (
        cd "$files"
        # shellcheck disable=SC1090,SC1091
        source /usr/share/bash-completion/bash_completion
        # shellcheck disable=SC1090
        source "$completion"
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        _tvl tvl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
    )
}
touch "$files/Zorvana.mdb"
expect_completion() {
    local expected=$1
    shift
    local got
    got=$(complete_words "$@")
    [ "$got" = "$expected" ] || fail "completion of '$*': got '$got', expected '$expected'"
}
expect_completion "by-name.Tvl lower-case.tvl upper-case.TVL " tvl restore ""
expect_completion "by-name.Tvl lower-case.tvl upper-case.TVL " tvl -q verify by-name.Tvl ""
expect_completion "Zorvana.mdb " tvl backup ""
expect_completion "--force " tvl restore x.Tvl --f
expect_completion "--quiet " tvl --q

# Every command and option that tvl's help lists is in the manual page and the completion.
commands=$("$tvl" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z]\+\) .*/\1/p')
[ -n "$commands" ] || fail "no commands in tvl --help"
options=$("$tvl" --help | grep -o -- '--[a-z][a-z-]*' || true)
for command in $commands; do
    grep -q "^\\\\fB$command\\\\fR" <(zcat "$share/man/man1/tvl.1.gz") ||
        fail "tvl $command has no entry under COMMANDS in tvl.1"
    grep -q "^ *\[$command\]=" "$completion" || fail "tvl $command is not in the completion"
    options+=" $("$tvl" "$command" --help | grep -o -- '--[a-z][a-z-]*' || true)"
done
# The page writes each hyphen as "\-", so that man shows it as a plain minus.
page=$(zcat "$share/man/man1/tvl.1.gz" | sed 's/\\-/-/g')
for option in $(echo "$options" | tr ' ' '\n' | sort -u); do
    grep -q -- "$option" <<<"$page" ||
        fail "tvl's $option is not in tvl.1"
    grep -q -- " $option\\b" "$completion" || fail "tvl's $option is not in the completion"
done

# --- The Windows archive --------------------------------------------------------------------
# The programs, and the deep check's library with its licence and its source as built: the
# release's tarball and our patches.
repo=$(cd "$(dirname "$0")/../.." && pwd)
patches=$(cd "$repo/third_party/mdbtools/patches" && ls ./*.patch | sed 's|^\./||')
top=$(basename "$zip" .zip)
zip_files=$(zipinfo -1 "$zip" | grep -v '/$' | sort)
expected_zip=$({
    printf '%s\n' LEIA-ME.txt Restaurar.exe tvl.exe libmdb-3.dll COPYING.LIB \
        fonte-libmdb/mdbtools-1.0.0.tar.gz
    for p in $patches; do echo "fonte-libmdb/$p"; done
} | sed "s|^|$top/|" | sort)
[ "$zip_files" = "$expected_zip" ] ||
    fail "the ZIP's files differ from the expected ones:
$(diff <(echo "$expected_zip") <(echo "$zip_files") || true)"
zipinfo "$zip" | awk '$1 ~ /^-/ && $1 !~ /^-rw-r--r--$|^-rwxr-xr-x$/ { print }' >"$work/zip-modes"
[ ! -s "$work/zip-modes" ] || fail "odd modes in the ZIP: $(cat "$work/zip-modes")"
unzip -q "$zip" -d "$work/zip"
file -b "$work/zip/$top/Restaurar.exe" | grep -q '^PE32 executable (GUI) Intel 80386' ||
    fail "Restaurar.exe: $(file -b "$work/zip/$top/Restaurar.exe")"
file -b "$work/zip/$top/tvl.exe" | grep -q '^PE32 executable (console) Intel 80386' ||
    fail "tvl.exe: $(file -b "$work/zip/$top/tvl.exe")"
file -b "$work/zip/$top/libmdb-3.dll" | grep -q '^PE32 executable (DLL) (console) Intel 80386' ||
    fail "libmdb-3.dll: $(file -b "$work/zip/$top/libmdb-3.dll")"
# One file each, nothing to copy beside it: only Windows' own DLLs. tvl.exe loads libmdb-3.dll
# itself, in its child process only: it does not import it.
for exe in Restaurar.exe tvl.exe libmdb-3.dll; do
    i686-w64-mingw32-objdump -p "$work/zip/$top/$exe" | sed -n 's/^\tDLL Name: //p' >"$work/$exe.dlls"
    grep -viE '^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|msimg32|advapi32|msvcrt|ole32)\.dll$' \
        "$work/$exe.dlls" >"$work/$exe.foreign" || true
    [ ! -s "$work/$exe.foreign" ] || fail "$exe needs DLLs beside it: $(cat "$work/$exe.foreign")"
done
# The source is the very release that the build checks, and the patches are ours.
expected_sum=$(sed -n 's/^set(TVL_MDBTOOLS_SHA256 \([0-9a-f]*\))$/\1/p' "$repo/third_party/mdbtools/CMakeLists.txt")
[ -n "$expected_sum" ] || fail "no TVL_MDBTOOLS_SHA256 in third_party/mdbtools/CMakeLists.txt"
echo "$expected_sum  $work/zip/$top/fonte-libmdb/mdbtools-1.0.0.tar.gz" | sha256sum --quiet -c - ||
    fail "fonte-libmdb/mdbtools-1.0.0.tar.gz is not the release the build checks"
for p in $patches; do
    cmp -s "$repo/third_party/mdbtools/patches/$p" "$work/zip/$top/fonte-libmdb/$p" ||
        fail "fonte-libmdb/$p differs from the project's"
done
grep -q 'GNU LIBRARY GENERAL PUBLIC LICENSE' "$work/zip/$top/COPYING.LIB" ||
    fail "COPYING.LIB is not the GNU Library General Public License"
readme="$work/zip/$top/LEIA-ME.txt"
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] || fail "LEIA-ME.txt has lines without CRLF"
! grep -q $'\r\r' "$readme" || fail "LEIA-ME.txt has CR CR"
iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 && fail "LEIA-ME.txt is UTF-8, not Windows-1252"
iconv -f WINDOWS-1252 -t UTF-8 "$readme" >"$work/leia-me.utf8" || fail "LEIA-ME.txt is not Windows-1252"
for text in 'BKP Tavrel' 'Restaurar.exe' 'Instruções' 'pasta do Zorvana' 'libmdb-3.dll' \
    'COPYING.LIB' 'GNU Library General Public License' 'fonte-libmdb'; do
    grep -q "$text" "$work/leia-me.utf8" || fail "LEIA-ME.txt does not say \"$text\""
done

if [ "$failures" -gt 0 ]; then
    echo "$failures package checks failed" >&2
    exit 1
fi
echo "packages: $(basename "$deb") and $(basename "$zip") pass their checks"
