#!/usr/bin/env bash
# How the Windows libraries' sources are pinned, fetched and patched (windows/sources.sh),
# on a small source package of its own served from file:// mirrors: a pins line of another shape
# stops the build; a newer revision in apt's record is noted in one line and the pinned files are
# used; a pinned file that no mirror's pool serves stops the build naming it and the snapshot
# archive's address, one that does not match its pin is never kept; Debian's series is applied in
# order without what the pins leave out and what was applied is recorded; a patch that does not
# apply, one whose change the tree holds already, and a series naming a patch outside
# debian/patches each stop the build naming it; an orig tarball that its upstream's signature
# does not cover stops the build before it is unpacked; a newer upstream release in the mirror's
# testing or unstable index is noted in one line only when the pool serves it.
#   bash windows/tests/sources_test.sh
set -euo pipefail

# The cases that take more than one of windows/sources.sh's functions, each called by name with
# its arguments in the build's shell (run, below).
pins_and_reason() {
  pins_of "$1"
  echo "${pin_reason[$1/$2]}"
}
noted_and_fetched() {
  note_newer_revision "$1"
  fetch_source "$1"
}
fetched_and_unpacked() {
  fetch_source "$1"
  unpack_source "$1"
}
# unpacked_holding_four PACKAGE TREE_FILE: the orig tarball unpacked, four added to TREE_FILE as
# the first patch would, then the series applied.
unpacked_holding_four() {
  fetch_source "$1"
  mkdir -p "$work/$1"
  tar -xf "$(verified_download demo-lib_1.0+dfsg.orig.tar.gz)" -C "$work/$1" --strip-components=1
  echo four >>"$2"
  apply_debian_patches "$1"
}
# signature_checked PACKAGE FILE...: the FILEs put into the downloads, then the upstream signature
# checked.
signature_checked() {
  cp "${@:2}" "$downloads/"
  check_upstream_signature "$1"
  echo checked
}

# In the build's shell (a bash of its own, as strict as the build's, which an `if` around the
# test's own call cannot loosen): SOURCE_DIR SCRATCH COMMAND [ARGUMENT...].
if [ "${1:-}" = --in-build-shell ]; then
  source "$2/windows/sources.sh"
  scratch=$3
  mirrors() { echo "file://$scratch/nowhere"; echo "file://$scratch/mirror"; }
  offered_revision() { echo "${apt_offers:-}"; }
  downloads=$scratch/downloads work=$scratch/work patch_records=$scratch/work/records
  read_pins "$scratch/pins.txt"
  shift 3
  "$@"
  exit
