// Windows only: the proxy that the current user's Internet settings name, written where WinHTTP
// reads it and read back through the os layer. The test writes them under a scratch key of its own
// that stands in for HKEY_CURRENT_USER in this process, never in the user's own settings.
#include "os/internet_settings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zab::os {
namespace {

constexpr wchar_t kVersionKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion";
constexpr wchar_t kConnectionsUnderVersion[] = L"Internet Settings\\Connections";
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

// The user's own connection settings as they stand, read through a key opened before the scratch
// key below stands in for HKEY_CURRENT_USER, which goes on naming the user's own: the value's
// bytes, or none.
class UsersOwnSettings {
 public:
  UsersOwnSettings() {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kVersionKey, 0, KEY_QUERY_VALUE, &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  ~UsersOwnSettings() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  UsersOwnSettings(const UsersOwnSettings&) = delete;
  UsersOwnSettings& operator=(const UsersOwnSettings&) = delete;

  bool opened() const { return key_ != nullptr; }

  std::optional<std::vector<BYTE>> now() const {
    DWORD size = 0;
    if (RegGetValueW(key_, kConnectionsUnderVersion, kSettingsValue, RRF_RT_ANY, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::vector<BYTE> value(size);
    if (RegGetValueW(key_, kConnectionsUnderVersion, kSettingsValue, RRF_RT_ANY, nullptr,
                     value.data(), &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    value.resize(size);
    return value;
  }

 private:
  HKEY key_ = nullptr;
};

// HKEY_CURRENT_USER of this process, while the object lives: a volatile key of its own under the
// user's Software key (RegOverridePredefKey), which the system drops at the latest when the user
// logs off. So the settings the test writes are what WinHTTP reads, and a test killed half-way
// leaves the user's own proxy as it was. The settings are written through a key opened inside the
// scratch key, never through HKEY_CURRENT_USER.
class ScratchCurrentUser {
 public:
  ScratchCurrentUser()
      : name_(L"Software\\ZAB internet_settings_test " + std::to_wstring(GetCurrentProcessId())) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &root_, nullptr) != ERROR_SUCCESS) {
      root_ = nullptr;
      return;
    }
    if (RegCreateKeyExW(root_, kConnectionsKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE,
                        nullptr, &connections_, nullptr) != ERROR_SUCCESS) {
      connections_ = nullptr;
      return;
    }
    overridden_ = RegOverridePredefKey(HKEY_CURRENT_USER, root_) == ERROR_SUCCESS;
  }

  ~ScratchCurrentUser() {
    if (overridden_) RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (connections_ != nullptr) RegCloseKey(connections_);
    if (root_ == nullptr) return;
    RegCloseKey(root_);
    RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
  }

  ScratchCurrentUser(const ScratchCurrentUser&) = delete;
  ScratchCurrentUser& operator=(const ScratchCurrentUser&) = delete;

  bool standing_in() const { return overridden_; }

  bool write(const std::vector<BYTE>& value) {
    return RegSetValueExW(connections_, kSettingsValue, 0, REG_BINARY, value.data(),
                          static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
  }

 private:
  std::wstring name_;
  HKEY root_ = nullptr;
  HKEY connections_ = nullptr;
  bool overridden_ = false;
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
  const UsersOwnSettings own;
  ASSERT_TRUE(own.opened());
  const std::optional<std::vector<BYTE>> own_before = own.now();
  ScratchCurrentUser scratch;
  ASSERT_TRUE(scratch.standing_in());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", proxy \"" << c.proxy
                                    << "\", bypass \"" << c.bypass << "\"");
    ASSERT_TRUE(scratch.write(connection_settings(c.flags, c.proxy, c.bypass)));
    const InternetSettings settings = internet_settings();
    EXPECT_EQ(settings.proxy, c.want_proxy);
    EXPECT_EQ(settings.proxy_bypass, c.want_bypass);
    EXPECT_EQ(own.now(), own_before) << "the user's own settings changed";
  }
}

}  // namespace
}  // namespace zab::os
