# Sourced by the whole-run benchmarks: sets samples from their arguments, 7 by default, 3 with
# --quick, N with --samples N; other arguments are left to the caller.
#   read_samples "$@"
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
