#!/usr/bin/env bash
# Installs what is needed, builds the libFuzzer targets in fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, and runs each in turn for N seconds (60 unless told)
# on a scratch copy of its seed corpus, with its dictionary. Any finding fails the run; its input
# is kept in build-fuzz/findings/<target>/. Prints each target's final exec count and corpus.
#   bash scripts/fuzz.sh [--seconds N] [--jobs N]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
# The machine has two cores and developers build beside it; CI has it to itself.
if [ "${CI:-}" = true ]; then jobs=2; else jobs=1; fi
usage() { echo "usage: bash scripts/fuzz.sh [--seconds N] [--jobs N]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) [ $# -ge 2 ] || usage; seconds="$2"; shift 2 ;;
    --jobs) [ $# -ge 2 ] || usage; jobs="$2"; shift 2 ;;
    *) usage ;;
  esac
done
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || usage

targets=(html offer_site decode_body links)

bash scripts/install_deps.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAB_SANITIZE=ON -DZAB_BUILD_TESTS=OFF \
  -DZAB_BUILD_FUZZERS=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target "${targets[@]/%/_fuzzer}"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/zab-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# UndefinedBehaviorSanitizer reports without a stack unless told.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

passed=0
failed=0
for target in "${targets[@]}"; do
  work="$scratch/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -R "fuzz/corpus/$target/." "$work/corpus/"
  echo "== $target: ${seconds}s"
  status=0
  "build-fuzz/fuzz/${target}_fuzzer" "$work/corpus" -dict="fuzz/$target.dict" -max_len=4096 \
    -rss_limit_mb=2048 -timeout=30 -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" >"$work/log" 2>&1 || status=$?
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units' "$work/log" || true
  echo "corpus: $(find "$work/corpus" -type f | wc -l) inputs"
  if [ "$status" -eq 0 ] && [ -z "$(ls -A "$work/artifacts")" ]; then
    passed=$((passed + 1))
    echo "$target: clean"
  else
    failed=$((failed + 1))
    mkdir -p "build-fuzz/findings/$target"
    cp -R "$work/artifacts/." "build-fuzz/findings/$target/"
    cp "$work/log" "build-fuzz/findings/$target/log"
    echo "$target: FINDING (exit status $status); report below, inputs in build-fuzz/findings/$target/"
    grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED)' "$work/log" | tail -n 60
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