fi

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zab-windows-sources-test.XXXXXX")
gnupg() {
  local key=$1
  shift
  gpg --homedir "$scratch/gnupg-$key" --batch --quiet --pinentry-mode loopback --passphrase '' "$@"
}
stop_agents() {
  local key
  for key in upstream other; do
    [ -d "$scratch/gnupg-$key" ] && gpgconf --homedir "$scratch/gnupg-$key" --kill gpg-agent
  done
  rm -rf "$scratch"
}
trap stop_agents EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The package: an orig tarball of one file signed by its upstream's key, a Debian tarball with that
# key and three patches, of which the second is left out, and the .dsc. The .dsc lies in the
# security archive's pool only. A second key signs what its upstream did not.
package=demo-lib
version=1.0+dfsg-2
make_package() {
  local files=$scratch/files
  mkdir -p "$files/demo-lib-1.0/src" "$files/debian/patches"
  printf 'one\ntwo\nthree\n' >"$files/demo-lib-1.0/src/numbers.txt"
  tar -czf "$scratch/demo-lib_1.0+dfsg.orig.tar.gz" -C "$files" demo-lib-1.0
  local key
  for key in upstream other; do
    mkdir -m 700 "$scratch/gnupg-$key"
    gnupg "$key" --quick-gen-key "Demo $key <$key@demo-lib.example>" ed25519 sign never
  done
  gnupg upstream --detach-sign --armor -o "$scratch/demo-lib_1.0+dfsg.orig.tar.gz.asc" \
    "$scratch/demo-lib_1.0+dfsg.orig.tar.gz"
  mkdir -p "$files/debian/upstream"
  gnupg upstream --export --armor >"$files/debian/upstream/signing-key.asc"
  cat >"$files/debian/patches/series" <<'EOF'
# Fixes.
add-four.patch

flavour.patch  # Debian's other flavour
rename-two.patch
EOF
  cat >"$files/debian/patches/add-four.patch" <<'EOF'
Subject: add four
--- a/src/numbers.txt
+++ b/src/numbers.txt
@@ -1,3 +1,4 @@
 one
 two
 three
+four
EOF
  cat >"$files/debian/patches/flavour.patch" <<'EOF'
--- a/src/numbers.txt
+++ b/src/numbers.txt
@@ -1,3 +1,3 @@
-one
+flavour
 two
 three
EOF
  cat >"$files/debian/patches/rename-two.patch" <<'EOF'
--- a/src/numbers.txt
+++ b/src/numbers.txt
@@ -1,4 +1,4 @@
 one
-two
+TWO
 three
 four
EOF
  tar -cJf "$scratch/demo-lib_$version.debian.tar.xz" -C "$files" debian
  local name
  {
    echo "Format: 3.0 (quilt)"
    echo "Checksums-Sha256:"
    for name in demo-lib_1.0+dfsg.orig.tar.gz demo-lib_1.0+dfsg.orig.tar.gz.asc \
      "demo-lib_$version.debian.tar.xz"; do
      echo " $(sha256sum <"$scratch/$name" | cut -c 1-64) $(stat -c %s "$scratch/$name") $name"
    done
    echo "Files:"
  } >"$scratch/demo-lib_$version.dsc"
  mkdir -p "$scratch/mirror/pool/main/d/demo-lib" "$scratch/mirror/pool/updates/main/d/demo-lib"
  cp "$scratch"/demo-lib_*.tar.* "$scratch/mirror/pool/main/d/demo-lib/"
  cp "$scratch/demo-lib_$version.dsc" "$scratch/mirror/pool/updates/main/d/demo-lib/"
  # A newer revision and a newer release that the pool serves, a newer release and a release
  # candidate that it does not, in the indexes of the suites that apt does not read.
  echo "Format: 3.0 (quilt)" >"$scratch/mirror/pool/main/d/demo-lib/demo-lib_1.1-1.dsc"
  echo "Format: 3.0 (quilt)" >"$scratch/mirror/pool/main/d/demo-lib/demo-lib_1.0+dfsg-3.dsc"
  echo "Format: 3.0 (quilt)" >"$scratch/mirror/pool/main/d/demo-lib/demo-lib_1.3~rc1-1.dsc"
  mkdir -p "$scratch/mirror/dists/testing/main/source" "$scratch/mirror/dists/unstable/main/source"
  printf 'Package: other-lib\nVersion: 9.0-1\n\nPackage: demo-lib\nVersion: 1.1-1\n' |
    xz >"$scratch/mirror/dists/testing/main/source/Sources.xz"
  printf '%s\n' 'Package: demo-lib' 'Version: 1.0+dfsg-3' '' 'Package: demo-lib' 'Version: 1.2-1' \
    '' 'Package: demo-lib' 'Version: 1.3~rc1-1' |
    xz >"$scratch/mirror/dists/unstable/main/source/Sources.xz"
}
make_package

sha() { sha256sum <"$scratch/$1" | cut -c 1-64; }
pins_text() {
  echo "# the test's package"
  echo "source $package $version libdemo-dev"
  for name in demo-lib_1.0+dfsg.orig.tar.gz demo-lib_1.0+dfsg.orig.tar.gz.asc \
    "demo-lib_$version.debian.tar.xz" "demo-lib_$version.dsc"; do
    echo "file $package $name $(sha "$name")"
  done
  echo "leave-out $package flavour.patch flavour: Debian's other build"
}

