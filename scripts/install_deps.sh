#!/usr/bin/env bash
# Installs, from Debian's archive, what building and testing zab needs, and the further packages
# named as arguments (the benchmarks' own, say); installs nothing that is already there. Runs
# apt-get as root, through sudo when needed.
#   bash scripts/install_deps.sh [PACKAGE...]
set -euo pipefail
packages=(
  build-essential cmake pkg-config ca-certificates curl
  libcurl4-openssl-dev libre2-dev libicu-dev libgtest-dev libgmock-dev
  libssl-dev zlib1g-dev libbrotli-dev libzstd-dev openssl passwd util-linux iproute2
  python3 python3-h2 python3-pyte python3-apt python3-debian
  "$@"
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
# Another install on the machine (a second build's) holds dpkg's lock for a while: wait for it.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
"${as_root[@]}" apt-get "${wait_for_lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${wait_for_lock[@]}" install -y -qq \
  --no-install-recommends \
  "${missing[@]}" >/dev/null
