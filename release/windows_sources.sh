# shellcheck shell=bash
# The Windows libraries' sources, for scripts/build_windows.sh (which sources this file): the pins
# of release/pins.txt read and held to their shape, each pinned file fetched from the archive's
# mirrors into the downloads folder and checked before it takes its place there, and a source
# tree unpacked from its orig tarball with Debian's patch set applied.
#
# Globals the caller sets: `downloads` (the folder of the fetched files) and, for unpack_source,
# `work` (the folder the tree goes into). read_pins fills the pin_* arrays below.
# shellcheck disable=SC2154

declare -A pin_version=() pin_binary=() pin_files=() pin_sha256=() pin_left_out=() pin_reason=()
pins_path=

sources_error() {
  echo "$0: $*" >&2
  exit 1
}

# Reads the pins file (format in its header); any line of another shape stops the build, so that
# a typing error never drops a pin or a leave-out quietly.
read_pins() {
  pins_path=$1
  local line number=0 kind package name sha256 fields
  [ -f "$pins_path" ] || sources_error "no pins file $pins_path"
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    [[ $line =~ ^[[:space:]]*(#.*)?$ ]] && continue
    read -r -a fields <<<"$line"
    kind=${fields[0]}
    package=${fields[1]:-}
    local where="$pins_path:$number"
    case $kind in
      source)
        [ ${#fields[@]} -eq 4 ] ||
          sources_error "$where: a source record is: source PACKAGE VERSION BINARY-PACKAGE"
        pins_check_package "$where" "$package"
        [[ ${fields[2]} =~ ^([0-9]+:)?[0-9][A-Za-z0-9.+~-]*$ ]] ||
          sources_error "$where: '${fields[2]}' is not a Debian version"
        pins_check_package "$where" "${fields[3]}"
        [ -z "${pin_version[$package]+set}" ] || sources_error "$where: $package is pinned twice"
        pin_version[$package]=${fields[2]}
        pin_binary[$package]=${fields[3]}
        ;;
      file)
        [ ${#fields[@]} -eq 4 ] ||
          sources_error "$where: a file record is: file PACKAGE NAME SHA-256"
        pins_check_source "$where" "$package"
        name=${fields[2]} sha256=${fields[3]}
        [[ $name =~ ^[A-Za-z0-9][A-Za-z0-9.+~_-]*$ ]] ||
          sources_error "$where: '$name' is not a file name"
        [[ $sha256 =~ ^[0-9a-f]{64}$ ]] || sources_error "$where: '$sha256' is not a SHA-256"
        [ -z "${pin_sha256[$name]+set}" ] || sources_error "$where: $name is pinned twice"
        pin_sha256[$name]=$sha256
        pin_files[$package]+="$name "
        ;;
      leave-out)
        [ ${#fields[@]} -ge 4 ] ||
          sources_error "$where: a leave-out record is: leave-out PACKAGE PATCH REASON..."
        pins_check_source "$where" "$package"
        name=${fields[2]}
        [[ $name =~ ^[A-Za-z0-9][A-Za-z0-9.+~_/-]*$ && /$name/ != */../* ]] ||
          sources_error "$where: '$name' is not a patch name"
        [ -z "${pin_reason[$package/$name]+set}" ] ||
          sources_error "$where: $name is left out twice"
        pin_reason[$package/$name]=${fields[*]:3}
        pin_left_out[$package]+="$name "
        ;;
      *)
        sources_error "$where: '$kind' is no record kind (source, file, leave-out)"
        ;;
    esac
  done <"$pins_path"
}

pins_check_package() {
  [[ $2 =~ ^[a-z0-9][a-z0-9.+-]+$ ]] || sources_error "$1: '$2' is not a Debian package name"
}

# A file or leave-out record belongs to a source pinned above it.
pins_check_source() {
  pins_check_package "$1" "$2"
  [ -n "${pin_version[$2]+set}" ] || sources_error "$1: $2 has no source record above"
}

# The pinned file of `package` whose name ends as given: ".dsc", ".debian.tar.*" or
# ".orig.tar.*" (a pattern); empty when it has none. check_source_pins makes it the only one.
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

# What a library's build needs of its pins: one orig tarball, at most one Debian tarball, and the
# .dsc of the pinned version.
check_source_pins() {
  local package=$1 pattern name count
  [ -n "${pin_version[$package]+set}" ] || sources_error "$pins_path pins no source $package"
  for pattern in '.orig.tar.*' '.debian.tar.*' .dsc; do
    count=0
    for name in ${pin_files[$package]:-}; do
      # shellcheck disable=SC2053
      [[ $name == ${package}_*$pattern && $name != *.asc ]] && count=$((count + 1))
    done
    [ $count -le 1 ] || sources_error "$pins_path pins $count $pattern files of $package"
    [ $count -eq 1 ] || [ "$pattern" = '.debian.tar.*' ] ||
      sources_error "$pins_path pins no $pattern file of $package"
  done
  name=$(pinned_file "$package" .dsc)
  [ "$name" = "${package}_${pin_version[$package]#*:}.dsc" ] ||
    sources_error "$pins_path pins $name for $package, not the .dsc of ${pin_version[$package]}"
  [ -n "$(pinned_file "$package" '.debian.tar.*')" ] || [ -z "${pin_left_out[$package]:-}" ] ||
    sources_error "$pins_path leaves out patches of $package, which has no Debian tarball pinned"
}

# The pins of `package` as one text, for the libraries' cache key: its records without comments.
pins_of() {
  local package=$1 name
  echo "source $package ${pin_version[$package]} ${pin_binary[$package]}"
  for name in ${pin_files[$package]:-}; do echo "file $package $name ${pin_sha256[$name]}"; done
  for name in ${pin_left_out[$package]:-}; do echo "leave-out $package $name"; done
}

# The archive's mirrors, as apt is set up to use them (one-line and deb822 source lists).
mirrors() {
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; break } }'
  cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '$1 == "URIs:" { for (i = 2; i <= NF; i++) print $i }'
}

# The version of the source package that built the binary package apt knows: the Source field
# carries it in parentheses only when it differs from the binary's (a rebuild, "+b1"). Empty when
# apt knows no such package.
source_version() {
  apt-cache show --no-all-versions "$1" 2>/dev/null | awk '
    /^Source:/ && $3 ~ /^\(/ { source = substr($3, 2, length($3) - 2) }
    /^Version:/ { binary = $2 }
    END { print (source != "" ? source : binary) }'
}

# One line when apt offers a newer revision of `package` than the pin; the build goes on with
# the pinned files, which the archive's pool may still serve (or else the snapshot archive).
note_newer_revision() {
  local package=$1 offered
  offered=$(source_version "${pin_binary[$package]}" || true)
  if [ -n "$offered" ] && dpkg --compare-versions "$offered" gt "${pin_version[$package]}"; then
    echo "$package: pinned to ${pin_version[$package]}; the archive offers $offered" \
      "(docs/windows.md, \"Moving a pin\")" >&2
  fi
}

# Where Debian's snapshot archive keeps every revision of `package` ever uploaded.
snapshot_url() {
  local version=$2 encoded='' i char
  for ((i = 0; i < ${#version}; i++)); do
    char=${version:i:1}
    if [[ $char == [A-Za-z0-9._~-] ]]; then
      encoded+=$char
    else
      encoded+=$(printf '%%%02X' "'$char")
    fi
  done
  echo "https://snapshot.debian.org/package/$1/$encoded/"
}

sha256_matches() {
  echo "$1  $2" | sha256sum -c --status 2>/dev/null
}

# Fetches the pinned `file` of `package` into the downloads folder unless it is there already:
# from pool/main or the security archive's pool/updates/main of the first mirror that serves it,
# into a file of its own beside the target, checked against its pin, then moved into place (other
# builds may fetch the same file into the same folder at the same time).
fetch_pinned() {
  local package=$1 file=$2 target mirror pool url part got tried=()
  target="$downloads/$file"
  sha256_matches "${pin_sha256[$file]}" "$target" && return 0
  local package_dir="${package:0:1}/$package"
  [[ $package == lib* ]] && package_dir="${package:0:4}/$package"
  part=$(mktemp "$downloads/$file.XXXXXX.part")
  echo "Downloading $file"
  for mirror in $(mirrors | awk '!seen[$0]++'); do
    tried+=("$mirror")
    for pool in pool/main pool/updates/main; do
      url="${mirror%/}/$pool/$package_dir/$file"
      # A mirror that does not answer, or a transfer that stalls, is given up for the next.
      curl -fsL --retry 3 --connect-timeout 20 --speed-limit 1024 --speed-time 60 -o "$part" \
        "$url" || continue
      if ! sha256_matches "${pin_sha256[$file]}" "$part"; then
        got=$(sha256sum <"$part" | cut -c 1-64)
        rm -f "$part"
        sources_error "$url has the SHA-256 $got, $pins_path pins ${pin_sha256[$file]}:" \
          "nothing was kept"
      fi
      chmod 644 "$part"
      mv -f "$part" "$target"
      return 0
    done
  done
  rm -f "$part"
  sources_error "$file, pinned in $pins_path, is in neither pool/main nor pool/updates/main of" \
    "any mirror (${tried[*]:-apt has none set up}): Debian's pool keeps only the newest" \
    "revisions. It can still be had from Debian's snapshot archive," \
    "$(snapshot_url "$package" "${pin_version[$package]}"); or move the pin (docs/windows.md," \
    "\"Moving a pin\")."
}

# Fetches every pinned file of `package` and holds its .dsc to the pins: the .dsc must list the
# other pinned files with the pinned checksums.
fetch_source() {
  local package=$1 dsc name listed
  check_source_pins "$package"
  dsc=$(pinned_file "$package" .dsc)
  for name in ${pin_files[$package]}; do fetch_pinned "$package" "$name"; done
  for name in ${pin_files[$package]}; do
    [ "$name" = "$dsc" ] && continue
    listed=$(awk -v f="$name" '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 }
                               on && $3 == f { print $1 }' "$downloads/$dsc")
    [ "$listed" = "${pin_sha256[$name]}" ] ||
      sources_error "$dsc gives $name the SHA-256 '$listed', $pins_path pins ${pin_sha256[$name]}"
  done
}

# A downloaded file, checked against its pin again right before it is used: the downloads folder
# is shared, and nothing is unpacked from a file that is not the pinned one.
verified_download() {
  local path="$downloads/$1"
  sha256_matches "${pin_sha256[$1]}" "$path" ||
    sources_error "$path does not match its pin in $pins_path"
  echo "$path"
}

# Debian's series of patches, one name a line, as quilt reads it: blank lines and "#" comments
# left out. A patch with options of its own (another -p level) is not applied here.
series_patches() {
  local line name options
  while IFS= read -r line || [ -n "$line" ]; do
    line=$(sed -E 's/(^|[[:space:]])#.*$//' <<<"$line")
    read -r name options <<<"$line"
    [ -n "$name" ] || continue
    [ -z "$options" ] ||
      sources_error "$1: $name has options ($options) that this build does not take"
    [[ $name != /* && /$name/ != */../* ]] || sources_error "$1: $name lies outside debian/patches"
    echo "$name"
  done <"$1"
}

# Applies Debian's patch set of `package` to its unpacked tree $work/<package>: every patch of
# debian/patches/series in order, without fuzz, but those that a leave-out record names. The
# Debian tarball is checked against its pin before anything is unpacked from it.
apply_debian_patches() {
  local package=$1 debian patches listed name
  debian=$(pinned_file "$package" '.debian.tar.*')
  [ -n "$debian" ] || return 0
  debian=$(verified_download "$debian")
  mkdir -p "$work/$package-debian"
  tar -xf "$debian" -C "$work/$package-debian"
  patches="$work/$package-debian/debian/patches"
  listed=
  [ -f "$patches/series" ] && listed=$(series_patches "$patches/series")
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
    patch -d "$work/$package" -p1 --fuzz=0 --batch --no-backup-if-mismatch <"$patches/$name" ||
      sources_error "Debian's patch $name of $package ${pin_version[$package]} does not apply"
  done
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
