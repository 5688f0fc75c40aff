#!/usr/bin/env bash
# Benchmark 3: a whole run of the real program, built for the demo sites in Release, against the
# demo sites at 2 x 50 offers and 50 cards, pages of 20 to 400 KB each, and the floor that makes
# the same fetches and nothing else. Called by bench/run.sh once the benchmarks are built:
#   bench/3_whole_run.sh BENCH_BUILD_DIR [--samples N] [--quick]
# Fails when a run does not finish, and when the program run with the allocator tunables differs
# in its faults or peak RSS from the program run without them (its own setting is then not in
# effect); the speed targets only print a verdict.
# The program writes to the desktop of the user it runs as, so it runs as a throwaway user made
# here, which needs root; without root the benchmark is skipped. The sites, the user and every
# file made here are gone when this ends, on every path.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "$1")
shift

if [ "$(id -u)" -ne 0 ]; then
  echo "Benchmark 3: skipped: it runs the program as a throwaway user, which needs root"
  exit 0
fi

source "$source_dir/bench/whole_run_lib.sh"
read_samples "$@"

offer_port=38443
card_port=38444
demo=$build/demo
# Compiled into the demo build, so a fixed place; world-readable, for the throwaway user.
ca_dir=/tmp/zab-bench-ca-$(printf %s "$build" | md5sum | cut -c1-12)
if ! ZAB_DEMO_CA_DIR=$ca_dir bash "$source_dir/scripts/build_demo.sh" "$demo" \
       "$offer_port" "$card_port" -DCMAKE_BUILD_TYPE=Release -DZAB_BUILD_TESTS=OFF \
       >"$build/demo-build.log" 2>&1; then
  cat "$build/demo-build.log"
  echo "Benchmark 3: the demo build failed; the log is in $build/demo-build.log" >&2
  exit 1
fi

source "$source_dir/shell/throwaway_user.sh"
source "$source_dir/shell/demo_sites.sh"
source "$source_dir/shell/proxy_variables.sh"
at_cleanup() { stop_demo_sites; }
make_throwaway_user zabbench
fail() {
  echo "Benchmark 3 failed: $*" >&2
  for part in sites.err zab.out floor.out; do
    [ -s "$work/$part" ] && { echo "--- $part:" >&2; tail -n 20 "$work/$part" >&2; }
  done
  exit 1
}

# Copies, so that the user needs no way into the checkout.
install -m 755 "$demo/zab" "$work/zab"
install -m 755 "$build/bench/zab_bench_fetch_floor" "$work/fetch_floor"

# Started once for all runs; its lifetime bounds the whole benchmark.
lifetime=$((300 + 120 * samples))
log=$work/sites.log
start_demo_sites "$work/ready" "$work/sites.err" --ca-dir "$ca_dir" --offer-port "$offer_port" \
  --card-port "$card_port" --scale 50 --page-kb-range 20:400 --max-seconds "$lifetime" --log "$log" ||
  fail "$demo_sites_failure"
runuser -u "$user" -- test -r "$ca_dir/ca.pem" || fail "$user cannot read $ca_dir/ca.pem"

# run_untimed FILE COMMAND...: runs COMMAND as the user; FILE gets the requests it made.
run_untimed() {
  local requests=$1 before no_proxy_arguments
  shift
  zab_without_proxy_arguments no_proxy_arguments || fail "cannot read the proxy variables"
  before=$(wc -l <"$log")
  timeout 300 runuser -u "$user" -- env "${no_proxy_arguments[@]}" "$@" \
    </dev/null >"$work/untimed.out" 2>&1 ||
    { cat "$work/untimed.out" >&2; fail "an untimed run of $1 failed"; }
  tail -n "+$((before + 1))" "$log" >"$requests"
}

# The first run has the sites make and keep their pages; its requests give the floor's list. The
# program fetches one page at a time, so a request that follows a redirect is that redirect's
# hop, which libcurl follows inside the same fetch: not a link of its own.
run_untimed "$work/zab.requests" "$work/zab"
grep -q '^\[+\] File Location' "$work/untimed.out" && ! grep -q '^\[-\]' "$work/untimed.out" ||
  { cat "$work/untimed.out" >&2; fail "the program's run did not finish"; }
floor_links "$work/zab.requests" "$offer_port" "$card_port" >"$work/links" ||
  fail "unexpected lines in the sites' log"
chmod 644 "$work/links"

# The floor must make exactly the program's requests, hops and answers included.
run_untimed "$work/floor.requests" "$work/fetch_floor" "$ca_dir/ca.pem" "$work/links"
if ! cmp -s <(sort "$work/zab.requests") <(sort "$work/floor.requests"); then
  diff <(sort "$work/zab.requests") <(sort "$work/floor.requests") | head -n 20 >&2 || true
  fail "the floor's requests differ from the program's"
fi

# Status 3: every run finished, but the tunables changed the program's figures (its tables say so).
status=0
"$build/bench/zab_bench_whole_run" --user "$user" --zab "$work/zab" --floor "$work/fetch_floor" \
  --ca "$ca_dir/ca.pem" --links "$work/links" --log "$log" --work "$work" "$@" || status=$?
[ "$status" -ne 3 ] || fail "zab's allocator setting is not in effect (the tunables changed its figures)"
[ "$status" -eq 0 ] || fail "the timed runs did not finish"
