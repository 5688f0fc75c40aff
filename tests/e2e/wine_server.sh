# Sourced by the end-to-end tests that run zab.exe under Wine in a network namespace of their own
# (tests/e2e/own_loopback.sh): tests/e2e/wine_demo_run_test.sh and release/tests/wine_release_test.sh.
# Wine's server makes the sockets of every program it serves, in the network namespace where it
# started: a server of the test's prefix started elsewhere (by an earlier test, or by another run
# outside the namespace) would take the test's connections to a loopback that is not its own. So
# a test starts the server of its prefix here before its first program, checks before each
# program that no server of that prefix works elsewhere, and ends it at its end; it never touches
# another prefix's server.
#
# Reads, set by the test before it calls any of these:
#   wine_dir  the folder of the run's Wine prefix, as windows/wine_run.sh takes it in ZAB_WINE_DIR
#             (the prefix is $wine_dir/prefix)
#   run_as    the command prefix that runs a command as the run's user, an array (empty: this one)
# and calls the test's fail MESSAGE, which must not return.
#
# wine_server OPTION...
#   Wine's server program (wineserver) for the run's prefix, as the run's user, its output
#   discarded.
# stop_wine_server
#   Ends the server of the run's prefix, if one runs, and waits for its end. Returns 1 if one
#   still answers after some attempts.
# prefix_servers
#   The pids of the processes that serve the run's prefix, wherever they started.
# prefix_served_here
#   Whether every server of the run's prefix works in this shell's network namespace.
# own_wine_server
#   A server for the run's prefix started in this namespace (any other ended first), where the
#   prefix exists already; fails if it keeps starting elsewhere.
# check_wine_server
#   Before a program: where a server of the prefix works in another namespace, says so, shows
#   the servers (show_wine_servers) and starts one of its own again (own_wine_server).
# show_wine_servers
#   What a run that reached no site may have met instead: this namespace, every Wine server on
#   the machine with its network namespace and folder, and the prefix's device and inode.

wine_server() {
  "${run_as[@]}" env WINEPREFIX="$wine_dir/prefix" wineserver "$@" </dev/null >/dev/null 2>&1
}

# Again while one answers, since a program that was starting as the last one ended starts
# another.
stop_wine_server() {
  local attempt
  [ -d "$wine_dir/prefix" ] || return 0
  for attempt in 1 2 3 4 5; do
    wine_server -k || return 0
    wine_server -w || true
  done
  return 1
}

# A server works in a folder named for the prefix's device and inode, inside a folder of the
# user's that Debian's Wine names in the prefix's file "wineserver" (so that the server of a
# prefix gone, whose inode the run's prefix now has, is not taken for the run's).
prefix_servers() {
  local device inode folder process
  read -r device inode < <(stat -c '%d %i' "$wine_dir/prefix")
  folder=$(printf 'server-%x-%x' "$device" "$inode")
  if [ -f "$wine_dir/prefix/wineserver" ]; then
    folder="$(head -c 100 "$wine_dir/prefix/wineserver")/$folder"
  fi
  for process in /proc/[0-9]*; do
    case "$(readlink "$process/cwd" 2>/dev/null)" in
      */"$folder") echo "${process#/proc/}" ;;
    esac
  done
}

prefix_served_here() {
  local pid here namespace
  [ -d "$wine_dir/prefix" ] || return 0
  here=$(readlink /proc/$$/ns/net)
  for pid in $(prefix_servers); do
    # A server that ended since it was listed serves nobody.
    namespace=$(readlink "/proc/$pid/ns/net" 2>/dev/null) || continue
    [ "$namespace" = "$here" ] || return 1
  done
}

# A new prefix's first program starts its server here anyway.
own_wine_server() {
  local attempt
  [ -d "$wine_dir/prefix" ] || return 0
  for attempt in 1 2 3; do
    stop_wine_server || fail "the Wine server of $wine_dir/prefix does not end"
    wine_server -p60 || true
    prefix_served_here && return 0
    echo "a Wine server of $wine_dir/prefix started in another network namespace: ending it"
  done
  fail "the Wine server of $wine_dir/prefix keeps starting in another network namespace"
}

# The check at the start holds only until that server ends: any program may start the next one.
check_wine_server() {
  prefix_served_here && return 0
  echo "before a run: a Wine server of $wine_dir/prefix works in another network namespace:"
  show_wine_servers
  own_wine_server
}

show_wine_servers() {
  local process
  echo "--- this test's network namespace: $(readlink /proc/$$/ns/net)"
  echo "--- Wine servers (pid, network namespace, folder):"
  for process in /proc/[0-9]*; do
    case "$(cat "$process/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
    echo "${process#/proc/} $(readlink "$process/ns/net" 2>/dev/null)" \
      "$(readlink "$process/cwd" 2>/dev/null)"
  done
  if [ -d "$wine_dir/prefix" ]; then
    echo "--- the run's prefix: $(stat -c 'device %d, inode %i' "$wine_dir/prefix")"
  fi
}
