#include <gtest/gtest.h>

#include "base/utf8.h"

namespace twk {
namespace {

TEST(Utf8, DecodesWellFormedCharactersAndRefusesTheRest) {
  struct Case {
    std::string bytes;
    size_t len;  // 0: refused
    char32_t c;
  };
  const Case cases[] = {
      {"A", 1, U'A'},
      {"\x7f", 1, 0x7F},
      {"ä", 2, 0xE4},
      {"\xdf\xbf", 2, 0x7FF},
      {"日", 3, 0x65E5},
      {"\xef\xbf\xbf", 3, 0xFFFF},
      {"😀", 4, 0x1F600},
      {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"\xc0\x80", 0, 0},          // overlong NUL
      {"\xe0\x9f\xbf", 0, 0},      // overlong U+07FF
      {"\xf0\x8f\xbf\xbf", 0, 0},  // overlong U+FFFF
      {"\xed\xa0\x80", 0, 0},      // surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xc3", 0, 0},              // cut short
      {"\xc3(", 0, 0},             // no continuation
      {"\x80", 0, 0},              // continuation alone
      {"\xf8\x88\x80\x80\x80", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    char32_t got = 0;
    EXPECT_EQ(decodeUtf8(c.bytes, 0, got), c.len) << c.bytes;
    if (c.len) {
      EXPECT_EQ(got, c.c) << c.bytes;
    }
    EXPECT_EQ(validUtf8(c.bytes), c.len == c.bytes.size()) << c.bytes;
  }
  // In the middle of text, at its end and past it.
  char32_t got = 0;
  EXPECT_EQ(decodeUtf8("xä", 1, got), 2u);
  EXPECT_EQ(got, 0xE4u);
  EXPECT_EQ(decodeUtf8("xä", 3, got), 0u);
  EXPECT_FALSE(validUtf8("ok\xff"));
}

TEST(Utf8, EncodesWhatItDecodes) {
  for (char32_t c : {U'\0', U'a', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFF},
                     char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string out;
    putUtf8(out, c);
    char32_t back = 0xFFFFFFFF;
    EXPECT_EQ(decodeUtf8(out, 0, back), out.size()) << static_cast<unsigned>(c);
    EXPECT_EQ(back, c);
  }
}

}  // namespace
}  // namespace twk
