// Data protection for the current user (DPAPI): what is protected comes
// back whole, and a blob that was changed in any byte is refused.
#include <gtest/gtest.h>

#include "test_support.h"

namespace twk::test {
namespace {

TEST(Protect, RoundTripsAnyBytes) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  const std::vector<std::string> rows = {
      "",
      "a",
      std::string(64, 'f'),  // a session token's length
      binary,
      std::string(100000, '\0'),
      "Grüße 日本",
  };
  for (const auto& plain : rows) {
    SCOPED_TRACE(plain.size());
    auto blob = platform::protect(plain);
    ASSERT_TRUE(blob) << blob.error().text;
    // A short text may turn up among random bytes by chance; a long one not.
    if (plain.size() >= 16) {
      EXPECT_EQ(blob->find(plain), std::string::npos) << "the plain bytes stand in the blob";
    }
    auto back = platform::unprotect(*blob);
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, plain);
  }
}

// The blob ends with the encrypted token and the signature over it; a change
// to any of those bytes must be noticed. (Windows also refuses a changed
// header, which names the master key, the algorithms and the salt; Wine
// does not check those fields, so they are left out here.)
TEST(Protect, RefusesABlobWithAByteOfTheTokenOrSignatureFlipped) {
  const std::string token(64, '7');
  auto blob = platform::protect(token);
  ASSERT_TRUE(blob);
  ASSERT_GT(blob->size(), 2 * token.size());
  for (size_t at = blob->size() - token.size(); at < blob->size(); ++at) {
    std::string damaged = *blob;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    auto back = platform::unprotect(damaged);
    EXPECT_FALSE(back) << "byte " << at << " of " << blob->size() << " was changed unnoticed";
  }
}

TEST(Protect, RefusesWhatIsNoBlob) {
  auto blob = platform::protect(std::string(64, '7'));
  ASSERT_TRUE(blob);
  for (const std::string& bad : {std::string(), std::string("not a blob"), blob->substr(0, blob->size() - 1),
                                 blob->substr(0, blob->size() / 2)}) {
    auto back = platform::unprotect(bad);
    ASSERT_FALSE(back) << bad.size();
    EXPECT_FALSE(back.error().text.empty());
  }
}

}  // namespace
}  // namespace twk::test
