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
if [ ! -f "$installed_mark" ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  npm install --prefix "$dir" --no-save --no-package-lock --ignore-scripts --no-audit --no-fund \
    --loglevel=error "$cyclonedx_library" >/dev/null
  touch "$installed_mark"
fi
echo "$dir/node_modules/@cyclonedx/cyclonedx-library/res/schema"
