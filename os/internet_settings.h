// The proxy that the user's Internet settings name.
#ifndef ZAB_OS_INTERNET_SETTINGS_H_
#define ZAB_OS_INTERNET_SETTINGS_H_

#include <string>

namespace zab::os {

// The manual proxy of the Internet settings, in UTF-8 and as the system writes it; each empty
// when there is none.
struct InternetSettings {
  // One "host:port" for every scheme, or entries such as "http=host:port;https=host:port".
  std::string proxy;
  // The hosts that go direct, e.g. "*.corp.example;<local>".
  std::string proxy_bypass;
};

// internet_settings()
//
// The running user's Internet settings. On Windows, WinHTTP's reading of them for the current
// user (WinHttpGetIEProxyConfigForCurrentUser); automatic detection and a configuration script
// are not looked at. On POSIX systems there are none: both strings are empty. A failure to read
// them gives empty strings too. Never throws; any thread.
[[nodiscard]] InternetSettings internet_settings() noexcept;

}  // namespace zab::os

#endif  // ZAB_OS_INTERNET_SETTINGS_H_
