#!/usr/bin/env bash
# Installs what is needed, builds zab for the demo sites, starts the sites on loopback, runs zab in
# the foreground as a user would (it waits for a key at the end), stops the sites and tells where
# the coupon file is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
offer_port=18443
card_port=18444
build_dir="$PWD/build-demo"
echo "Building zab for the demo sites in $build_dir ..."
bash scripts/build_demo.sh "$build_dir" "$offer_port" "$card_port" -DCMAKE_BUILD_TYPE=Release \
  -DZAB_BUILD_TESTS=OFF >/dev/null

source shell/demo_sites.sh
source shell/proxy_variables.sh
state=$(mktemp -d)
finish() {
  stop_demo_sites
  rm -rf "$state"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

# The sites end by themselves after an hour, should this script be killed outright.
if ! start_demo_sites "$state/ready" "$state/errors" --ca-dir "$build_dir/demo-ca" \
       --offer-port "$offer_port" --card-port "$card_port" --max-seconds 3600; then
  echo "The demo sites did not start: $demo_sites_failure" >&2
  cat "$state/errors" >&2
  exit 1
fi
echo "Demo sites running on loopback:"
sed 's/^/  /' "$state/ready"

status=0
# No proxy can reach sites on loopback.
zab_without_proxy_arguments no_proxy_arguments
env "${no_proxy_arguments[@]}" "$build_dir/zab" || status=$?
stop_demo_sites
home=$(getent passwd "$(id -u)" | cut -d: -f6)
echo "zab exited with status $status; the coupon file is $home/Desktop/UdemyCoupons.txt"
exit "$status"
