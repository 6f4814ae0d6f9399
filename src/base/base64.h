#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace twk {

// Standard Base64 with padding.
std::string base64(std::string_view bytes);

// The bytes of standard Base64 text with its padding; nothing for text with
// other characters, a wrong length or bits set beyond the last byte.
std::optional<std::string> unbase64(std::string_view text);

}  // namespace twk
