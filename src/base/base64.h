#pragma once
#include <string>
#include <string_view>

namespace twk {

// Standard Base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace twk
