#!/usr/bin/env bash
# Installs what release/check_sbom.py and release/check_vex.py read the release's documents with:
# the npm packages @cyclonedx/cyclonedx-library (its schemas) and packageurl-js (a package URL
# parser), at the versions and SHA-256 that windows/pins.txt pins, unpacked into
# DIR/node_modules/ (once: a later call with the same pins installs nothing), with Debian's curl,
# python3-jsonschema and nodejs; prints the folder of the schemas.
#   bash release/cyclonedx_schemas.sh DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "$1")

bash "$source_dir/scripts/install_deps.sh" python3-jsonschema curl nodejs >&2
# Only the packages' own files are read: each tarball alone, none of its dependencies, fetched by
# curl, giving up a transfer that stalls. It trusts the system's authorities and the machine's
# own in /usr/local/share/ca-certificates, which a machine whose HTTPS goes through one of them
# has, but which are missing from the system's bundle where update-ca-certificates has not run
# since they were put there (npm's Node.js trusted neither).
install_pinned() {
  local name=$1 pin tarball_url tarball_sha256
  pin=$(/usr/bin/python3 "$source_dir/windows/pins_file.py" npm "$source_dir/windows/pins.txt" \
    "$name") || exit 1
  read -r tarball_url tarball_sha256 <<<"$pin"
  local package="$dir/node_modules/$name" installed_mark="$dir/.installed-$tarball_sha256"
  [ -f "$installed_mark" ] && return 0
  rm -rf "$package"
  mkdir -p "$package"
  local authorities="$dir/authorities.pem"
  cat /etc/ssl/certs/ca-certificates.crt /usr/local/share/ca-certificates/*.crt \
    >"$authorities" 2>/dev/null || true
  curl -fsSL --retry 3 --connect-timeout 20 --speed-limit 1024 --speed-time 60 \
    --cacert "$authorities" -o "$dir/package.tgz" "$tarball_url" ||
    { echo "$0: cannot download $tarball_url" >&2; exit 1; }
  echo "$tarball_sha256  $dir/package.tgz" | sha256sum -c --status ||
    { echo "$0: $tarball_url is not the pinned tarball (SHA-256 $tarball_sha256)" >&2; exit 1; }
  tar -xzf "$dir/package.tgz" -C "$package" --strip-components=1
  rm "$dir/package.tgz" "$authorities"
  touch "$installed_mark"
}

mkdir -p "$dir"
install_pinned @cyclonedx/cyclonedx-library
install_pinned packageurl-js
echo "$dir/node_modules/@cyclonedx/cyclonedx-library/res/schema"
