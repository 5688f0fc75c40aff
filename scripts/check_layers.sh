#!/usr/bin/env bash
# Holds every #include "layer/..." of the program's own code to the one-way flow of its layers:
# driver -> collect -> fetch, html, regex, pool; the platform layers beside them (fetch, html, os)
# use only what the table below grants, and no layer another's internal/ headers; text, the text
# helpers (ASCII, UTF-8, percent-encoding), is open to every layer and includes none. Fails,
# naming each include against the flow. The tests, benchmarks and fuzzers may include any layer,
# internal headers too.
set -euo pipefail
cd "$(dirname "$0")/.."

# Layer: the layers (or single headers) its files may include besides their own
# ("build_settings.h", the generated endpoint settings, is open to all). html takes two headers of
# os: the random key of the hash of its name indexes, which must be a secret of the process that
# no page can know (html/internal/name_index.h says why), and the failure it throws when the
# system gives no key. A layer's internal/ headers are its own: no other layer includes them.
declare -A allowed=(
  [driver]="collect fetch os text"
  [collect]="fetch html regex pool text"
  [fetch]="os text"
  [html]="text os/random_key.h os/run_failure.h"
  [regex]="text"
  [pool]="text"
  [os]="text"
  [text]=""
)

failures=0
checked=0
for layer in "${!allowed[@]}"; do
  while IFS= read -r file; do
    checked=$((checked + 1))
    while IFS=: read -r line directive; do
      target=${directive#*\"}
      target=${target%%\"*}
      used=${target%%/*}
      [ "$used" = "$layer" ] && continue
      if [[ $target == */internal/* ]]; then
        echo "$file:$line: $target is internal to $used" >&2
        failures=$((failures + 1))
        continue
      fi
      [[ " ${allowed[$layer]} " == *" $used "* ]] && continue
      [[ " ${allowed[$layer]} " == *" $target "* ]] && continue
      echo "$file:$line: $layer may not include $target" >&2
      failures=$((failures + 1))
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]*/' "$file" || true)
  done < <(git ls-files "$layer/*.cc" "$layer/*.h")
done
if [ "$failures" -gt 0 ]; then
  echo "layers: $failures includes against the flow" >&2
  exit 1
fi
echo "layers: the includes of $checked files follow the flow"
