#include "base/case_fold.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

// Paths that name one file on NTFS give one key; the expected texts are
// Unicode's simple case folding of each.
TEST(CaseFold, LowerPathFoldsCaseAsUnicodeDoes) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Games\\Valheim\\BepInEx", "c:\\games\\valheim\\bepinex"},
      {"ÄÖÜ ß äöü", "äöü ß äöü"},
      {"ÀÞ×", "àþ×"},  // the multiplication sign sits among the capitals and stays
      {"ĀĂŁŃŽŸ", "āăłńžÿ"},
      {"ΑΩΣ", "αωσ"},
      {"ЁЯЖ", "ёяж"},
      {"日本/Mods", "日本/mods"},
      // Beyond the alphabets above: fullwidth letters, the final sigma, the
      // micro sign, Armenian, Georgian, Latin Extended Additional, the
      // capital sharp s, Deseret (four bytes) and Cherokee (whose small
      // letters fold to the capitals).
      {"\uFF2D\uFF2F\uFF24\uFF33.dll", "\uFF4D\uFF4F\uFF44\uFF53.dll"},
      {"ς", "σ"},
      {"\u00B5", "\u03BC"},
      {"\u0531\u0532", "\u0561\u0562"},
      {"\u10A0", "\u2D00"},
      {"\u1EA0\u1EF8", "\u1EA1\u1EF9"},
      {"\u1E9E", "ß"},
      {"\U00010400", "\U00010428"},
      {"\uAB70", "\u13A0"},
      // "İ" folds to "i" with a dot above only in full folding, which
      // changes the length; simple folding leaves it, as NTFS does.
      {"İ", "İ"},
      {"ok\xff" "Ä\xc3", "ok\xff" "ä\xc3"},  // bytes that are no character stay as they are
      {"\xc0\x80" "A", "\xc0\x80" "a"},     // an overlong form is not decoded into another byte
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(lowerPath(in), out) << in;
  EXPECT_EQ(lowerRune(U'Z'), U'z');
  EXPECT_EQ(lowerRune(U'z'), U'z');
  EXPECT_EQ(lowerRune(0x3A2), char32_t{0x3A2});  // no capital final sigma exists
  EXPECT_EQ(lowerRune(0x10FFFF), char32_t{0x10FFFF});
}

}  // namespace
}  // namespace twk
