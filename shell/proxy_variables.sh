# Sourced by the scripts that start the program, or a copy of its client, against sites on
# loopback, which no proxy could reach: the proxy variables are the program's own list
# (fetch/proxy_variables.h), read through tests/support/proxy_variables.py.
#
# zab_without_proxy_arguments ARRAY
#   Sets the array named ARRAY to the arguments of env(1) that unset every proxy variable set
#   now, in whatever case (a Windows program under Wine matches a name whatever its case, so
#   that HTTP_PROXY is its http_proxy): (-u NAME -u NAME ...). Returns 1 when the list cannot be
#   read, so that no run goes out with a proxy by mistake.

zab_proxy_variables_reader="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/proxy_variables.py"

zab_without_proxy_arguments() {
  local -n zab_arguments=$1
  local listed name
  zab_arguments=()
  listed=$(python3 "$zab_proxy_variables_reader") || return 1
  [ -n "$listed" ] || return 1
  listed=" ${listed//$'\n'/ } "
  for name in $(compgen -e); do
    if [[ "${listed,,}" == *" ${name,,} "* ]]; then
      zab_arguments+=(-u "$name")
    fi
  done
}