# run PINS COMMAND [ARGUMENT...]: the command (a function of windows/sources.sh or one of the
# cases above) in a shell of its own, as strict as the build's, with the library sourced, the
# pins file given, the mirror list and apt's answer replaced, and a downloads folder of its own;
# output in $scratch/out.
run() {
  local pins=$1
  shift
  rm -rf "$scratch/downloads" "$scratch/work"
  mkdir -p "$scratch/downloads" "$scratch/work"
  printf '%s\n' "$pins" >"$scratch/pins.txt"
  bash "${BASH_SOURCE[0]}" --in-build-shell "$source_dir" "$scratch" "$@" >"$scratch/out" 2>&1
}

# A pins line of another shape: an error naming its line, in a table.
good=$(pins_text)
bad_lines=(
  "sources $package $version libdemo-dev|no record kind"
  "source $package $version|a source record is"
  "file $package demo-lib_1.0.orig.tar.gz|a file record is"
  "file $package demo-lib_1.0.orig.tar.gz $(printf 'A%.0s' {1..64})|is not a SHA-256"
  "file $package ../demo-lib.tar.gz $(printf 'a%.0s' {1..64})|is not a file name"
  "file other-lib other-lib.tar.gz $(printf 'a%.0s' {1..64})|other-lib has no source record above"
  "leave-out $package flavour2.patch|a leave-out record is"
  "file $package demo-lib_$version.dsc $(sha "demo-lib_$version.dsc")|is pinned twice"
)
for entry in "${bad_lines[@]}"; do
  line=${entry%|*} message=${entry##*|}
  if run "$good"$'\n'"$line" true; then
    fail "the pins line '$line' was taken"
  elif ! grep -q "pins.txt:8: .*$message" "$scratch/out"; then
    fail "the pins line '$line': $(cat "$scratch/out")"
  fi
done

# The pins as read: each library's records in the pins' order, and a reason that holds the
# shell's own characters kept as written.
odd_reason='odd: a \\ "quoted" $(exit 1) `false` * ${HOME} reason'
odd_pins="$good"$'\n'"leave-out $package odd.patch $odd_reason"
run "$odd_pins" pins_and_reason "$package" odd.patch ||
  fail "the pins with an odd reason: $(cat "$scratch/out")"
[ "$(cat "$scratch/out")" = "$(grep -v '^#' <<<"$odd_pins" |
  sed 's/^\(leave-out [^ ]* [^ ]*\) .*/\1/')"$'\n'"$odd_reason" ] ||
  fail "the pins as read: $(cat "$scratch/out")"

# The revisions: a newer one that apt offers is one line naming both, and the pinned files are
# fetched all the same; none is no line at all (which revisions are newer:
# windows/tests/debian_archive_test.py).
for apt_offers in "1.0+dfsg-3" ""; do
  export apt_offers
  if ! run "$good" noted_and_fetched "$package"; then
    fail "apt offering '$apt_offers': $(cat "$scratch/out")"
    continue
  fi
  notes=$(grep -c "pinned to" "$scratch/out" || true)
  if [ "$apt_offers" = "1.0+dfsg-3" ]; then
    expected="$package: pinned to $version; the archive offers 1.0+dfsg-3"
    expected+=' (windows/README.md, "Moving a pin")'
    if [ "$notes" != 1 ] || ! grep -qxF "$expected" "$scratch/out"; then
      fail "apt offering 1.0+dfsg-3: $(cat "$scratch/out")"
    fi
  else
    [ "$notes" = 0 ] || fail "apt offering '$apt_offers' was noted: $(cat "$scratch/out")"
  fi
  for name in demo-lib_1.0+dfsg.orig.tar.gz "demo-lib_$version.debian.tar.xz" \
    "demo-lib_$version.dsc"; do
    cmp -s "$scratch/$name" "$scratch/downloads/$name" ||
      fail "apt offering '$apt_offers': no $name"
  done
done
unset apt_offers

# A pinned file that no mirror's pool serves (a revision gone from the archive), and one that is
# served but does not match its pin: each stops, and nothing takes its place in the downloads.
kept_debian_tarball() { compgen -G "$scratch/downloads/*.debian.tar.xz*" >/dev/null; }
rm "$scratch/mirror/pool/main/d/demo-lib/demo-lib_$version.debian.tar.xz"
if run "$good" fetch_source "$package"; then
  fail "a pinned file that no mirror serves was not missed"
else
  named="demo-lib_$version.debian.tar.xz, pinned in $scratch/pins.txt, is in neither pool/main"
  snapshot="Debian's snapshot archive, https://snapshot.debian.org/package/demo-lib/1.0%2Bdfsg-2/;"
  if ! grep -qF "$named" "$scratch/out" || ! grep -qF "$snapshot" "$scratch/out"; then
    fail "the message of a file no mirror serves: $(cat "$scratch/out")"
  fi
fi
kept_debian_tarball && fail "a missing file left $(ls "$scratch/downloads")"
echo "not the pinned bytes" >"$scratch/mirror/pool/main/d/demo-lib/demo-lib_$version.debian.tar.xz"
if run "$good" fetch_source "$package"; then
  fail "a file off its pin was taken"
else
  grep -qF "demo-lib_$version.debian.tar.xz has the SHA-256" "$scratch/out" ||
    fail "the message of a file off its pin: $(cat "$scratch/out")"
fi
kept_debian_tarball && fail "a file off its pin was kept: $(ls "$scratch/downloads")"
cp "$scratch/demo-lib_$version.debian.tar.xz" "$scratch/mirror/pool/main/d/demo-lib/"

# The patch set: applied in order without the left-out patch, and recorded as applied; a
# leave-out that the series lacks and a patch that does not apply each stop, naming it.
tree=$scratch/work/$package/src/numbers.txt
patch_sha() { tar -xJOf "$scratch/demo-lib_$version.debian.tar.xz" "debian/patches/$1" | sha256sum | cut -c 1-64; }
if run "$good" fetched_and_unpacked "$package"; then
  [ "$(tr '\n' ' ' <"$tree")" = "one TWO three four " ] ||
    fail "the patched tree holds: $(cat "$tree")"
  grep -qxF "Left out flavour.patch: flavour: Debian's other build" "$scratch/out" ||
    fail "the left-out patch was not named: $(cat "$scratch/out")"
  recorded=$(cat "$scratch/work/records/$package" 2>&1 || true)
  [ "$recorded" = "add-four.patch $(patch_sha add-four.patch)"$'\n'"rename-two.patch $(patch_sha rename-two.patch)" ] ||
    fail "the record of the patches applied: $recorded"
else
  fail "the patch set: $(cat "$scratch/out")"
fi
run "$good"$'\n'"leave-out $package gone.patch no longer in the series" \
  fetched_and_unpacked "$package" &&
  fail "a leave-out of a patch that the series lacks was taken"
grep -qF "leaves out gone.patch, which $package's series does not list" "$scratch/out" ||
  fail "the message of a stale leave-out: $(cat "$scratch/out")"
run "$(pins_text | grep -v leave-out)" fetched_and_unpacked "$package" &&
  fail "a patch that does not apply was taken"
grep -qF "Debian's patch rename-two.patch of $package $version does not apply" "$scratch/out" ||
  fail "the message of a patch that does not apply: $(cat "$scratch/out")"

# A tree that holds a patch's change already (as when upstream took the fix into a new tarball):
# the patch would be taken for a reversed one and undone; it stops the build instead, naming it,
# with the tree left as it was and the patch not recorded.
if run "$good" unpacked_holding_four "$package" "$tree"; then
  fail "a patch whose change the tree holds was taken: $(tr '\n' ' ' <"$tree")"
else
  grep -qF "Debian's patch add-four.patch of $package $version does not apply forward" \
    "$scratch/out" || fail "the message of a patch applied already: $(cat "$scratch/out")"
  [ "$(tr '\n' ' ' <"$tree")" = "one two three four " ] ||
    fail "a patch applied already changed the tree to: $(cat "$tree")"
  grep -qs add-four "$scratch/work/records/$package" && fail "a patch applied already was recorded"
fi

# A series that names a patch outside debian/patches, or with options of its own: the build
# stops before it applies anything, naming it.
for bad in "../outside.patch" "/etc/outside.patch" "-R.patch" "add-four.patch -p0"; do
  mkdir -p "$scratch/bad-series/debian/patches"
  cp "$scratch/files/debian/patches/"* "$scratch/bad-series/debian/patches/"
  printf '%s\nrename-two.patch\n' "$bad" >"$scratch/bad-series/debian/patches/series"
  if run "$good" series_patches "$scratch/bad-series/debian/patches/series"; then
    fail "the series entry '$bad' was taken: $(cat "$scratch/out")"
  else
    grep -qF -- "series: ${bad%% *} " "$scratch/out" ||
      fail "the message of the series entry '$bad': $(cat "$scratch/out")"
  fi
done

# The upstream signature, on files that match their pins in every case (only the signature can
# tell): the signed tarball passes; one changed after signing, one signed by another key and one
# without a pinned signature each stop before anything is unpacked.
orig=demo-lib_1.0+dfsg.orig.tar.gz
mkdir -p "$scratch/changed" "$scratch/other-key"
cp "$scratch/$orig" "$scratch/$orig.asc" "$scratch/changed/"
printf 'X' | dd of="$scratch/changed/$orig" bs=1 seek=100 conv=notrunc status=none
cp "$scratch/$orig" "$scratch/other-key/"
gnupg other --detach-sign --armor -o "$scratch/other-key/$orig.asc" "$scratch/$orig"
signature_cases=(
  "signed|$scratch|"
  "changed after signing|$scratch/changed|does not carry its upstream's signature"
  "signed by another key|$scratch/other-key|does not carry its upstream's signature"
  "no signature pinned|$scratch|pins no upstream signature ($orig.asc) of $package"
)
pin_of() { echo "file $package $(basename "$1") $(sha256sum <"$1" | cut -c 1-64)"; }
for entry in "${signature_cases[@]}"; do
  IFS='|' read -r case files message <<<"$entry"
  pins=$(pins_text | grep -v " $orig")$'\n'$(pin_of "$files/$orig")
  [ "$case" = "no signature pinned" ] || pins+=$'\n'$(pin_of "$files/$orig.asc")
  commands=(signature_checked "$package" "$files/$orig" "$files/$orig.asc"
    "$scratch/demo-lib_$version.debian.tar.xz")
  if [ -z "$message" ]; then
    if ! run "$pins" "${commands[@]}" || ! grep -qx checked "$scratch/out"; then
      fail "a tarball $case: $(cat "$scratch/out")"
    fi
  elif run "$pins" "${commands[@]}"; then
    fail "a tarball $case was taken: $(cat "$scratch/out")"
  else
    grep -qF "$message" "$scratch/out" || fail "a tarball $case: $(cat "$scratch/out")"
  fi
done

# A newer upstream release: one line naming the newest that the pool serves (1.1-1; not the
# newer revision, nor 1.2-1 that the pool lacks, nor the release candidate); none when the pin is
# that release already, when the pool serves a newer revision only, or when no mirror serves an
# index.
expected="$package: pinned to $version; the archive serves the newer release 1.1-1"
expected+=' (windows/README.md, "Moving a pin")'
run "$good" note_newer_releases || fail "the newer release: $(cat "$scratch/out")"
[ "$(cat "$scratch/out")" = "$expected" ] || fail "the newer release: $(cat "$scratch/out")"
run "$(pins_text | sed "s/^source $package $version /source $package 1.1-1 /")" \
  note_newer_releases || fail "the pinned release: $(cat "$scratch/out")"
[ -s "$scratch/out" ] && fail "the pinned release was noted: $(cat "$scratch/out")"
served_release=$scratch/mirror/pool/main/d/demo-lib/demo-lib_1.1-1.dsc
mv "$served_release" "$scratch/release-away.dsc"
run "$good" note_newer_releases || fail "only a newer revision served: $(cat "$scratch/out")"
[ -s "$scratch/out" ] && fail "only a newer revision served, yet: $(cat "$scratch/out")"
mv "$scratch/release-away.dsc" "$served_release"
mv "$scratch/mirror/dists" "$scratch/dists-away"
run "$good" note_newer_releases || fail "no index served: $(cat "$scratch/out")"
[ -s "$scratch/out" ] && fail "no index served, yet: $(cat "$scratch/out")"
mv "$scratch/dists-away" "$scratch/mirror/dists"

[ $failures -eq 0 ] || exit 1
echo "The Windows libraries' sources: pins, revisions, downloads and patches as expected"
