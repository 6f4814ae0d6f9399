#pragma once
// Checking text for UTF-8 before it goes where only UTF-8 may go (JSON
// records, the page).
#include <string_view>

namespace twk {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF). Any thread.
bool validUtf8(std::string_view s);

}  // namespace twk
