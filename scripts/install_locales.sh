#!/usr/bin/env bash
# Makes the named UTF-8 locales of Debian's locales package available (the Windows runs under
# Wine take their ANSI code page from the locale: ja_JP.UTF-8 gives 932, ru_RU.UTF-8 1251):
# installs the package, enables each locale in /etc/locale.gen and generates what is missing.
# Runs as root, through sudo when needed; does nothing when every locale is there.
#   bash scripts/install_locales.sh LOCALE.UTF-8...
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
bash "$source_dir/scripts/install_deps.sh" locales
# locale -a spells them in its own way: ja_JP.utf8.
have() { locale -a 2>/dev/null | grep -qixF "${1%%.*}.utf8"; }
missing=()
for name in "$@"; do have "$name" || missing+=("$name"); done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
for name in "${missing[@]}"; do
  # A line of its own, or the commented-out one the package ships made active.
  if grep -qxF "# $name UTF-8" /etc/locale.gen; then
    "${as_root[@]}" sed -i "s/^# $name UTF-8\$/$name UTF-8/" /etc/locale.gen
  elif ! grep -qxF "$name UTF-8" /etc/locale.gen; then
    echo "$name UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  fi
done
echo "Generating locales: ${missing[*]}"
"${as_root[@]}" locale-gen >/dev/null
for name in "${missing[@]}"; do
  have "$name" || { echo "$0: $name is still missing after locale-gen" >&2; exit 1; }
done
