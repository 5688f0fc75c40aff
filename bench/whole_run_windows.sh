#!/usr/bin/env bash
# The Windows whole run: zab.exe, built for the demo sites in Release as the Wine demo tests build
# it, against the demo sites at 2 x 50 offers and 50 cards, pages of 20 to 400 KB each (as
# benchmark 3 on Linux), and the floor, bench/fetch_floor.cc cross-built from the same libraries,
# that makes the same fetches and nothing else; both under Wine, in one prefix of their own, in
# turns (bench/wine_whole_run.py). Called by bench/run.sh, or alone:
#   bench/whole_run_windows.sh WINDOWS_BUILD_DIR [--samples N] [--quick]
# WINDOWS_BUILD_DIR is a build of scripts/build_windows.sh (its toolchain and libraries are taken
# from there); without one the benchmark says it is skipped. Its demo build goes to
# WINDOWS_BUILD_DIR/bench-demo, its Wine prefix to ${TMPDIR:-/tmp}/zab-win-bench-wine-<uid>.
# Fails when a run does not finish or the floor's requests are not the program's; the speed
# target only prints a verdict. The sites, the prefix's server and every file made here are gone
# when this ends, on every path.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
windows_build=$(realpath -m "$1")
shift

cached() { sed -n "s/^$1:[A-Z]*=//p" "$windows_build/CMakeCache.txt"; }
if [ ! -f "$windows_build/CMakeCache.txt" ] || [ -z "$(cached CMAKE_TOOLCHAIN_FILE)" ]; then
  echo "Windows whole run: skipped: no Windows build in $windows_build" \
    "(bash scripts/build_windows.sh $windows_build makes one)"
  exit 0
fi
command -v wine >/dev/null || { echo "Windows whole run: skipped: no wine here"; exit 0; }

# Other ports than the Linux benchmark's, so that both may run at once.
offer_port=38543
card_port=38544
demo=$windows_build/bench-demo
ca_dir=$demo/demo-ca
if ! { bash "$source_dir/scripts/build_demo.sh" "$demo" "$offer_port" "$card_port" \
         -DCMAKE_TOOLCHAIN_FILE="$(cached CMAKE_TOOLCHAIN_FILE)" \
         -DCMAKE_PREFIX_PATH="$(cached CMAKE_PREFIX_PATH)" -DCMAKE_BUILD_TYPE=Release \
         -DZAB_BUILD_TESTS=OFF -DZAB_BUILD_BENCHMARKS=ON -DZAB_CA_BUNDLE="Z:$ca_dir/ca.pem" &&
       cmake --build "$demo" --target zab_bench_fetch_floor zab_bench_fetch_stages -j 2; } >"$demo.log" 2>&1; then
  cat "$demo.log"
  echo "Windows whole run: the demo build failed; the log is in $demo.log" >&2
  exit 1
fi

source "$source_dir/shell/demo_sites.sh"
source "$source_dir/shell/proxy_variables.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/zab-win-bench.XXXXXX")
wine_dir=${TMPDIR:-/tmp}/zab-win-bench-wine-$(id -u)
resident=
stop_wine() {
  exec 8>&- 2>/dev/null || true
  [ -z "$resident" ] || { kill "$resident" 2>/dev/null || true; wait "$resident" 2>/dev/null || true; }
  [ ! -d "$wine_dir/prefix" ] ||
    WINEPREFIX="$wine_dir/prefix" wineserver -k </dev/null >/dev/null 2>&1 || true
}
trap 'stop_demo_sites; stop_wine; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
fail() {
  echo "Windows whole run failed: $*" >&2
  for part in sites.err untimed.out; do
    [ -s "$work/$part" ] && { echo "--- $part:" >&2; tail -n 20 "$work/$part" >&2; }
  done
  exit 1
}

# Copies, as a user would have them, on Wine's drive Z:.
cp "$demo/zab.exe" "$work/zab.exe"
cp "$demo/bench/zab_bench_fetch_floor.exe" "$work/fetch_floor.exe"
cp "$demo/bench/zab_bench_fetch_stages.exe" "$work/fetch_stages.exe"
: >"$work/no-links"

source "$source_dir/bench/whole_run_lib.sh"
read_samples "$@"

lifetime=$((300 + 60 * samples))
log=$work/sites.log
start_demo_sites "$work/ready" "$work/sites.err" --ca-dir "$ca_dir" --offer-port "$offer_port" \
  --card-port "$card_port" --scale 50 --page-kb-range 20:400 --max-seconds "$lifetime" --log "$log" ||
  fail "$demo_sites_failure"

