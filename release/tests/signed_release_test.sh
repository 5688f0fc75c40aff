#!/usr/bin/env bash
# Signs the Windows release with a throwaway certificate authority, a code-signing certificate
# and a time-stamp authority made here with openssl, the time-stamp server on loopback, and
# SHA256SUMS with a throwaway OpenSSH key. Reuses a release build of this tree (nothing is compiled
# again) and checks: a certificate named half way, a file that cannot be read, a certificate with
# no time-stamp server, a wrong password and a time-stamp server that does not answer each stop
# the release with a clear message and no zip; a second release of a published version is refused
# unless asked to replace it; SHA256SUMS.sig verifies with ssh-keygen -Y verify against its key
# only, and for SHA256SUMS as published only; the signed zab.exe passes osslsigncode
# verify against the throwaway authority and fails against another; its signature removed, it is
# the unsigned build, whose hash the signed release's bill of materials gives as the unsigned
# program's, the same as the unsigned release's; the time-stamp check refuses a signature made
# without one; it still runs under Wine
# (release/tests/wine_release_test.sh); no output shows the password, even traced with set -x.
#   signed_release_test.sh BUILD_DIR UNSIGNED_DIST_DIR
# BUILD_DIR and UNSIGNED_DIST_DIR are those of release/release_windows.sh run from this tree.
set -euo pipefail
build_dir=$(realpath "$1")
unsigned_dist=$(realpath "$2")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
release="$source_dir/release/release_windows.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/zab-signed-release.XXXXXX")
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
bash "$source_dir/scripts/install_deps.sh" osslsigncode openssl openssh-client

fail() {
  echo "FAIL: $*"
  exit 1
}

quiet_openssl() {
  openssl "$@" >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; fail "openssl $1"; }
}

# A certificate for the key NAME.key, signed by the authority AUTHORITY, with the extensions given.
issue() {
  local name=$1 authority=$2 subject=$3 extensions=$4
  quiet_openssl req -new -newkey rsa:2048 -nodes -keyout "$work/$name.key" -subj "/CN=$subject" \
    -out "$work/$name.csr"
  printf '%b' "$extensions" >"$work/$name.ext"
  quiet_openssl x509 -req -in "$work/$name.csr" -CA "$work/$authority.pem" \
    -CAkey "$work/$authority.key" -set_serial "0x$(openssl rand -hex 8)" -days 2 \
    -extfile "$work/$name.ext" -out "$work/$name.pem"
}

make_authority() {
  quiet_openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/$1.key" -out "$work/$1.pem" \
    -days 2 -subj "/CN=$2" -addext basicConstraints=critical,CA:true \
    -addext keyUsage=critical,keyCertSign,cRLSign
}

make_authority ca "ZAB throwaway authority"
make_authority other-ca "ZAB other throwaway authority"
issue signer ca "ZAB test publisher" \
  'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n'
issue tsa ca "ZAB test time-stamp authority" \
  'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n'
ssh-keygen -q -t ed25519 -N '' -C "ZAB throwaway release key" -f "$work/sums.key"
ssh-keygen -q -t ed25519 -N '' -C "another key" -f "$work/other.key"
echo "zab-release $(cat "$work/sums.key.pub")" >"$work/published_signers"
openssl rand -base64 18 >"$work/password"
openssl rand -base64 18 >"$work/wrong-password"
quiet_openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" \
  -certfile "$work/ca.pem" -passout "file:$work/password" -out "$work/signer.p12"

echo 01 >"$work/tsa.serial"
cat >"$work/tsa.cnf" <<EOF
[ tsa ]
default_tsa = throwaway
[ throwaway ]
serial = $work/tsa.serial
signer_cert = $work/tsa.pem
certs = $work/ca.pem
signer_key = $work/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha1
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
timeout 600 python3 "$source_dir/release/tests/time_stamp_authority.py" "$work" &
server=$!
for _ in $(seq 100); do [ -f "$work/tsa.port" ] && break; sleep 0.1; done
[ -f "$work/tsa.port" ] || fail "the time-stamp server did not start"
time_stamp_url="http://127.0.0.1:$(cat "$work/tsa.port")/"

