#pragma once
// The text of our code is UTF-8; Windows speaks UTF-16. These two convert at
// the boundary, so no text ever passes through the ANSI code page, which
// would turn "ä" into two wrong characters and "日本" into question marks.
#include <string>
#include <string_view>

namespace twk::platform::win {

// UTF-8 to UTF-16. Bytes that are no UTF-8 become U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view wide);

}  // namespace twk::platform::win
