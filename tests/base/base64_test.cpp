#include <gtest/gtest.h>

#include "base/base64.h"

namespace twk {
namespace {

TEST(Base64, RoundTripAndRefusals) {
  for (const std::string& bytes : {std::string(), std::string("A"), std::string("AB"), std::string("ABC"),
                                  std::string("\x89PNG\r\n\x1a\n\0\xff", 10)}) {
    auto back = unbase64(base64(bytes));
    ASSERT_TRUE(back) << base64(bytes);
    EXPECT_EQ(*back, bytes);
  }
  EXPECT_EQ(base64("AB"), "QUI=");
  // Other alphabets, missing padding, blanks and bits beyond the last byte.
  for (const char* bad : {"QUI", "QU-=", "QU_=", "Q===", "QUI=QUI=", "QU I", "QUJ=", "QR==", "=QUI"}) {
    EXPECT_FALSE(unbase64(bad)) << bad;
  }
}

}  // namespace
}  // namespace twk
