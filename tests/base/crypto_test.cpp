#include <gtest/gtest.h>

#include <set>

#include "base/random.h"
#include "base/sha256.h"

namespace twk {
namespace {

// The test vectors of FIPS 180-2 and the empty text.
const std::pair<std::string, std::string> vectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, OneShotMatchesTheStandardVectors) {
  for (const auto& [in, hex] : vectors) EXPECT_EQ(sha256Hex(in), hex) << in.size();
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  for (const auto& [in, hex] : vectors) {
    for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{65}, size_t{262144}}) {
      Sha256 digest;
      for (size_t at = 0; at < in.size(); at += piece) digest.update(std::string_view(in).substr(at, piece));
      auto got = digest.finish();
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, hex) << in.size() << " in pieces of " << piece;
    }
  }
  Sha256 none;
  EXPECT_EQ(none.finish().value_or(""), vectors[0].second);
}

TEST(RandomBytes, GivesTheLengthAskedAndNeverTheSameTwice) {
  EXPECT_EQ(randomBytes(0), "");
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string b = randomBytes(16);
    ASSERT_EQ(b.size(), 16u);
    EXPECT_TRUE(seen.insert(b).second);
  }
  // Every byte value turns up in a long draw; a source stuck on a few
  // values, or zeros, would not.
  std::string many = randomBytes(1 << 16);
  std::set<unsigned char> values(many.begin(), many.end());
  EXPECT_EQ(values.size(), 256u);
}

}  // namespace
}  // namespace twk
