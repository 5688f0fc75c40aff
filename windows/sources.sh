# shellcheck shell=bash
# The Windows libraries' sources, for windows/build.sh (which sources this file): the pins
# of windows/pins.txt read and held to their shape (windows/pins_file.py), each pinned file
# fetched from the archive's mirrors into the downloads folder and checked before it takes its
# place there (windows/debian_archive.py), and a source tree unpacked from its orig tarball with
# Debian's patch set applied.
#
# Globals the caller sets: `downloads` (the folder of the fetched files) and, for unpack_source,
# `work` (the folder the tree goes into) and `patch_records` (the folder of the records of the
# patches applied). read_pins fills the pin_* arrays below.
# shellcheck disable=SC2154

declare -A pin_version=() pin_binary=() pin_files=() pin_sha256=() pin_left_out=() pin_reason=()
pins_path=
windows_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

sources_error() {
  echo "$0: $*" >&2
  exit 1
}

# Reads the pins file (format in its header) through windows/pins_file.py, the one reader of it:
# any line of another shape stops the build, so that a typing error never drops a pin or a
# leave-out quietly.
read_pins() {
  pins_path=$1
  local records kind package name value
  records=$(/usr/bin/python3 "$windows_dir/pins_file.py" libraries "$pins_path") ||
    exit 1
  while read -r kind package name value; do
    case $kind in
      source) pin_version[$package]=$name pin_binary[$package]=$value ;;
      file) pin_sha256[$name]=$value pin_files[$package]+="$name " ;;
      leave-out) pin_reason[$package/$name]=$value pin_left_out[$package]+="$name " ;;
      *) [ -z "$records" ] || sources_error "pins_file.py gave a record of no kind: $kind" ;;
    esac
  done <<<"$records"
}

# The pinned file of `package` whose name ends as given: ".dsc", ".debian.tar.*" or
# ".orig.tar.*" (a pattern); empty when it has none. windows/pins_file.py's check of a library's
# pins, which fetch_source makes, leaves at most one.
pinned_file() {
  local package=$1 pattern=$2 name
  for name in ${pin_files[$package]:-}; do
    # shellcheck disable=SC2053
    if [[ $name == ${package}_*$pattern && $name != *.asc ]]; then
      echo "$name"
      return 0
    fi
  done
}

# The pins of `package` as one text, for the libraries' cache key: its records without comments.
pins_of() {
  local package=$1 name
  echo "source $package ${pin_version[$package]} ${pin_binary[$package]}"
  for name in ${pin_files[$package]:-}; do echo "file $package $name ${pin_sha256[$name]}"; done
  for name in ${pin_left_out[$package]:-}; do echo "leave-out $package $name"; done
}

# The archive's mirrors, as apt is set up to use them (windows/debian_archive.py reads apt's
# one-line and deb822 source lists).
mirrors() {
  /usr/bin/python3 "$windows_dir/debian_archive.py" mirrors
}

# The newer revision of `package`'s source than its pin that apt offers (for the pin's binary
# package), or nothing (windows/debian_archive.py, with apt's own library).
offered_revision() {
  /usr/bin/python3 "$windows_dir/debian_archive.py" newer-revision "$pins_path" "$1" 2>/dev/null
}

# One line when apt offers a newer revision of `package` than the pin; the build goes on with
# the pinned files, which the archive's pool may still serve (or else the snapshot archive).
note_newer_revision() {
  local package=$1 offered
  offered=$(offered_revision "$package" || true)
  if [ -n "$offered" ]; then
    echo "$package: pinned to ${pin_version[$package]}; the archive offers $offered" \
      "(windows/README.md, \"Moving a pin\")" >&2
  fi
}

# One line for each library whose newer upstream release the archive serves (its testing or
# unstable suite, which apt here does not read): the pin can move to it. Quiet when no mirror
# answers; never a reason to stop.
note_newer_releases() {
  local package version
  # shellcheck disable=SC2046
  /usr/bin/python3 "$windows_dir/debian_archive.py" newer-releases "$pins_path" \
    $(mirrors) 2>/dev/null |
    while read -r package version; do
      echo "$package: pinned to ${pin_version[$package]}; the archive serves the newer release" \
        "$version (windows/README.md, \"Moving a pin\")" >&2
    done || true
}

sha256_matches() {
  echo "$1  $2" | sha256sum -c --status 2>/dev/null
}

# Fetches every pinned file of `package` into the downloads folder, unless it is there already,
# from the first of the mirrors that serves it, and holds its .dsc to the pins: the .dsc must list
# the other pinned files with the pinned checksums (windows/debian_archive.py, the archive client
# that the release's notices use too).
fetch_source() {
  local package=$1
  # shellcheck disable=SC2046
  /usr/bin/python3 "$windows_dir/debian_archive.py" fetch-source "$pins_path" \
    "$package" "$downloads" $(mirrors) || exit 1
}

