#!/usr/bin/env bash
# Configures and builds zab for the demo sites (demo/zab_demo_sites.py) on this machine's loopback:
# the offer site at www.offers.localhost:OFFER_PORT, the card site at www.cards.localhost:CARD_PORT,
# and CA_DIR/ca.pem as the only certificate authority every fetch trusts. The demo sites write that
# authority when they start with --ca-dir CA_DIR. CA_DIR is $ZAB_DEMO_CA_DIR when set, else
# BUILD_DIR/demo-ca.
# Usage: build_demo.sh BUILD_DIR OFFER_PORT CARD_PORT [extra cmake arguments]
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 BUILD_DIR OFFER_PORT CARD_PORT [extra cmake arguments]" >&2
  exit 2
fi
build_dir=$(realpath -m "$1")
offer_port=$2
card_port=$3
shift 3
for port in "$offer_port" "$card_port"; do
  [[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] ||
    { echo "$0: not a port: $port" >&2; exit 2; }
done
source_dir=$(cd "$(dirname "$0")/.." && pwd)
ca_dir=$(realpath -m "${ZAB_DEMO_CA_DIR:-$build_dir/demo-ca}")

# Every endpoint setting is given, so a build dir reused with other ports forgets the old ones.
cmake -S "$source_dir" -B "$build_dir" \
  -DZAB_OFFER_SITE_DOMAIN="offers.localhost:$offer_port" \
  -DZAB_CARD_SITE_HOST="www.cards.localhost:$card_port" \
  -DZAB_COURSE_PLATFORM_DOMAIN=udemy.com \
  -DZAB_CA_BUNDLE="$ca_dir/ca.pem" \
  "$@"
# Two jobs: this also runs as a test, beside the rest of the suite.
cmake --build "$build_dir" --target zab -j 2
