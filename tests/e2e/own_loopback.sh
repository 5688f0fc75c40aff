# Sourced by the end-to-end tests that need a network of their own: tests/e2e/demo_lib.sh (for
# the demo runs), tests/e2e/offline_run_test.sh and release/tests/wine_release_test.sh; the one
# way a test makes a network namespace (scripts/check_one_home.py holds every other script to it).
# It reads no variables.
#
# own_loopback [--mount] "$0" "$@"
#   First thing in a test: runs the test again in a network namespace of its own, with only its
#   loopback device, up; so whatever else listens on this machine's loopback (another checkout's
#   test run, say) can neither hold the test's ports nor answer its program. Where no namespace
#   can be made (not root, or the kernel refuses), returns and says that the test is not isolated.
#   With --mount, in a mount namespace of its own as well (mounts private, so what the test mounts
#   is seen by it alone), and never unisolated: where the namespaces cannot be made, the test
#   fails (status 1).

own_loopback() {
  local unshare=(unshare --net) required=
  if [ "${1:-}" = --mount ]; then
    unshare+=(--mount --propagation private)
    required=yes
    shift
  fi
  # The process keeps its pid through every exec below: the mark tells the test's own second
  # start from a test started by a process already isolated.
  [ "${ZAB_OWN_LOOPBACK:-}" != "$$" ] || return 0
  if "${unshare[@]}" ip link set lo up 2>/dev/null; then
    exec env ZAB_OWN_LOOPBACK=$$ "${unshare[@]}" bash -c 'ip link set lo up && exec bash "$@"' \
      own_loopback "$@"
  fi
  if [ -n "$required" ]; then
    echo "FAIL: $1 needs network and mount namespaces of its own, which could not be made (it" \
      "needs root, unshare and ip)"
    exit 1
  fi
  echo "not isolated: no network namespace could be made (it needs root, unshare and ip), so" \
    "the demo sites and the program share this machine's loopback"
}
