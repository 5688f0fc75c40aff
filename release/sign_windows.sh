#!/usr/bin/env bash
# Signs a Windows program with Authenticode (SHA-256) by Debian's osslsigncode, with the
# code-signing certificate that the environment names, and checks that removing the signature
# gives back the unsigned program byte for byte.
#   bash release/sign_windows.sh --check              # is a certificate named, and readable?
#   bash release/sign_windows.sh UNSIGNED.exe SIGNED.exe
# ZAB_SIGN_PKCS12: the certificate and its key, a PKCS#12 file (.p12, .pfx).
# ZAB_SIGN_PASSWORD_FILE: a file holding its password and nothing else (a line end may follow);
# a pipe will do.
# ZAB_SIGN_TIMESTAMP_URL: an RFC 3161 time-stamp server. Without a time-stamp the signature stops
# being valid when the certificate expires, so signing without one is refused unless
# ZAB_SIGN_WITHOUT_TIMESTAMP=1 asks for it (a test signature, say).
# --check exits 0 with no certificate named, and 3 after a clear message when the naming is
# half done or a file cannot be read. The password is handed on as a file only: it is never in a
# variable, an argument or the output.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

fail() {
  echo "$0: $*" >&2
  exit 3
}

check_certificate_named() {
  if [ -z "${ZAB_SIGN_PKCS12:-}" ]; then
    [ -z "${ZAB_SIGN_PASSWORD_FILE:-}" ] && [ -z "${ZAB_SIGN_TIMESTAMP_URL:-}" ] && return 1
    fail "ZAB_SIGN_PASSWORD_FILE or ZAB_SIGN_TIMESTAMP_URL is set without ZAB_SIGN_PKCS12"
  fi
  [ -n "${ZAB_SIGN_PASSWORD_FILE:-}" ] || fail "ZAB_SIGN_PKCS12 is set without ZAB_SIGN_PASSWORD_FILE"
  local variable
  # Any readable file but a folder: a pipe too (<(pass show zab)), so the password need not sit on
  # disk. It is read once, by osslsigncode.
  for variable in ZAB_SIGN_PKCS12 ZAB_SIGN_PASSWORD_FILE; do
    if [ ! -e "${!variable}" ] || [ -d "${!variable}" ] || [ ! -r "${!variable}" ]; then
      fail "$variable names '${!variable}', which is no readable file"
    fi
  done
  case ${ZAB_SIGN_WITHOUT_TIMESTAMP:-0} in
    0) [ -n "${ZAB_SIGN_TIMESTAMP_URL:-}" ] ||
         fail "no time-stamp server: ZAB_SIGN_TIMESTAMP_URL is not set, and a signature" \
           "without a time-stamp dies with its certificate (ZAB_SIGN_WITHOUT_TIMESTAMP=1 signs" \
           "without one)" ;;
    1) [ -z "${ZAB_SIGN_TIMESTAMP_URL:-}" ] ||
         fail "ZAB_SIGN_WITHOUT_TIMESTAMP=1 and ZAB_SIGN_TIMESTAMP_URL are both set" ;;
    *) fail "ZAB_SIGN_WITHOUT_TIMESTAMP is '$ZAB_SIGN_WITHOUT_TIMESTAMP', not 0 or 1" ;;
  esac
}

if [ "${1:-}" = --check ]; then
  check_certificate_named || true
  exit 0
fi
[ $# -eq 2 ] || { sed -n '5,6p' "$0" >&2; exit 2; }
unsigned=$(realpath "$1")
signed=$(realpath -m "$2")
check_certificate_named || fail "no certificate: ZAB_SIGN_PKCS12 is not set"
bash "$source_dir/scripts/install_deps.sh" osslsigncode

work=$(mktemp -d "${TMPDIR:-/tmp}/zab-sign.XXXXXX")
trap 'rm -rf "$work"' EXIT

time_stamp=()
[ -z "${ZAB_SIGN_TIMESTAMP_URL:-}" ] || time_stamp=(-ts "$ZAB_SIGN_TIMESTAMP_URL")
osslsigncode sign -pkcs12 "$ZAB_SIGN_PKCS12" -readpass "$ZAB_SIGN_PASSWORD_FILE" -h sha256 \
  -n ZAB "${time_stamp[@]}" -in "$unsigned" -out "$work/signed.exe" >"$work/sign.log" 2>&1 || {
  cat "$work/sign.log" >&2
  fail "osslsigncode could not sign $unsigned"
}
# The published hash is the unsigned program's: anyone who removes the signature must get the
# reproducible build's bytes. Signing pads the file to a multiple of 8 bytes and removing the
# signature keeps the padding, so this holds only for a length that needs none (the linker's
# output is a multiple of its file alignment, 512). The PE checksum is the linker's before
# signing and computed anew by both steps, so it agrees too.
osslsigncode remove-signature -in "$work/signed.exe" -out "$work/removed.exe" >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log" >&2; fail "osslsigncode could not remove the signature it made"; }
cmp -s "$unsigned" "$work/removed.exe" ||
  fail "removing the signature does not give back $unsigned byte for byte"
mkdir -p "$(dirname "$signed")"
mv "$work/signed.exe" "$signed"
echo "Signed $signed; without its signature it is $unsigned"
