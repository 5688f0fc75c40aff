#!/usr/bin/env bash
# Benchmark 3: a whole run of the real program, built for the demo sites in Release, against the
# demo sites at 2 x 50 offers and 50 cards, pages of 20 to 400 KB each, and the floor that makes
# the same fetches and nothing else (bench/fetch_floor.cc), timed by one harness
# (bench/3_whole_run.cc), natively on Linux (3a) or, with --wine, zab.exe and the floors
# cross-built from the same libraries under Wine (3b). Called by bench/run.sh, or alone:
#   bench/3_whole_run.sh BENCH_BUILD_DIR [--wine WINDOWS_BUILD_DIR] [--samples N] [--quick]
# BENCH_BUILD_DIR is the benchmarks' build (bench/run.sh makes build-bench), which holds the
# harness and the Linux floor; WINDOWS_BUILD_DIR is a build of windows/build.sh, whose
# toolchain and libraries build zab.exe and its floors into WINDOWS_BUILD_DIR/bench-demo.
# 3a runs the program as a throwaway user made here, which needs root; 3b needs wine and a Windows
# build, and runs in a Wine prefix of its own, ${TMPDIR:-/tmp}/zab-win-bench-wine-<uid>. Without
# what it needs, it says it is skipped.
# Fails when a run does not finish, when the floor's requests are not the program's, and (3a)
# when the program run with the allocator tunables differs in its faults or peak RSS from the
# program run without them (its own setting is then not in effect); the speed targets only print
# a verdict. The sites, the user, Wine's server and every file made here are gone when this ends,
# on every path.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# The one place in bench/ that names the Wine launcher of the cross build's tests.
wine_run=$source_dir/windows/wine_run.sh

[ $# -ge 1 ] || { echo "usage: $0 BENCH_BUILD_DIR [--wine WINDOWS_BUILD_DIR] [--samples N] [--quick]" >&2; exit 2; }
build=$(realpath -m "$1")
shift
windows_build=
arguments=()
while [ $# -gt 0 ]; do
  case $1 in
    --wine) windows_build=$(realpath -m "${2:?--wine needs a Windows build folder}"); shift 2 ;;
    *) arguments+=("$1"); shift ;;
  esac
done

# What differs between the two: the name, the sites' ports (other ones under Wine, so that both
# may run at once), where a program's files are as it sees them, and a program's suffix.
if [ -z "$windows_build" ]; then
  name="Benchmark 3a (Linux)" offer_port=38443 card_port=38444 drive='' exe=''
else
  name="Benchmark 3b (Wine)" offer_port=38543 card_port=38544 drive=Z: exe=.exe
fi
harness=$build/bench/zab_bench_whole_run
[ -x "$harness" ] || { echo "$name: no harness in $build/bench (bash bench/run.sh builds it)" >&2; exit 1; }
samples=$("$harness" --samples-of "${arguments[@]}")