# A downloaded file, checked against its pin again right before it is used: the downloads folder
# is shared, and nothing is unpacked from a file that is not the pinned one.
verified_download() {
  local path="$downloads/$1"
  sha256_matches "${pin_sha256[$1]}" "$path" ||
    sources_error "$path does not match its pin in $pins_path"
  echo "$path"
}

# Debian's series of patches, one name a line, as windows/debian_series.py reads it (the one
# reader of a series, which the notices use too); a name it refuses stops the build.
series_patches() {
  /usr/bin/python3 "$windows_dir/debian_series.py" names "$1" || exit 1
}

# Applies Debian's patch set of `package` to its unpacked tree $work/<package>: every patch of
# debian/patches/series in order, without fuzz, but those that a leave-out record names. Each is
# applied forward only: a patch whose change the tree already holds would otherwise be reversed
# in silence, and is a patch that does not apply. What was applied is recorded, one "NAME SHA-256"
# line a patch, in $patch_records/<package>, from which the notices and the bill of materials
# take the patches. The Debian tarball is checked against its pin before anything is unpacked
# from it.
apply_debian_patches() {
  local package=$1 debian patches listed name record
  record="$patch_records/$package"
  mkdir -p "$patch_records"
  : >"$record"
  debian=$(pinned_file "$package" '.debian.tar.*')
  [ -n "$debian" ] || return 0
  debian=$(verified_download "$debian")
  mkdir -p "$work/$package-debian"
  tar -xf "$debian" -C "$work/$package-debian"
  patches="$work/$package-debian/debian/patches"
  listed=
  if [ -f "$patches/series" ]; then
    listed=$(series_patches "$patches/series") || exit 1
  fi
  for name in ${pin_left_out[$package]:-}; do
    grep -qxF "$name" <<<"$listed" ||
      sources_error "$pins_path leaves out $name, which $package's series does not list"
  done
  for name in $listed; do
    if [[ " ${pin_left_out[$package]:-} " == *" $name "* ]]; then
      echo "Left out $name: ${pin_reason[$package/$name]}"
      continue
    fi
    echo "Applying $name"
    patch -d "$work/$package" -p1 --forward --fuzz=0 --batch --no-backup-if-mismatch \
      --reject-file=- <"$patches/$name" ||
      sources_error "Debian's patch $name of $package ${pin_version[$package]} does not apply" \
        "forward (is its change in the tree already?)"
    echo "$name $(sha256sum <"$patches/$name" | cut -c 1-64)" >>"$record"
  done
}

# Holds the orig tarball of `package` to its upstream's signature (the pinned .asc beside it) with
# the key that Debian's tarball keeps in debian/upstream/signing-key.asc, as uscan checks it: the
# key dearmored into a keyring of its own, then gpgv. The pins say which bytes; the signature says
# that they are the ones upstream released, which a pin moved to a new release cannot tell.
check_upstream_signature() {
  local package=$1 orig signature debian keys
  orig=$(pinned_file "$package" '.orig.tar.*')
  [[ " ${pin_files[$package]:-} " == *" $orig.asc "* ]] ||
    sources_error "$pins_path pins no upstream signature ($orig.asc) of $package"
  signature=$(verified_download "$orig.asc")
  orig=$(verified_download "$orig")
  debian=$(verified_download "$(pinned_file "$package" '.debian.tar.*')")
  keys="$work/$package-signing-keys"
  mkdir -p "$keys"
  chmod 700 "$keys"
  tar -xOf "$debian" debian/upstream/signing-key.asc >"$keys/signing-key.asc" ||
    sources_error "$debian holds no debian/upstream/signing-key.asc"
  gpg --homedir "$keys" --batch --quiet --dearmor <"$keys/signing-key.asc" >"$keys/keyring.gpg" ||
    sources_error "debian/upstream/signing-key.asc of $package holds no key that gpg reads"
  gpgv --homedir "$keys" --keyring "$keys/keyring.gpg" "$signature" "$orig" ||
    sources_error "$orig does not carry its upstream's signature ($signature)"
}

# Unpacks the orig tarball of `package` into $work/<package>, then applies Debian's patch set.
unpack_source() {
  local package=$1 orig
  orig=$(pinned_file "$package" '.orig.tar.*')
  orig=$(verified_download "$orig")
  mkdir -p "$work/$package"
  tar -xf "$orig" -C "$work/$package" --strip-components=1
  apply_debian_patches "$package"
}