not_shown() {
  local log=$1 secret
  for secret in password wrong-password; do
    ! grep -qF "$(cat "$work/$secret")" "$log" || fail "$2: the output shows the $secret"
  done
}

# Each case: what it is, then the variables set (the others unset), then what the error must say.
p12=$work/signer.p12 password=$work/password
refusals=(
  "a certificate without password|ZAB_SIGN_PKCS12=$p12|without ZAB_SIGN_PASSWORD_FILE"
  "a password without certificate|ZAB_SIGN_PASSWORD_FILE=$password|without ZAB_SIGN_PKCS12"
  "a time-stamp server alone|ZAB_SIGN_TIMESTAMP_URL=$time_stamp_url|without ZAB_SIGN_PKCS12"
  "no such certificate|ZAB_SIGN_PKCS12=$work/none.p12;ZAB_SIGN_PASSWORD_FILE=$password|ZAB_SIGN_PKCS12 names '$work/none.p12', which is no readable file"
  "a folder as password file|ZAB_SIGN_PKCS12=$p12;ZAB_SIGN_PASSWORD_FILE=$work|ZAB_SIGN_PASSWORD_FILE names '$work', which is no readable file"
  "a certificate without time-stamp server|ZAB_SIGN_PKCS12=$p12;ZAB_SIGN_PASSWORD_FILE=$password|no time-stamp server: ZAB_SIGN_TIMESTAMP_URL is not set"
  "no time-stamp asked for yet a server named|ZAB_SIGN_PKCS12=$p12;ZAB_SIGN_PASSWORD_FILE=$password;ZAB_SIGN_TIMESTAMP_URL=$time_stamp_url;ZAB_SIGN_WITHOUT_TIMESTAMP=1|ZAB_SIGN_WITHOUT_TIMESTAMP=1 and ZAB_SIGN_TIMESTAMP_URL are both set"
  "a wrong password|ZAB_SIGN_PKCS12=$p12;ZAB_SIGN_PASSWORD_FILE=$work/wrong-password;ZAB_SIGN_TIMESTAMP_URL=$time_stamp_url|osslsigncode could not sign"
  "no such sums signing key|ZAB_SUMS_SIGNING_KEY=$work/none.key|ZAB_SUMS_SIGNING_KEY names '$work/none.key', which is no readable file"
  "a sums signing key that is not published|ZAB_SUMS_SIGNING_KEY=$work/other.key;ZAB_SUMS_ALLOWED_SIGNERS=$work/published_signers|does not verify against $work/published_signers"
  "a sums signing key that is not in the repository's allowed signers|ZAB_SUMS_SIGNING_KEY=$work/sums.key|does not verify against $source_dir/release/allowed_signers"
  "a time-stamp server that does not answer|ZAB_SIGN_PKCS12=$p12;ZAB_SIGN_PASSWORD_FILE=$password;ZAB_SIGN_TIMESTAMP_URL=http://127.0.0.1:1/|osslsigncode could not sign"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r what settings message <<<"$refusal"
  IFS=';' read -r -a settings <<<"$settings"
  dist="$work/refused"
  rm -rf "$dist"
  status=0
  env -u ZAB_SIGN_PKCS12 -u ZAB_SIGN_PASSWORD_FILE -u ZAB_SIGN_TIMESTAMP_URL \
    -u ZAB_SIGN_WITHOUT_TIMESTAMP -u ZAB_SUMS_SIGNING_KEY -u ZAB_SUMS_ALLOWED_SIGNERS \
    "${settings[@]}" \
    bash "$release" "$dist" "$build_dir" </dev/null >"$work/refused.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "$what: the release went ahead"
  grep -qF "$message" "$work/refused.log" ||
    { tail -n 20 "$work/refused.log"; fail "$what: no message '$message'"; }
  [ -z "$(find "$dist" -name '*.zip' -o -name SHA256SUMS 2>/dev/null)" ] ||
    fail "$what: a partial release was left in $dist"
  not_shown "$work/refused.log" "$what"
done
echo "signing refused, with a clear message and no release, for: $(printf '%s\n' "${refusals[@]}" |
  cut -d '|' -f 1 | paste -sd ',' | sed 's/,/, /g')"

