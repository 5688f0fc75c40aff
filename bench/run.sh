#!/usr/bin/env bash
# Installs what the benchmarks need, builds them in Release in build-bench, runs them and prints
# their tables with the machine they ran on. Arguments go to every benchmark program:
#   bash bench/run.sh              # 7 samples of each measurement
#   bash bench/run.sh --quick      # a smoke run: 3 short samples, and the harness's self-test
#   bash bench/run.sh --samples 15
# The machine may be busy with other work: the tables give best and median of the samples.
set -euo pipefail
cd "$(dirname "$0")/.."

# The parsers compared against are the benchmarks' own needs, kept out of the project's list.
bash scripts/install_deps.sh libgumbo-dev libxml2-dev pkg-config

# Two jobs at most: the benchmarks are meant for machines shared with other work.
log=build-bench/build.log
mkdir -p build-bench
if ! { cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZAB_BUILD_BENCHMARKS=ON \
         -DZAB_BUILD_TESTS=OFF &&
       cmake --build build-bench -j 2 --target zab_bench_html zab_bench_offer_scan \
         zab_bench_fetch_floor zab_bench_whole_run; } >"$log" 2>&1
then
  cat "$log"
  echo "The benchmarks did not build; the log is in $log" >&2
  exit 1
fi

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "Date:    $(date -u '+%Y-%m-%d %H:%M UTC'); load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Build:   Release, $(${CXX:-c++} --version | head -n1)"
echo "Command: bash bench/run.sh $*"
echo
build-bench/bench/zab_bench_html "$@"
echo
build-bench/bench/zab_bench_offer_scan "$@"

echo
# A smoke run also holds the harness's rules for whether a run counts to their own cases.
if [[ " $* " == *" --quick "* ]]; then
  build-bench/bench/zab_bench_whole_run --self-test
  echo
fi
# Benchmark 3 through one harness: natively (3a; needs root, as a throwaway user runs the
# program), then zab.exe under Wine (3b) when a Windows build is there (windows/build.sh
# makes build-windows). Each says so and is skipped without what it needs.
bash bench/3_whole_run.sh build-bench "$@"
echo
bash bench/3_whole_run.sh build-bench --wine build-windows "$@"
