#pragma once
// SHA-256 written as 64 lower-case hexadecimal digits, the form in which the
// community server names files.
#include <string>
#include <string_view>

namespace twk {

// The digest of the bytes. Any thread.
std::string sha256Hex(std::string_view bytes);

}  // namespace twk