# The release's last check failing (the schema package cannot be installed, its download finding
# no registry) while it replaces this version's earlier release: that one stays as it was, and
# nothing is added.
dist="$work/earlier"
cp -r "$unsigned_dist" "$dist"
listing() { (cd "$1" && find . -type f -exec sha256sum {} + | sort) }
before=$(listing "$dist")
mkdir -p "$work/no-registry"
printf '#!/bin/sh\necho "curl: no registry" >&2\nexit 6\n' >"$work/no-registry/curl"
chmod +x "$work/no-registry/curl"
mv "$build_dir/cyclonedx" "$work/cyclonedx"
status=0
env -u ZAB_SIGN_PKCS12 -u ZAB_SIGN_PASSWORD_FILE -u ZAB_SIGN_TIMESTAMP_URL \
  -u ZAB_SUMS_SIGNING_KEY ZAB_RELEASE_REPLACE=1 \
  PATH="$work/no-registry:$PATH" bash "$release" "$dist" "$build_dir" </dev/null \
  >"$work/last-check.log" 2>&1 || status=$?
rm -rf "$build_dir/cyclonedx"
mv "$work/cyclonedx" "$build_dir/cyclonedx"
[ "$status" -ne 0 ] || fail "the release went ahead without its last check"
grep -qF "no release made; $dist is as it was" "$work/last-check.log" ||
  { tail -n 20 "$work/last-check.log"; fail "a failed last check did not say so"; }
[ "$(listing "$dist")" = "$before" ] || fail "a failed last check changed the earlier release"
[ -z "$(find "$work" -maxdepth 1 -name '.zab-release-*')" ] ||
  fail "a failed release left its folder behind"
echo "a release whose last check fails leaves the earlier release in its folder as it was"

# A release of the version published already is refused unless asked to replace it.
status=0
env -u ZAB_SIGN_PKCS12 -u ZAB_SIGN_PASSWORD_FILE -u ZAB_SIGN_TIMESTAMP_URL \
  -u ZAB_SUMS_SIGNING_KEY -u ZAB_RELEASE_REPLACE bash "$release" "$dist" "$build_dir" </dev/null \
  >"$work/again.log" 2>&1 || status=$?
[ "$status" -eq 3 ] || { tail -n 20 "$work/again.log"; fail "a second release of one version: $status"; }
grep -qF "is published already; ZAB_RELEASE_REPLACE=1 replaces it" "$work/again.log" ||
  { tail -n 20 "$work/again.log"; fail "a second release of one version does not say why"; }
[ "$(listing "$dist")" = "$before" ] || fail "a refused second release changed the earlier one"
echo "a second release of a published version is refused unless ZAB_RELEASE_REPLACE=1"

# Stopped by SIGTERM to its whole process group (as Ctrl-C or a CI timeout stops it) while it
# publishes, replacing the earlier release: before the rename the earlier one stays and the
# release says so; after it the new one is whole and the release says that instead.
for step in rename remove-old; do
  rm -rf "$dist"
  cp -r "$unsigned_dist" "$dist"
  echo "earlier" >"$dist/$(ls "$dist")/earlier.txt"
  env -u ZAB_SIGN_PKCS12 -u ZAB_SIGN_PASSWORD_FILE -u ZAB_SIGN_TIMESTAMP_URL \
    -u ZAB_SUMS_SIGNING_KEY ZAB_RELEASE_REPLACE=1 ZAB_PUBLISH_PAUSE=$step \
    setsid bash "$release" "$dist" "$build_dir" </dev/null >"$work/stopped.log" 2>&1 &
  stopped=$!
  for _ in $(seq 6000); do
    grep -q "paused before $step" "$work/stopped.log" && break
    kill -0 "$stopped" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "paused before $step" "$work/stopped.log" ||
    { kill -KILL -- "-$stopped" 2>/dev/null; tail -n 20 "$work/stopped.log"; fail "no pause before $step"; }
  kill -TERM -- "-$stopped"
  status=0
  wait "$stopped" || status=$?
  [ "$status" -ne 0 ] || fail "stopped before $step: the release went on"
  folder="$dist/$(ls "$dist")"
  [ "$(ls "$dist" | wc -l)" -eq 1 ] && (cd "$folder" && sha256sum -c --quiet SHA256SUMS) ||
    fail "stopped before $step: $dist holds $(find "$dist" | paste -sd ' ')"
  if [ "$step" = rename ]; then
    [ -f "$folder/earlier.txt" ] || fail "stopped before the rename: the earlier release is gone"
    said="no release made; $dist is as it was"
  else
    [ ! -e "$folder/earlier.txt" ] || fail "stopped after the rename: the earlier release is there"
    said="stopped after publishing; $folder is the new release, whole"
  fi
  grep -qF "$said" "$work/stopped.log" ||
    { tail -n 20 "$work/stopped.log"; fail "stopped before $step: no line '$said'"; }
  [ -z "$(find "$work" -maxdepth 1 -name '.zab-release-*')" ] ||
    fail "stopped before $step: the staging folder was left"
