#!/usr/bin/env bash
# Runs a command inside a Wine session fit for the Windows tests, then ends the session.
#   scripts/wine.sh ctest --test-dir build/win-x64 --timeout 60
#   TVL_WINE_GRAPHICS=x11 scripts/wine.sh /usr/lib/wine/wine64 build/win-x64/src/Restaurar.exe
#
# The prefix lives outside the checkout (about 700 MB; made on first use, 15 s) in
# $TVL_WINEPREFIX, by default $TMPDIR/tvl-wine-<uid>. Programs draw with Wine's null display
# driver, so no X server is needed, unless TVL_WINE_GRAPHICS=x11 (then $DISPLAY is used).
set -euo pipefail

W=/usr/lib/wine
export WINEPREFIX=${TVL_WINEPREFIX:-${TMPDIR:-/tmp}/tvl-wine-$(id -u)}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no offer to download Mono or Gecko
export LANG=C.UTF-8
graphics=${TVL_WINE_GRAPHICS:-null}

# A session left running on this prefix would keep its old settings and never let -w return.
"$W/wineserver" -k 2>/dev/null || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$W/wine64" wineboot -i >/dev/null 2>&1
    # Wine does not load the fonts it ships: without Marlett, caption buttons show as letters.
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi
if ! grep -qs "^\"Graphics\"=\"$graphics\"" "$WINEPREFIX/user.reg"; then
    "$W/wine64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$graphics" /f >/dev/null 2>&1
    # No window manager under Xvfb: Wine draws its own captions and waits for none.
    "$W/wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    "$W/wineserver" -w # the settings are read when the session starts
fi

# A persistent server with its helper processes started here, not under the command: ctest
# waits for every process that holds its output pipe, and Wine's helpers would hold it for good.
"$W/wineserver" -p >/dev/null 2>&1
trap '"$W/wineserver" -k 2>/dev/null || true' EXIT
"$W/wine64" wineboot >/dev/null 2>&1
"$@"
