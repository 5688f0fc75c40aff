# Sourced by the scripts that run zab as a user would without touching anyone's desktop: the
# program takes its desktop from the user database, so they run it as a throwaway user whose home
# lies in a temporary folder. Needs root.
#
# make_throwaway_user PREFIX [USERADD_OPTION...]
#   Makes $work, a temporary folder anyone may enter, and the user $user (PREFIX + this shell's
#   pid) whose home is $work/home; the options go to useradd (--badname for a PREFIX outside
#   ASCII). Both are removed when the script exits, on every path, after the caller's own
#   at_cleanup function where it defines one.

remove_throwaway_user() {
  if declare -F at_cleanup >/dev/null; then at_cleanup; fi
  [ -z "${user:-}" ] || userdel "$user" >/dev/null 2>&1 || true
  [ -z "${work:-}" ] || rm -rf "$work"
}

make_throwaway_user() {
  work=$(mktemp -d)
  user="$1$$"
  shift
  trap remove_throwaway_user EXIT
  trap 'exit 1' INT TERM HUP
  chmod 755 "$work"
  mkdir "$work/home"
  useradd "$@" -M -d "$work/home" -s /bin/sh "$user"
  chown "$user" "$work/home"
}
