#!/usr/bin/env bash
# Signs a release's SHA256SUMS with an OpenSSH key, as SHA256SUMS.sig beside it: a signature
# that Windows 10 and 11 check with the ssh-keygen they ship (release/README.txt.in tells how),
# made in the "file" namespace so that it cannot pass for a signature of anything else. The
# signature is checked against the key's public half, the way a user checks it, before it is
# kept.
#   bash release/sign_sums.sh --check                 # is a key named, and readable?
#   bash release/sign_sums.sh KEY SHA256SUMS
# KEY (ZAB_SUMS_SIGNING_KEY for release/release_windows.sh): an OpenSSH private key file; a key
# with a passphrase asks for it on the terminal. Its public half is KEY.pub when that file is
# there, else read from KEY. --check exits 0 with no key named, and 3 after a clear message when
# the named one cannot be read.
set -euo pipefail

fail() {
  echo "$0: $*" >&2
  exit 3
}

readable_key() {
  [ -f "$1" ] && [ -r "$1" ] || fail "ZAB_SUMS_SIGNING_KEY names '$1', which is no readable file"
}

if [ "${1:-}" = --check ]; then
  [ -z "${ZAB_SUMS_SIGNING_KEY:-}" ] || readable_key "$ZAB_SUMS_SIGNING_KEY"
  exit 0
fi
[ $# -eq 2 ] || { sed -n '7,8p' "$0" >&2; exit 2; }
key=$1
sums=$(realpath "$2")
readable_key "$key"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
bash "$source_dir/scripts/install_deps.sh" openssh-client
work=$(mktemp -d "${TMPDIR:-/tmp}/zab-sign-sums.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ -f "$key.pub" ]; then
  cp "$key.pub" "$work/key.pub"
else
  ssh-keygen -y -f "$key" >"$work/key.pub" 2>"$work/public.log" ||
    { cat "$work/public.log" >&2; fail "no public key can be read from $key"; }
fi
rm -f "$sums.sig"
ssh-keygen -Y sign -n file -f "$key" "$sums" 2>"$work/sign.log" ||
  { cat "$work/sign.log" >&2; rm -f "$sums.sig"; fail "ssh-keygen could not sign $sums"; }
echo "zab-release $(cat "$work/key.pub")" >"$work/allowed_signers"
ssh-keygen -Y verify -f "$work/allowed_signers" -I zab-release -n file -s "$sums.sig" \
  <"$sums" >"$work/verify.log" 2>&1 ||
  { cat "$work/verify.log" >&2; rm -f "$sums.sig"; fail "the signature of $sums does not verify"; }
echo "Signed $sums with the key $(ssh-keygen -l -f "$work/key.pub" | cut -d ' ' -f 2)"
