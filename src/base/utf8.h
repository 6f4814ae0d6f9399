#pragma once
// UTF-8 in one place: the check before text goes where only UTF-8 may go
// (JSON records, the page), and decoding and encoding one character. The
// case rule by which paths are compared is in case_fold.h.
#include <cstddef>
#include <string>
#include <string_view>

namespace twk {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF). Any thread.
bool validUtf8(std::string_view s);

// Decodes the character that starts at s[at] into c and answers how many
// bytes it takes; 0 (c untouched) when the bytes there are not one
// well-formed character, or at is past the end.
size_t decodeUtf8(std::string_view s, size_t at, char32_t& c);

// Appends the UTF-8 form of c, which must be at most U+10FFFF.
void putUtf8(std::string& out, char32_t c);

// The text with every character through f; bytes that are not UTF-8 stay
// as they are.
std::string mapRunes(std::string_view s, char32_t (*f)(char32_t));

#ifdef _WIN32
// The system's wide text is UTF-16; our text is UTF-8. These two convert at
// that boundary, and nothing passes through the ANSI code page (which turns
// "ä" into two wrong characters and "日本" into question marks). Bytes that
// are not UTF-8, and lone surrogates, become U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);
#endif

}  // namespace twk
