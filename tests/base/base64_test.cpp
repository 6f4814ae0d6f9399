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
  // The vectors of RFC 4648: no padding, one "=" and two.
  for (const auto& [bytes, text] : std::initializer_list<std::pair<std::string, std::string>>{
           {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
           {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}}) {
    EXPECT_EQ(base64(bytes), text) << bytes;
    EXPECT_EQ(unbase64(text).value_or("?"), bytes) << text;
  }
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  EXPECT_EQ(unbase64(base64(every)).value_or(""), every);
  // Other alphabets, missing padding, blanks and bits beyond the last byte.
  for (const char* bad : {"QUI", "QU-=", "QU_=", "Q===", "QUI=QUI=", "QU I", "QUJ=", "QR==", "=QUI"}) {
    EXPECT_FALSE(unbase64(bad)) << bad;
  }
}

}  // namespace
}  // namespace twk
