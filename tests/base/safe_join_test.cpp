#include "base/safe_join.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

namespace fs = std::filesystem;

TEST(SafeJoin, NamesStayBelowTheirBase) {
  const fs::path base = "/games/Valheim/Mods";
  struct Case {
    const char* name;
    const char* want;  // relative to base; nullptr when refused
  };
  const Case cases[] = {
      {"a.txt", "a.txt"},
      {"Pack/sub/b.dll", "Pack/sub/b.dll"},
      {"Pack\\sub\\b.dll", "Pack/sub/b.dll"},
      {"Pack//b.dll", "Pack/b.dll"},
      {"./Pack/./b.dll", "Pack/b.dll"},
      {"Pack/x/../y.txt", "Pack/y.txt"},
      {"Pack/../x", "x"},
      {"name with: colon later.txt", "name with: colon later.txt"},
      {"..", nullptr},
      {"../x", nullptr},
      {"..\\x", nullptr},
      {"Pack/../../x", nullptr},
      {"a/b/../../../x", nullptr},
      {"a/../../a/x", nullptr},
      {"/x", nullptr},
      {"/", nullptr},
      {"\\x", nullptr},
      {"\\\\server\\share\\x", nullptr},
      {"//server/share/x", nullptr},
      {"C:/x", nullptr},
      {"C:x", nullptr},
      {"c:\\Windows\\x", nullptr},
      {"Pack/D:/x", nullptr},
      {"Pack/D:x", nullptr},
      {"", nullptr},
      {".", nullptr},
      {"Pack/..", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = safeJoin(base, c.name);
    if (!c.want) {
      EXPECT_FALSE(got) << got->string();
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, base / c.want);
  }
}

}  // namespace
}  // namespace twk
