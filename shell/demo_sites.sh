# Sourced by the scripts that run zab against the demo sites (demo/zab_demo_sites.py).
#
# start_demo_sites READY_FILE ERROR_FILE SITE_OPTION...
#   Starts the sites in the background with SITE_OPTION... (their --ready-file is READY_FILE,
#   their standard error goes to ERROR_FILE), keeps their pid in demo_sites_pid and waits until
#   they listen. While another run holds the ports it waits its turn, 120 seconds at most.
#   Returns 0 once the sites listen; otherwise 1, with the reason in demo_sites_failure.
# stop_demo_sites
#   Stops the sites, if started: TERM, KILL after 5 seconds, then reaps them.

demo_sites_pid=
demo_sites_failure=
demo_sites_program="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/demo/zab_demo_sites.py"

stop_demo_sites() {
  [ -n "$demo_sites_pid" ] || return 0
  kill -TERM "$demo_sites_pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$demo_sites_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$demo_sites_pid" 2>/dev/null || true
  wait "$demo_sites_pid" 2>/dev/null || true
  demo_sites_pid=
}

start_demo_sites() {
  local ready=$1 errors=$2 deadline=$((SECONDS + 120)) status
  shift 2
  while :; do
    rm -f "$ready"
    python3 "$demo_sites_program" --ready-file "$ready" "$@" >/dev/null 2>"$errors" &
    demo_sites_pid=$!
    while [ ! -f "$ready" ] && kill -0 "$demo_sites_pid" 2>/dev/null &&
          [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.1
    done
    [ -f "$ready" ] && return 0
    if kill -0 "$demo_sites_pid" 2>/dev/null; then
      stop_demo_sites
      demo_sites_failure="the demo sites did not start in time"
      return 1
    fi
    status=0
    wait "$demo_sites_pid" || status=$?
    demo_sites_pid=
    # 3: a port is taken, perhaps by another run of the tests or benchmarks.
    if [ "$status" -ne 3 ]; then
      demo_sites_failure="the demo sites did not start (exit status $status)"
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      demo_sites_failure="the demo sites' ports stayed taken"
      return 1
    fi
    sleep 2
  done
}
