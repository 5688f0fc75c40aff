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

state=$(mktemp -d)
sites_pid=
stop_sites() {
  if [ -n "$sites_pid" ]; then
    kill -TERM "$sites_pid" 2>/dev/null || true
    wait "$sites_pid" 2>/dev/null || true
    sites_pid=
  fi
  rm -rf "$state"
}
trap stop_sites EXIT
trap 'exit 130' INT TERM HUP

# The sites end by themselves after an hour, should this script be killed outright.
python3 demo/zab_demo_sites.py --ca-dir "$build_dir/demo-ca" --offer-port "$offer_port" \
  --card-port "$card_port" --max-seconds 3600 --ready-file "$state/ready" >/dev/null \
  2>"$state/errors" &
sites_pid=$!
for _ in $(seq 300); do
  [ -f "$state/ready" ] || ! kill -0 "$sites_pid" 2>/dev/null && break
  sleep 0.1
done
if [ ! -f "$state/ready" ]; then
  echo "The demo sites did not start:" >&2
  cat "$state/errors" >&2
  exit 1
fi
echo "Demo sites running on loopback:"
sed 's/^/  /' "$state/ready"

status=0
# No proxy can reach sites on loopback.
env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy -u ALL_PROXY \
  "$build_dir/zab" || status=$?
stop_sites
home=$(getent passwd "$(id -u)" | cut -d: -f6)
echo "zab exited with status $status; the coupon file is $home/Desktop/UdemyCoupons.txt"
exit "$status"