cached() { sed -n "s/^$1:[A-Z]*=//p" "$windows_build/CMakeCache.txt"; }
if [ -z "$windows_build" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "$name: skipped: it runs the program as a throwaway user, which needs root"
    exit 0
  fi
elif [ ! -f "$windows_build/CMakeCache.txt" ] || [ -z "$(cached CMAKE_TOOLCHAIN_FILE)" ]; then
  echo "$name: skipped: no Windows build in $windows_build" \
    "(bash windows/build.sh $windows_build makes one)"
  exit 0
elif ! command -v wine >/dev/null; then
  echo "$name: skipped: no wine here"
  exit 0
fi

# Linux: the program into BUILD/demo, its CA compiled in at a fixed place, world-readable for the
# throwaway user. Windows: zab.exe as the Wine demo tests build it, with the floors.
build_demo() {
  if [ -z "$windows_build" ]; then
    demo=$build/demo
    ca_dir=/tmp/zab-bench-ca-$(printf %s "$build" | md5sum | cut -c1-12)
    ZAB_DEMO_CA_DIR=$ca_dir bash "$source_dir/scripts/build_demo.sh" "$demo" "$offer_port" \
      "$card_port" -DCMAKE_BUILD_TYPE=Release -DZAB_BUILD_TESTS=OFF
  else
    demo=$windows_build/bench-demo
    ca_dir=$demo/demo-ca
    bash "$source_dir/scripts/build_demo.sh" "$demo" "$offer_port" "$card_port" \
      -DCMAKE_TOOLCHAIN_FILE="$(cached CMAKE_TOOLCHAIN_FILE)" \
      -DCMAKE_PREFIX_PATH="$(cached CMAKE_PREFIX_PATH)" -DCMAKE_BUILD_TYPE=Release \
      -DZAB_BUILD_TESTS=OFF -DZAB_BUILD_BENCHMARKS=ON -DZAB_CA_BUNDLE="Z:$ca_dir/ca.pem" &&
      cmake --build "$demo" --target zab_bench_fetch_floor zab_bench_fetch_stages -j 2
  fi
}
demo_log=$(realpath -m "${windows_build:-$build}/bench-demo.log")
if ! build_demo >"$demo_log" 2>&1; then
  cat "$demo_log"
  echo "$name: the demo build failed; the log is in $demo_log" >&2
  exit 1
fi

source "$source_dir/shell/demo_sites.sh"
wine_dir=${TMPDIR:-/tmp}/zab-win-bench-wine-$(id -u)
resident=
stop_wine() {
  exec 8>&- 2>/dev/null || true
  [ -z "$resident" ] || { kill "$resident" 2>/dev/null || true; wait "$resident" 2>/dev/null || true; }
  [ ! -d "$wine_dir/prefix" ] ||
    WINEPREFIX="$wine_dir/prefix" wineserver -k </dev/null >/dev/null 2>&1 || true
}
if [ -z "$windows_build" ]; then
  source "$source_dir/shell/throwaway_user.sh"
  at_cleanup() { stop_demo_sites; }
  make_throwaway_user zabbench
  launcher=(--launcher native --user "$user")
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/zab-win-bench.XXXXXX")
  trap 'stop_demo_sites; stop_wine; rm -rf "$work"' EXIT
  trap 'exit 1' INT TERM HUP
  launcher=(--launcher wine --wine-dir "$wine_dir")
fi
fail() {
  echo "$name failed: $*" >&2
  [ -s "$work/sites.err" ] && { echo "--- the sites' errors:" >&2; tail -n 20 "$work/sites.err" >&2; }
  exit 1
}

# Copies, so that the user needs no way into the checkout (on Wine's drive Z:, as a user would
# have them).
if [ -z "$windows_build" ]; then
  install -m 755 "$demo/zab" "$work/zab"
  install -m 755 "$build/bench/zab_bench_fetch_floor" "$work/fetch_floor"
else
  cp "$demo/zab.exe" "$work/zab.exe"
  cp "$demo/bench/zab_bench_fetch_floor.exe" "$work/fetch_floor.exe"
  cp "$demo/bench/zab_bench_fetch_stages.exe" "$work/fetch_stages.exe"
fi
: >"$work/no-links"

# Started once for all runs; its lifetime bounds the whole benchmark.
lifetime=$((300 + 120 * samples))
start_demo_sites "$work/ready" "$work/sites.err" --ca-dir "$ca_dir" --offer-port "$offer_port" \
  --card-port "$card_port" --scale 50 --page-kb-range 20:400 --max-seconds "$lifetime" \
  --log "$work/sites.log" || fail "$demo_sites_failure"

if [ -z "$windows_build" ]; then
  runuser -u "$user" -- test -r "$ca_dir/ca.pem" || fail "$user cannot read $ca_dir/ca.pem"
else
  # The prefix (made on first use) and its server, kept for the whole benchmark. One Windows
  # program stays for its whole length too: with none left, Wine ends the services it starts with
  # a session's first program, and the next program would start them all anew (wineboot, some
  # seconds), which a Windows machine, whose services are up, never pays.
  ZAB_WINE_DIR=$wine_dir bash "$wine_run" cmd /c exit </dev/null >/dev/null 2>&1 ||
    fail "Wine does not start in $wine_dir"
  WINEPREFIX="$wine_dir/prefix" wineserver -p"$lifetime" </dev/null >/dev/null 2>&1 || true
  mkfifo "$work/resident"
  ZAB_WINE_DIR=$wine_dir bash "$wine_run" cmd /c "set /p line=" <"$work/resident" >/dev/null 2>&1 &
  resident=$!
  exec 8>"$work/resident"
fi

zab=$drive$work/zab$exe
ca=$drive$ca_dir/ca.pem
links=$drive$work/links
floor=("$drive$work/fetch_floor$exe" "$ca" "$links")
if [ -z "$windows_build" ]; then
  # The thresholds that os::keep_freed_memory() sets, as glibc reads them from the environment:
  # the floor so tuned is the best a bare loop does here; the program must not change with them.
  tuned=GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=33554432
  contenders=(
    --run "zab (release, demo build)" zab "$zab"
    --run "zab, allocator tuned" zab "$tuned" "$zab"
    --run "floor: bare libcurl loop" floor "${floor[@]}"
    --run "floor, allocator tuned" floor "$tuned" "${floor[@]}"
    --against "floor, allocator tuned" --held-to "zab, allocator tuned" "zab (release, demo build)"
  )
else
  # Beside the two: the floor built with the program's os/ layer (its heap setting comes along),
  # then the same with the program's own calls around its fetches, one stage after another
  # (bench/floor_stages.h); and every program once more with nothing to fetch, for the start-up:
  # the program then meets a proxy variable that names a closed port on loopback, so that its
  # first connection is refused at once (and it reads no Internet settings).
  stages=("Z:$work/fetch_stages.exe" "$ca" "$links")
  nothing=("$ca" "Z:$work/no-links")
  contenders=(
    --run "zab.exe" zab "$zab"
    --run "floor" floor "${floor[@]}"
    --run "floor with os/" floor "${stages[@]}"
    --run "  + proxy settings each fetch" floor "${stages[@]}" proxy-settings
    --run "  + settings, DLL search, pause" floor "${stages[@]}" system-dlls proxy-settings pause
    --run "zab.exe, nothing fetched" zab-nothing https_proxy=http://127.0.0.1:9 "$zab"
    --run "floor, nothing" floor-nothing "Z:$work/fetch_floor.exe" "${nothing[@]}"
    --run "floor with os/, nothing" floor-nothing "Z:$work/fetch_stages.exe" "${nothing[@]}"
    --run "  + DLL search" floor-nothing "Z:$work/fetch_stages.exe" "${nothing[@]}" system-dlls
    --run "  + pause" floor-nothing "Z:$work/fetch_stages.exe" "${nothing[@]}" pause
    --run "  + DLL search, pause" floor-nothing "Z:$work/fetch_stages.exe" "${nothing[@]}" \
      system-dlls pause
  )
fi

# Status 3: every run finished, but the figures held to another run's did not meet (its tables
# say so).
status=0
"$harness" "${launcher[@]}" --log "$work/sites.log" --work "$work" --links "$work/links" \
  --sites "https://www.offers.localhost:$offer_port" "https://www.cards.localhost:$card_port" \
  "${arguments[@]}" "${contenders[@]}" || status=$?
[ "$status" -ne 3 ] || fail "zab's allocator setting is not in effect (the tunables changed its figures)"
[ "$status" -eq 0 ] || fail "the runs did not finish"
