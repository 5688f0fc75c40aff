#!/usr/bin/env bash
# Installs the schemas that scripts/check_sbom.py checks a bill of materials against: the npm
# package @cyclonedx/cyclonedx-library at the version pinned here, into DIR (once: a later call
# with the same pin installs nothing), with Debian's npm and python3-jsonschema; prints the folder
# of its schemas.
#   bash scripts/cyclonedx_schemas.sh DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "$1")
cyclonedx_library=@cyclonedx/cyclonedx-library@10.3.0

bash "$source_dir/scripts/install_deps.sh" python3-jsonschema >&2
command -v npm >/dev/null || bash "$source_dir/scripts/install_deps.sh" npm >&2
installed_mark="$dir/.installed-${cyclonedx_library//\//_}"
package="$dir/node_modules/@cyclonedx/cyclonedx-library"
if [ ! -f "$installed_mark" ]; then
  rm -rf "$dir"
  mkdir -p "$dir/pack" "$package"
  # Only the package's own files are read (its schemas), so its tarball alone is fetched, none of
  # its dependencies; npm checks it against the registry's integrity hash. A registry connection
  # that stalls (seen: an install that waited on one for good, deaf to SIGTERM) is given up, killed
  # if need be, and tried again.
  for attempt in 1 2 3; do
    timeout -k 10 120 npm pack --silent --no-update-notifier --pack-destination "$dir/pack" \
      "$cyclonedx_library" >/dev/null && break
    rm -f "$dir"/pack/*
    if [ "$attempt" -eq 3 ]; then
      echo "$0: npm could not fetch $cyclonedx_library" >&2
      exit 1
    fi
  done
  tar -xzf "$dir"/pack/*.tgz -C "$package" --strip-components=1
  rm -rf "$dir/pack"
  touch "$installed_mark"
fi
echo "$package/res/schema"
