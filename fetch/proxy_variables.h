// The environment variables that choose a proxy for the program's fetches.
//
// libcurl (7.88 on Linux, 8.22 in zab.exe, alike) reads these for a proxy of an http or https
// link, and for the hosts that bypass it, and ignores an empty one. HTTP_PROXY is not among them: a
// web server's CGI environment sets it from a request header. On Windows a variable's name matches
// whatever its case, so there http_proxy is HTTP_PROXY too. This is the program's one list of them;
// the scripts that start it or its client without a proxy read this file
// (tests/support/proxy_variables.py), so keep its shape: one quoted name after another inside
// kProxyVariables' braces.
#ifndef ZAB_FETCH_PROXY_VARIABLES_H_
#define ZAB_FETCH_PROXY_VARIABLES_H_

#include <array>

namespace zab::fetch {

inline constexpr std::array<const char*, 7> kProxyVariables = {
    "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY",
};

}  // namespace zab::fetch

#endif  // ZAB_FETCH_PROXY_VARIABLES_H_
