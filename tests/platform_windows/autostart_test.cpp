// Autostart through reg.exe on the user's Run key: on stores the quoted
// path under "Tidewick", off removes it, off without a value is fine, and
// off says so when the value stays.
#include <windows.h>

#include <aclapi.h>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "test_support.h"

namespace twk::test {
namespace {

constexpr const char* runKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The stored value, read with the registry's own call.
std::optional<std::wstring> runValue() {
  wchar_t buf[2048];
  DWORD bytes = sizeof buf;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Tidewick",
                   RRF_RT_REG_SZ, nullptr, buf, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(buf);
}

TEST(Autostart, OnStoresTheQuotedPathAndOffRemovesIt) {
  const std::vector<std::string> paths = {
      "C:\\Program Files\\Tidewick\\Tidewick.exe",
      "C:\\Users\\Jörg\\Spiele & mehr\\Tidewick.exe",
      "C:\\Users\\日本\\Tidewick.exe",
  };
  for (const auto& exe : paths) {
    SCOPED_TRACE(exe);
    auto on = platform::autostartOn(pathOf(exe));
    ASSERT_TRUE(on) << on.error().text;
    EXPECT_EQ(runValue(), twk::widen("\"" + exe + "\""));
    auto query = reg({"query", runKey, "/v", "Tidewick"});
    EXPECT_EQ(query.exitCode, 0) << query.output;
    EXPECT_NE(query.output.find("REG_SZ"), std::string::npos) << query.output;
    // reg.exe writes in the OEM code page, which has "ö" but no "日本".
    if (exe.find("日本") == std::string::npos) {
      EXPECT_NE(query.output.find("\"" + exe + "\""), std::string::npos) << query.output;
    }

    auto off = platform::autostartOff();
    EXPECT_TRUE(off) << off.error().text;
    EXPECT_EQ(runValue(), std::nullopt);
    EXPECT_NE(reg({"query", runKey, "/v", "Tidewick"}).exitCode, 0);
  }
  // Off without a value: nothing to remove, nothing goes wrong.
  auto off = platform::autostartOff();
  EXPECT_TRUE(off) << off.error().text;
  EXPECT_EQ(runValue(), std::nullopt);
}

// While it lives, nobody may set or delete values of the Run key, as a
// policy of the machine's owner may have it; the key's own rules come back
// at the end.
class RunKeyLocked {
 public:
  RunKeyLocked() {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                      READ_CONTROL | WRITE_DAC, &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    PACL old = nullptr;
    if (GetSecurityInfo(key_, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old, nullptr, &sd_) !=
        ERROR_SUCCESS) {
      return;
    }
    EXPLICIT_ACCESSW rules[2] = {};
    wchar_t everyone[] = L"EVERYONE";
    for (auto& rule : rules) {
      BuildTrusteeWithNameW(&rule.Trustee, everyone);
      rule.grfInheritance = NO_INHERITANCE;
    }
    rules[0].grfAccessPermissions = KEY_SET_VALUE;
    rules[0].grfAccessMode = DENY_ACCESS;
    rules[1].grfAccessPermissions = KEY_ALL_ACCESS;
    rules[1].grfAccessMode = GRANT_ACCESS;
    PACL locked = nullptr;
    if (SetEntriesInAclW(2, rules, nullptr, &locked) != ERROR_SUCCESS) return;
    old_ = old;
    locked_ = SetSecurityInfo(key_, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, locked, nullptr) ==
              ERROR_SUCCESS;
    LocalFree(locked);
  }
  ~RunKeyLocked() {
    if (locked_) SetSecurityInfo(key_, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, old_, nullptr);
    if (sd_) LocalFree(sd_);
    if (key_) RegCloseKey(key_);
  }
  RunKeyLocked(const RunKeyLocked&) = delete;
  RunKeyLocked& operator=(const RunKeyLocked&) = delete;
  bool locked() const { return locked_; }

 private:
  HKEY key_ = nullptr;
  PSECURITY_DESCRIPTOR sd_ = nullptr;
  PACL old_ = nullptr;
  bool locked_ = false;
};

TEST(Autostart, OffReportsAValueThatStays) {
  ASSERT_TRUE(platform::autostartOn(pathOf("C:\\Tidewick\\Tidewick.exe")));
  {
    RunKeyLocked lock;
    ASSERT_TRUE(lock.locked());
    auto off = platform::autostartOff();
    ASSERT_FALSE(off) << "switching off claimed success";
    // reg.exe's own words, as it wrote them.
    EXPECT_FALSE(off.error().text.empty());
    EXPECT_EQ(off.error().text.find_first_of("\r\n"), std::string::npos) << off.error().text;
    EXPECT_EQ(runValue(), twk::widen("\"C:\\Tidewick\\Tidewick.exe\""));
  }
  auto off = platform::autostartOff();
  EXPECT_TRUE(off) << off.error().text;
  EXPECT_EQ(runValue(), std::nullopt);
}

}  // namespace
}  // namespace twk::test
