#!/usr/bin/env bash
# A new user's first steps with the Debian package, in a fresh Debian 12 made with debootstrap:
# the desktop's own file-type, menu and manual tools first, then `apt install ./tvl_….deb`
# (which brings the package's dependencies from the mirror), then tvl on a database, man tvl,
# the .Tvl file type and the program that opens it, and restaurar opening a backup in a virtual
# X server. Run as root, with the network to a Debian mirror; it takes some minutes and about
# 1 GB in /var/tmp, all removed at the end.
#   scripts/try-package.sh DEB [DATABASE]     (a database of random bytes without one)
# TVL_DEBIAN_MIRROR chooses the mirror (default http://deb.debian.org/debian).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 DEB [DATABASE]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0: debootstrap and chroot need root" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "$0: run scripts/install-deps.sh --chroot" >&2; exit 2; }
deb=$(realpath "$1")
database=${2:-}
mirror=${TVL_DEBIAN_MIRROR:-http://deb.debian.org/debian}

root=$(mktemp -d /var/tmp/tvl-try.XXXXXX)
# The root folder of a system: every user must get through it (apt and man-db drop to theirs).
chmod 755 "$root"
mounts=()
cleanup() {
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" || true; done
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "=== debootstrap bookworm from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
    tail -20 "$root.debootstrap.log" >&2
    rm -f "$root.debootstrap.log"
    exit 1
}
rm -f "$root.debootstrap.log"
for fs in proc sys dev; do
    mount --rbind "/$fs" "$root/$fs"
    mount --make-rslave "$root/$fs"
    mounts+=("$root/$fs")
done
cp /etc/resolv.conf "$root/etc/resolv.conf"

mkdir -p "$root/root/Zorvana"
cp "$deb" "$root/root/"
if [ -n "$database" ]; then
    cp "$database" "$root/root/Zorvana/Zorvana.mdb"
else
    head -c 3000000 /dev/urandom >"$root/root/Zorvana/Zorvana.mdb"
fi

# What runs inside, each command echoed as it runs.
cat >"$root/root/try.sh" <<'INSIDE'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 HOME=/root
cd /root
set -x
apt-get update -q
# A desktop's own: file types, menus, icons, manual pages, xdg-open. Then the virtual display
# and the tool that looks at its windows.
apt-get install -y -q shared-mime-info desktop-file-utils hicolor-icon-theme libglib2.0-bin \
    xdg-utils man-db xvfb xauth xdotool >/root/apt-desktop.log
apt install -y ./tvl_*.deb
dpkg -s tvl | grep -E '^(Status|Version|Depends|Recommends):'
command -v tvl restaurar
tvl --version

cd /root/Zorvana
tvl backup Zorvana.mdb
backup=$(ls "BKP Tavrel"/*.Tvl)
tvl verify "$backup"
tvl restore "$backup"
cmp Zorvana.mdb "BKP Tavrel/Zorvana $(basename "$backup" .Tvl).mdb"
cp "$backup" /root/semnome

MANWIDTH=80 man tvl | head -12
MANWIDTH=80 man restaurar | sed -n '1,6p'

ls /usr/share/mime/application/x-tavrel-backup.xml
grep x-tavrel-backup /usr/share/applications/mimeinfo.cache
ls /usr/share/icons/hicolor/48x48/apps/restaurar.png /usr/share/icons/hicolor/scalable/apps/restaurar.svg
gio info -a standard::content-type "$backup" | grep content-type
gio info -a standard::content-type /root/semnome | grep content-type
xdg-mime query filetype "$backup"
xdg-mime query default application/x-tavrel-backup
gio mime application/x-tavrel-backup

# restaurar as the file manager starts it: the question over the window; Enter says Yes.
rm "BKP Tavrel/Zorvana $(basename "$backup" .Tvl).mdb"
xvfb-run -a -s "-screen 0 1024x768x24" sh -c 'set -e
    restaurar "$1" 2>/root/restaurar.log &
    timeout 30 xdotool search --sync --onlyvisible --name "^Restaurar BackUp Zorvana$" >/dev/null
    question=$(timeout 30 xdotool search --sync --onlyvisible --name "^Restaurar BackUp$" | head -1)
    echo "window and question shown"
    xdotool windowfocus --sync "$question" key Return
    notice=$(timeout 60 xdotool search --sync --onlyvisible --name "^Tavrel Aplicativos$" | head -1)
    echo "success notice shown"
    xdotool windowfocus --sync "$notice" key Return
    sleep 1
    kill $!' sh "/root/Zorvana/$backup"
cmp Zorvana.mdb "BKP Tavrel/Zorvana $(basename "$backup" .Tvl).mdb"
set +x
echo "=== all went as a user expects"
INSIDE
chroot "$root" /bin/bash /root/try.sh
