/*
 * Checks, with tables of cases, how a version text becomes three numbers and how two such texts
 * are ordered.
 */
#include <gtest/gtest.h>

#include "update/version.h"

namespace twk {
namespace {

TEST(Version, ReadsThreeNumbersSkippingOtherCharacters) {
  struct Case {
    const char* text;
    std::array<uint64_t, 3> parts;
  };
  // Only dots separate parts. Other characters drop out and the digits around them join, so the
  // last part of 1.2.3-rc4 is 34. Missing parts are 0, a fourth is ignored, and a number too large
  // becomes UINT64_MAX.
  for (const Case& c : std::initializer_list<Case>{
           {"0.14.0", {0, 14, 0}},
           {"1.2", {1, 2, 0}},
           {"1.2.3.4", {1, 2, 3}},
           {"v2", {2, 0, 0}},
           {"1.2.3-rc4", {1, 2, 34}},
           {"", {0, 0, 0}},
           {"backup", {0, 0, 0}},
           {"..7", {0, 0, 7}},
           {"99999999999999999999999.1", {UINT64_MAX, 1, 0}},
       }) {
    EXPECT_EQ(versionParts(c.text), c.parts) << c.text;
  }
}

TEST(Version, ComparesInOrder) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  // Texts with equal parts must not be less either way round, as with 1.2 and 1.2.0. 1.2.3-rc4
  // sorts as 1.2.34, above 1.2.33.
  for (const Case& c : std::initializer_list<Case>{
           {"0.9.0", "0.14.0", true},
           {"0.14.0", "0.9.0", false},
           {"0.13.9", "0.14.0", true},
           {"0.14.0", "0.14.1", true},
           {"0.14.0", "1.0", true},
           {"0.14.0", "0.14.0", false},
           {"1.2", "1.2.0", false},
           {"1.2.0", "1.2", false},
           {"1.2.3.4", "1.2.3", false},
           {"1.2.3", "1.2.3.4", false},
           {"v2", "2.0.0", false},
           {"1.9.9", "v2", true},
           {"1.2.33", "1.2.3-rc4", true},
           {"1.2.3-rc4", "1.2.35", true},
           {"backup", "0.0.1", true},
       }) {
    EXPECT_EQ(verLess(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
}

}  // namespace
}  // namespace twk
