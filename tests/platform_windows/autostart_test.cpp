// Autostart through reg.exe on the user's Run key: on stores the quoted
// path under "Tidewick", off removes it, and off without a value is fine.
#include <windows.h>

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

    platform::autostartOff();
    EXPECT_EQ(runValue(), std::nullopt);
    EXPECT_NE(reg({"query", runKey, "/v", "Tidewick"}).exitCode, 0);
  }
  // Off without a value: nothing to remove, nothing goes wrong.
  platform::autostartOff();
  EXPECT_EQ(runValue(), std::nullopt);
}

}  // namespace
}  // namespace twk::test
