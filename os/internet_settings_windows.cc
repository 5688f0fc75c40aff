#include <windows.h>
// After windows.h, whose types it uses.
#include <winhttp.h>

#include <exception>
#include <memory>
#include <string>

#include "os/internet_settings.h"
#include "os/windows_text.h"

namespace zab::os {
namespace {

// WinHTTP hands out each string of the settings for the caller to free with GlobalFree.
struct GlobalFreeText {
  void operator()(wchar_t* text) const { GlobalFree(text); }
};
using WinHttpText = std::unique_ptr<wchar_t, GlobalFreeText>;

std::string utf8_from(const WinHttpText& text) {
  return text == nullptr ? std::string() : utf8_from_wide(text.get());
}

}  // namespace

InternetSettings internet_settings() noexcept {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
  // Owned before anything can fail, so that every string is freed on every path.
  const WinHttpText proxy(config.lpszProxy);
  const WinHttpText bypass(config.lpszProxyBypass);
  const WinHttpText script(config.lpszAutoConfigUrl);
  // Automatic detection (fAutoDetect) and a configuration script (lpszAutoConfigUrl) are left
  // out: neither names a proxy, only a script to find, fetch and run for each link, which this
  // program does not do. Only the manual proxy and its bypass list are read.
  try {
    return InternetSettings{utf8_from(proxy), utf8_from(bypass)};
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace zab::os
