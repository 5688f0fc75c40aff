# Sourced by the whole-run benchmarks, bench/3_whole_run.sh and bench/whole_run_windows.sh.
#
# read_samples "$@"
#   Sets samples from the benchmark's arguments: 7 by default, 3 with --quick, N with
#   --samples N; other arguments are left to the caller.
# floor_links REQUESTS OFFER_PORT CARD_PORT
#   Prints the links the floor fetches: the program's requests in the sites' log REQUESTS, less
#   the redirect hops, which libcurl follows inside the same fetch. Fails on a line that is no
#   GET.
read_samples() {
  samples=7
  local arguments=("$@") i
  for ((i = 0; i < ${#arguments[@]}; ++i)); do
    case "${arguments[i]}" in
      --quick) samples=3 ;;
      --samples) samples=${arguments[i + 1]:-7} ;;
    esac
  done
  [[ "$samples" =~ ^[0-9]+$ ]] || samples=7
}

floor_links() {
  awk -v offer="https://www.offers.localhost:$2" -v card="https://www.cards.localhost:$3" '
    $2 != "\"GET" { bad = 1 }
    { if (!hop) print ($1 == "offer" ? offer : card) $3; hop = $5 ~ /^3/ }
    END { exit bad }' "$1"
}
