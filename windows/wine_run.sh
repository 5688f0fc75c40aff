#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in a Wine prefix of its own so that
# nothing lands in the user's real home folder (Wine links the Windows Desktop and Documents
# folders to $HOME's) and tests start from the same Windows every time.
#   windows/wine_run.sh PROGRAM.exe [ARGUMENT...]
# ZAB_WINE_DIR chooses where the prefix and its home folder live; ZAB_WINEDEBUG, Wine's debug
# channels (WINEDEBUG), which are all off otherwise.
set -euo pipefail
wine_dir=${ZAB_WINE_DIR:-${TMPDIR:-/tmp}/zab-win-wine-$(id -u)}
mkdir -p "$wine_dir/home"
export HOME="$wine_dir/home"
export WINEPREFIX="$wine_dir/prefix"
export WINEDEBUG=${ZAB_WINEDEBUG:--all}
# Neither .NET nor the HTML engine is needed, and setting them up would ask for downloads. A
# caller's own overrides are kept after these.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# Wine's own windows (a first prefix's progress dialog) have no display to go to.
unset DISPLAY WAYLAND_DISPLAY
# Wine's server would stop after each program and start anew for the next, some seconds every
# time; kept for a minute after the last program, the tests start at once. The server and the
# services it starts with the first program of a session inherit that program's output and hold
# it open while they live, so whoever reads it (test discovery) would wait a minute for its end:
# a first program with no output of its own starts them.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
exec wine "$@"
