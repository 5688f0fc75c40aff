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
  # An install that fails or stalls on a registry connection (seen: one that waited on it for
  # good, deaf to SIGTERM) is given up, killed if need be, and tried again a little later.
  for attempt in 1 2 3; do
    rm -rf "$dir"
    mkdir -p "$dir"
    timeout -k 10 300 npm install --prefix "$dir" --no-save --no-package-lock --ignore-scripts \
      --no-audit --no-fund --no-update-notifier --loglevel=error "$cyclonedx_library" >/dev/null &&
      break
    if [ "$attempt" -eq 3 ]; then
      echo "$0: npm could not install $cyclonedx_library" >&2
      exit 1
    fi
    echo "$0: npm did not install $cyclonedx_library; trying again" >&2
    sleep $((attempt * 15))
  done
  touch "$installed_mark"
fi
echo "$package/res/schema"