done
echo "a release stopped by SIGTERM while it publishes leaves the earlier release or the new one," \
  "whole, and says which"

# Traced: every bash script that the release starts reads BASH_ENV first. The password comes
# through a pipe, as from a password manager. The folder holds another version's release, which
# stays. SHA256SUMS is signed with a throwaway OpenSSH key.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
dist="$work/signed"
mkdir -p "$dist/0.0.0"
echo "an older release" >"$dist/0.0.0/zab-0.0.0-windows-x64.zip"
echo 'set -x' >"$work/trace.sh"
env ZAB_SIGN_PKCS12="$p12" ZAB_SIGN_PASSWORD_FILE=<(cat "$password") \
  ZAB_SIGN_TIMESTAMP_URL="$time_stamp_url" ZAB_SUMS_SIGNING_KEY="$work/sums.key" \
  ZAB_SUMS_ALLOWED_SIGNERS="$work/published_signers" \
  BASH_ENV="$work/trace.sh" \
  bash "$release" "$dist" "$build_dir" </dev/null >"$work/signed.log" 2>&1 ||
  { tail -n 30 "$work/signed.log"; fail "the signed release failed"; }
not_shown "$work/signed.log" "the signed release"
[ -f "$work/query.tsq" ] || fail "the release asked the time-stamp server nothing"

