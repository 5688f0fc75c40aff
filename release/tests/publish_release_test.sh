#!/usr/bin/env bash
# release/publish_release.py on small releases made here, no build needed: a first release, one
# refused because its version is out already, one replacing it; a rename that fails (the staged
# release on another file system, where the only way would be a copy); and the publisher stopped
# from outside, by SIGTERM and by SIGKILL, before each of its steps, publishing anew and
# replacing. Each time the release folder holds this version whole (the old one or the new one)
# or not at all, nothing else, and what the publisher says of it is true.
#   publish_release_test.sh
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
publish=(/usr/bin/python3 "$source_dir/release/publish_release.py")
work=$(mktemp -d "${TMPDIR:-/tmp}/zab-publish-test.XXXXXX")
other_fs=
publisher=
trap '[ -z "$publisher" ] || kill -KILL "$publisher" 2>/dev/null
      rm -rf "$work" ${other_fs:+"$other_fs"}' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# stage WHICH: a whole release of version 1.0 in $work/stage/1.0, "old" or "new", several files.
stage() {
  rm -rf "$work/stage"
  mkdir -p "$work/stage/1.0"
  local name
  for name in zab-1.0-windows-x64.zip zab-1.0-windows-x64.cdx.json zab-1.0.vex.json; do
    echo "$1 $name" >"$work/stage/1.0/$name"
  done
  (cd "$work/stage/1.0" && sha256sum zab-* >SHA256SUMS)
}

listing() { (cd "$1" && find . -mindepth 1 -printf '%y %p\n' | LC_ALL=C sort); }
stage old
old=$(listing "$work/stage")
stage new
new=$(listing "$work/stage")

# holds DIST WHAT: DIST holds exactly WHAT: "none", "old" or "new".
holds() {
  local found
  found=$(listing "$1")
  case $2 in
    none) [ -z "$found" ] ;;
    old) [ "$found" = "$old" ] && grep -q '^old' "$1/1.0/zab-1.0-windows-x64.zip" ;;
    new) [ "$found" = "$new" ] && grep -q '^new' "$1/1.0/zab-1.0-windows-x64.zip" ;;
  esac
}

# dist_with WHAT: a fresh $work/dist holding WHAT, "none" or "old".
dist_with() {
  rm -rf "$work/dist"
  mkdir -p "$work/dist"
  if [ "$1" = old ]; then
    stage old
    mv "$work/stage/1.0" "$work/dist/1.0"
  fi
  stage new
}

# run EXPECTED_STATUS [publisher arguments]: publishes $work/stage/1.0 into $work/dist.
run() {
  local expected=$1 status=0
  shift
  "${publish[@]}" "$@" "$work/stage/1.0" "$work/dist" >"$work/out" 2>&1 || status=$?
  [ "$status" -eq "$expected" ] || { cat "$work/out"; fail "exit status $status, not $expected"; }
}

dist_with none
run 0
holds "$work/dist" new || fail "a first release is not whole in dist: $(listing "$work/dist")"
[ ! -e "$work/stage/1.0" ] || fail "a published release is still staged"

dist_with old
run 3
holds "$work/dist" old || fail "a refused release changed dist: $(listing "$work/dist")"
grep -qF "refused: $work/dist/1.0 is published already; ZAB_RELEASE_REPLACE=1 replaces it" \
  "$work/out" || { cat "$work/out"; fail "the refusal does not say why"; }

dist_with old
run 0 --replace
holds "$work/dist" new || fail "a replacing release is not whole in dist: $(listing "$work/dist")"
[ ! -e "$work/stage/1.0" ] || fail "the replaced release was left where the staged one was"
echo "published: anew, refused over a published version, and replacing it"

# Staged on another file system than dist (a tmpfs), the rename fails; a copy instead would show
# a release half written.
other_fs=$(mktemp -d /dev/shm/zab-publish-test.XXXXXX)
[ "$(stat -c %d "$other_fs")" != "$(stat -c %d "$work")" ] ||
  fail "$other_fs is on the file system of $work"
for before in none old; do
  dist_with "$before"
  rm -rf "$other_fs/1.0"
  mv "$work/stage/1.0" "$other_fs/1.0"
  status=0
  "${publish[@]}" --replace "$other_fs/1.0" "$work/dist" >"$work/out" 2>&1 || status=$?
  [ "$status" -eq 1 ] || { cat "$work/out"; fail "a rename across file systems: status $status"; }
  holds "$work/dist" "$before" ||
    fail "a failed rename over $before left dist so: $(listing "$work/dist")"
  grep -qF "cannot rename $other_fs/1.0 to $work/dist/1.0" "$work/out" &&
    grep -qF "no release published" "$work/out" || { cat "$work/out"; fail "no true message"; }
done
echo "a rename that fails leaves dist as it was, and says so"

# Stopped from outside before each step: whatever dist then holds must be whole, and a SIGTERM's
# message must say which.
steps=$("${publish[@]}" --steps)
for before in none old; do
  for signal in TERM KILL; do
    for step in $steps; do
      case="$signal before $step, over $before"
      dist_with "$before"
      ZAB_PUBLISH_PAUSE=$step "${publish[@]}" --replace "$work/stage/1.0" "$work/dist" \
        >"$work/out" 2>&1 &
      publisher=$!
      for _ in $(seq 200); do grep -q "paused before $step" "$work/out" && break; sleep 0.05; done
      grep -q "paused before $step" "$work/out" || { cat "$work/out"; fail "$case: no pause"; }
      kill -"$signal" "$publisher"
      status=0
      wait "$publisher" 2>/dev/null || status=$?
      publisher=
      [ "$status" -ne 0 ] || fail "$case: the publisher went on"
      if holds "$work/dist" new; then
        said="is the new release, whole"
      elif holds "$work/dist" "$before"; then
        said="no release published"
      else
        fail "$case: dist holds $(listing "$work/dist")"
      fi
      [ "$signal" = KILL ] || grep -qF "$said" "$work/out" ||
        { cat "$work/out"; fail "$case: the message is not '$said'"; }
    done
  done
done
echo "stopped by SIGTERM or SIGKILL before any of its steps ($steps), the publisher leaves dist" \
  "with the release whole or absent, and says which"
