#pragma once
// Version texts of the launcher: up to three dot-separated whole numbers.
#include <array>
#include <cstdint>
#include <string_view>

namespace twk {

// The three numbers of a version text. Digits build the current number, a
// dot stores it (only the first three are kept, later dots start nothing),
// and every other character is skipped without ending the number: "1.2"
// reads as 1.2.0, "v2" as 2.0.0 and "1.2.3-rc4" as 1.2.34. Numbers too large
// for 64 bits saturate instead of wrapping.
std::array<uint64_t, 3> versionParts(std::string_view v);

// True when version a is below version b; equal versions are not below
// each other. Any thread.
bool verLess(std::string_view a, std::string_view b);

}  // namespace twk
