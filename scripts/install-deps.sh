#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running the project need.
# Run as root, or as a user who may use sudo.
#   scripts/install-deps.sh           build, tests and the window
#   scripts/install-deps.sh --bench   also the benchmark tools
#   scripts/install-deps.sh --chroot  also debootstrap, for scripts/try-package.sh
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    zlib1g-dev libisal-dev libcli11-dev nlohmann-json3-dev googletest libgtest-dev mdbtools-dev mdbtools
    qt6-base-dev qt6-translations-l10n fonts-liberation2
    xvfb xauth xdotool imagemagick
    g++-mingw-w64-x86-64 g++-mingw-w64-i686 libz-mingw-w64-dev wine64 fonts-wine patch
    clang libclang-rt-14-dev
    dpkg-dev file lintian appstream desktop-file-utils shared-mime-info libglib2.0-bin man-db
    bash-completion unzip librsvg2-bin
    acl attr dosfstools fusefat
    stress-ng
)
for arg in "$@"; do
    case "$arg" in
    --bench) packages+=(hyperfine pigz qpdf sqlite3 time python3) ;;
    --chroot) packages+=(debootstrap) ;;
    *) echo "usage: $0 [--bench] [--chroot]" >&2; exit 2 ;;
    esac
done

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# Skip apt entirely when everything is already there: CI machines are often reused.
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -q
    "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
