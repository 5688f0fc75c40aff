// Windows only: the proxy that the current user's Internet settings name, written where WinHTTP
// reads it and read back through the os layer.
#include "os/internet_settings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace zab::os {
namespace {

constexpr wchar_t kConnectionsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t kSettingsValue[] = L"DefaultConnectionSettings";

// DefaultConnectionSettings is a REG_BINARY: the version 0x46, a change counter and the flags,
// each a little-endian DWORD; then the proxy, the bypass list and the configuration script's link,
// each a DWORD length and that many ANSI bytes; then what automatic detection last found.
constexpr DWORD kSettingsVersion = 0x46;
constexpr DWORD kDirect = 0x1;
constexpr DWORD kManualProxy = 0x2;
constexpr std::size_t kDetectionBytes = 32;

void append_dword(std::vector<BYTE>& bytes, DWORD value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<BYTE>(value >> shift));
}

void append_text(std::vector<BYTE>& bytes, std::string_view text) {
  append_dword(bytes, static_cast<DWORD>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
}

std::vector<BYTE> connection_settings(DWORD flags, std::string_view proxy,
                                      std::string_view bypass) {
  std::vector<BYTE> bytes;
  append_dword(bytes, kSettingsVersion);
  append_dword(bytes, 1);
  append_dword(bytes, flags);
  append_text(bytes, proxy);
  append_text(bytes, bypass);
  append_text(bytes, "");
  bytes.resize(bytes.size() + kDetectionBytes, 0);
  return bytes;
}

// The current user's connection settings, put back as they were when the object goes: the old
// value restored, or the value (and a key made for it) removed.
class SavedConnectionSettings {
 public:
  SavedConnectionSettings() {
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kConnectionsKey, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                        &disposition) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    made_key_ = disposition == REG_CREATED_NEW_KEY;
    DWORD size = 0;
    if (RegQueryValueExW(key_, kSettingsValue, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
      old_value_.resize(size);
      existed_ = RegQueryValueExW(key_, kSettingsValue, nullptr, &type_, old_value_.data(),
                                  &size) == ERROR_SUCCESS;
      old_value_.resize(size);
    }
  }

  ~SavedConnectionSettings() {
    if (key_ == nullptr) return;
    if (existed_) {
      RegSetValueExW(key_, kSettingsValue, 0, type_, old_value_.data(),
                     static_cast<DWORD>(old_value_.size()));
    } else {
      RegDeleteValueW(key_, kSettingsValue);
    }
    RegCloseKey(key_);
    if (made_key_) RegDeleteKeyW(HKEY_CURRENT_USER, kConnectionsKey);
  }

  SavedConnectionSettings(const SavedConnectionSettings&) = delete;
  SavedConnectionSettings& operator=(const SavedConnectionSettings&) = delete;

  bool opened() const { return key_ != nullptr; }

  bool write(const std::vector<BYTE>& value) {
    return RegSetValueExW(key_, kSettingsValue, 0, REG_BINARY, value.data(),
                          static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
  }

 private:
  HKEY key_ = nullptr;
  bool made_key_ = false;
  bool existed_ = false;
  DWORD type_ = REG_BINARY;
  std::vector<BYTE> old_value_;
};

TEST(InternetSettings, ReadsTheManualProxyAndBypassListOfTheCurrentUser) {
  struct Case {
    DWORD flags;
    std::string_view proxy;
    std::string_view bypass;
    std::string want_proxy;
    std::string want_bypass;
  } cases[] = {
      {kDirect | kManualProxy, "proxy.corp:8080", "*.example.com;<local>", "proxy.corp:8080",
       "*.example.com;<local>"},
      {kDirect | kManualProxy, "http=h.corp:81;https=s.corp:82;socks=k.corp:1080", "",
       "http=h.corp:81;https=s.corp:82;socks=k.corp:1080", ""},
      // A proxy written down but switched off is none.
      {kDirect, "proxy.corp:8080", "intranet", "", ""},
  };
  SavedConnectionSettings saved;
  ASSERT_TRUE(saved.opened());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", proxy \"" << c.proxy
                                    << "\", bypass \"" << c.bypass << "\"");
    ASSERT_TRUE(saved.write(connection_settings(c.flags, c.proxy, c.bypass)));
    const InternetSettings settings = internet_settings();
    EXPECT_EQ(settings.proxy, c.want_proxy);
    EXPECT_EQ(settings.proxy_bypass, c.want_bypass);
  }
}

}  // namespace
}  // namespace zab::os