# The unsigned program's hash, as each release's bill of materials gives it.
unsigned_of() {
  local bills=("$1"/*/zab-*-windows-x64.cdx.json)
  [ ${#bills[@]} -eq 1 ] && [ -f "${bills[0]}" ] || return 1
  python3 "$source_dir/release/compare_release.py" unsigned-hash "${bills[0]}"
}
unsigned_hash=$(unsigned_of "$unsigned_dist")
[ -n "$unsigned_hash" ] || fail "the unsigned release's bill gives no unsigned program's hash"
[ "$(unsigned_of "$dist")" = "$unsigned_hash" ] ||
  fail "the signed release's bill gives another unsigned hash: $(unsigned_of "$dist")"
[ "$(sha256sum <"$build_dir/zab.exe" | cut -d ' ' -f 1)" = "$unsigned_hash" ] ||
  fail "the bill's unsigned hash is not the build's zab.exe"
zip="$dist/$version/zab-$version-windows-x64.zip"
[ -f "$zip" ] || fail "no zip in $dist"
[ "$(ls -A "$dist" | paste -sd ' ')" = "0.0.0 $version" ] &&
  [ "$(cat "$dist/0.0.0/zab-0.0.0-windows-x64.zip")" = "an older release" ] ||
  fail "the release changed another version's release"
(cd "$dist/$version" && sha256sum -c --quiet SHA256SUMS) ||
  fail "SHA256SUMS does not check in $dist/$version"

# SHA256SUMS's signature, checked as release/README.txt.in tells Windows users to: against the
# key, it verifies; against another key, or for a SHA256SUMS with a line changed, it does not.
[ -f "$dist/$version/SHA256SUMS.sig" ] || fail "no SHA256SUMS.sig beside SHA256SUMS"
sums_verify() {
  echo "zab-release $(cat "$1")" >"$work/allowed_signers"
  ssh-keygen -Y verify -f "$work/allowed_signers" -I zab-release -n file \
    -s "$dist/$version/SHA256SUMS.sig" <"$2" >"$work/sums-verify.log" 2>&1
}
sums_verify "$work/sums.key.pub" "$dist/$version/SHA256SUMS" ||
  { cat "$work/sums-verify.log"; fail "SHA256SUMS.sig does not verify against its key"; }
! sums_verify "$work/other.key.pub" "$dist/$version/SHA256SUMS" ||
  fail "SHA256SUMS.sig verifies against another key"
# A character no hash holds, so the copy differs whatever the first hash begins with.
sed '1s/^./x/' "$dist/$version/SHA256SUMS" >"$work/changed-sums"
cmp -s "$dist/$version/SHA256SUMS" "$work/changed-sums" && fail "the changed copy is the same"
! sums_verify "$work/sums.key.pub" "$work/changed-sums" ||
  fail "SHA256SUMS.sig verifies a changed SHA256SUMS"
grep -qF SHA256SUMS.sig "$dist/$version/SHA256SUMS" && fail "SHA256SUMS lists its own signature"
echo "SHA256SUMS.sig verifies with ssh-keygen -Y verify against its key, and not against another" \
  "key or for a changed SHA256SUMS"
python3 "$source_dir/release/release_zip.py" extract "$zip" "$work/unpacked" zab.exe
signed="$work/unpacked/zab.exe"

# A verified time-stamp, by the lines osslsigncode prints only for one (2.9 also prints
# "Timestamp is not available" for a signature without): its verification, and its time, which
# 2.9 gives as "Timestamp time:" and Debian 12's 2.5 as "The signature is timestamped:".
time_stamped() {
  grep -q '^Timestamp Server Signature verification: ok$' "$1" &&
    grep -qE '^(.*Timestamp time: |The signature is timestamped: )' "$1"
}
osslsigncode verify -CAfile "$work/ca.pem" -TSA-CAfile "$work/ca.pem" -in "$signed" \
  >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "the signature does not verify"; }
time_stamped "$work/verify.log" ||
  { cat "$work/verify.log"; fail "the signature carries no time-stamp"; }
# The same check on a signature made without a time-stamp server must fail.
ZAB_SIGN_PKCS12="$p12" ZAB_SIGN_PASSWORD_FILE="$password" ZAB_SIGN_WITHOUT_TIMESTAMP=1 \
  bash "$source_dir/release/sign_windows.sh" "$build_dir/zab.exe" "$work/no-stamp.exe" >/dev/null
osslsigncode verify -CAfile "$work/ca.pem" -in "$work/no-stamp.exe" >"$work/no-stamp.log" 2>&1 ||
  { cat "$work/no-stamp.log"; fail "the signature without a time-stamp does not verify"; }
! time_stamped "$work/no-stamp.log" || fail "a signature without a time-stamp passes for one"
! osslsigncode verify -CAfile "$work/other-ca.pem" -TSA-CAfile "$work/ca.pem" -in "$signed" \
  >"$work/verify-other.log" 2>&1 || fail "the signature verifies against another authority"
osslsigncode remove-signature -in "$signed" -out "$work/removed.exe" >/dev/null
cmp "$work/removed.exe" "$build_dir/zab.exe" ||
  fail "the signed zab.exe without its signature is not the unsigned build"
echo "signed zab.exe: verified against the throwaway authority, time-stamped, and without its" \
  "signature the unsigned build ($unsigned_hash)"
# The rebuild-and-compare command's view of a signed release: the unsigned build plus a signature.
bash "$source_dir/release/compare_release.sh" "$dist/$version/SHA256SUMS" "$unsigned_dist" "$build_dir" \
  >"$work/compare.log" 2>&1 || { cat "$work/compare.log"; fail "the signed release does not compare"; }
for line in '^SIGNED   zab-.*\.zip' '^SIGNED   zab-.*\.cdx\.json' '^SAME     zab\.exe \(unsigned' \
  '^SAME     zab-.*\.vex\.cdx\.json: the rebuild.s, written for the bill' \
  '^SAME     zab-.*\.openvex\.json'; do
  grep -qE "$line" "$work/compare.log" || { cat "$work/compare.log"; fail "no line '$line'"; }
done
echo "compare_release.sh takes the signed release for the unsigned build plus a signature"
bash "$source_dir/release/tests/wine_release_test.sh" "$zip"
