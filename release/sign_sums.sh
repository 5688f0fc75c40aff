#!/usr/bin/env bash
# Signs a release's SHA256SUMS with an OpenSSH key, as SHA256SUMS.sig beside it: a signature
# that Windows 10 and 11 check with the ssh-keygen they ship (release/README.txt.in tells how),
# made in the "file" namespace so that it cannot pass for a signature of anything else. Before it
# is kept, the signature is checked the way a user checks it, against the published public keys
# of release/allowed_signers: a key that users cannot find there signs nothing.
#   bash release/sign_sums.sh --check                 # is a key named, and readable?
#   bash release/sign_sums.sh KEY SHA256SUMS
# KEY (ZAB_SUMS_SIGNING_KEY for release/release_windows.sh): an OpenSSH private key file; a key
# with a passphrase asks for it on the terminal. ZAB_SUMS_ALLOWED_SIGNERS: another file of
# published keys than release/allowed_signers (a test's throwaway key). --check exits 0 with no
# key named, and 3 after a clear message when the named one cannot be read.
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

allowed=${ZAB_SUMS_ALLOWED_SIGNERS:-$source_dir/release/allowed_signers}
rm -f "$sums.sig"
ssh-keygen -Y sign -n file -f "$key" "$sums" 2>"$work/sign.log" ||
  { cat "$work/sign.log" >&2; rm -f "$sums.sig"; fail "ssh-keygen could not sign $sums"; }
ssh-keygen -Y verify -f "$allowed" -I zab-release -n file -s "$sums.sig" \
  <"$sums" >"$work/verify.log" 2>&1 || {
  cat "$work/verify.log" >&2
  rm -f "$sums.sig"
  fail "the signature of $sums does not verify against $allowed: is the key's public half" \
    "published there, as 'zab-release <its .pub line>'?"
}
echo "Signed $sums: $(head -n 1 "$work/verify.log")"