# The prefix (made on first use) and its server, kept for the whole benchmark. One Windows
# program stays for its whole length too: with none left, Wine ends the services it starts with
# a session's first program, and the next program would start them all anew (wineboot, some
# seconds), which a Windows machine, whose services are up, never pays.
export ZAB_WINE_DIR=$wine_dir
bash "$source_dir/cmake/wine_run.sh" cmd /c exit </dev/null >/dev/null 2>&1 ||
  fail "Wine does not start in $wine_dir"
WINEPREFIX="$wine_dir/prefix" wineserver -p"$lifetime" </dev/null >/dev/null 2>&1 || true
mkfifo "$work/resident"
bash "$source_dir/cmake/wine_run.sh" cmd /c "set /p line=" <"$work/resident" >/dev/null 2>&1 &
resident=$!
exec 8>"$work/resident"

# run_untimed FILE PROGRAM [ARGUMENT...]: one run under Wine; FILE gets the requests it made.
run_untimed() {
  local requests=$1 before no_proxy_arguments
  shift
  zab_without_proxy_arguments no_proxy_arguments || fail "cannot read the proxy variables"
  before=$(wc -l <"$log")
  timeout 300 env "${no_proxy_arguments[@]}" bash "$source_dir/cmake/wine_run.sh" "$@" \
    </dev/null >"$work/untimed.out" 2>&1 || fail "an untimed run of $1 failed"
  tail -n "+$((before + 1))" "$log" >"$requests"
}

# As on Linux: the program's first run gives the floor's list, less the redirect hops, which
# libcurl follows inside the same fetch.
run_untimed "$work/zab.requests" "Z:$work/zab.exe"
grep -q '^\[+\] File Location' "$work/untimed.out" && ! grep -q '^\[-\]' "$work/untimed.out" ||
  fail "the program's run did not finish"
floor_links "$work/zab.requests" "$offer_port" "$card_port" >"$work/links" ||
  fail "unexpected lines in the sites' log"
floor=("Z:$work/fetch_floor.exe" "Z:$ca_dir/ca.pem" "Z:$work/links")
run_untimed "$work/floor.requests" "${floor[@]}"
if ! cmp -s <(sort "$work/zab.requests") <(sort "$work/floor.requests"); then
  diff <(sort "$work/zab.requests") <(sort "$work/floor.requests") | head -n 20 >&2 || true
  fail "the floor's requests differ from the program's"
fi

# Beside the two: the floor built with the program's os/ layer (its heap setting comes along),
# then the same with the program's own calls around its fetches, one stage after another
# (bench/floor_stages.h); and every program once more with nothing to fetch, for the start-up:
# the program then meets a proxy variable that names a closed port on loopback, so that its
# first connection is refused at once (and it reads no Internet settings).
stages=("Z:$work/fetch_stages.exe" "Z:$ca_dir/ca.pem" "Z:$work/links")
nothing=("Z:$ca_dir/ca.pem" "Z:$work/no-links")
python3 "$source_dir/bench/wine_whole_run.py" --wine-dir "$wine_dir" --log "$log" --work "$work" \
  "$@" --run "zab.exe" zab "Z:$work/zab.exe" \
  --run "floor" floor "${floor[@]}" \
  --run "floor with os/" floor "${stages[@]}" \
  --run "  + proxy settings each fetch" floor "${stages[@]}" proxy-settings \
  --run "  + settings, DLL search, pause" floor "${stages[@]}" system-dlls proxy-settings pause \
  --run "zab.exe, nothing fetched" zab-nothing https_proxy=http://127.0.0.1:9 "Z:$work/zab.exe" \
  --run "floor, nothing" floor-nothing "Z:$work/fetch_floor.exe" "${nothing[@]}" \
  --run "floor with os/, nothing" floor-nothing "Z:$work/fetch_stages.exe" "${nothing[@]}" \
  --run "  + DLL search" floor-nothing "Z:$work/fetch_stages.exe" "${nothing[@]}" system-dlls \
  --run "  + pause" floor-nothing "Z:$work/fetch_stages.exe" "${nothing[@]}" pause \
  --run "  + DLL search, pause" floor-nothing "Z:$work/fetch_stages.exe" "${nothing[@]}" \
    system-dlls pause ||
  fail "the timed runs did not finish"
