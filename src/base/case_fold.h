#pragma once
// The case rule by which paths are compared as Windows file systems compare
// them: Unicode's simple case folding, which maps every case form of a
// letter to one character (nearly always its lower-case form). NTFS reads
// "Ｍｏｄｓ" and "ｍｏｄｓ" (fullwidth letters) or "Σ", "σ" and "ς" as one
// name, and so do these keys. NTFS compares by an upper-case table of its
// own; where the two differ (the Kelvin sign folds to "k", which NTFS keeps
// apart from "K"), the fold takes more names for one.
#include <string>
#include <string_view>

namespace twk {

// The character c folds to by Unicode's simple case folding (the mappings
// of status C and S in CaseFolding.txt); any character that has no such
// mapping as it is. Any thread.
char32_t lowerRune(char32_t c);

// The text with every character through lowerRune, for paths compared
// without regard to case; the key for bookkeeping only, never a name to
// write. Bytes that are not valid UTF-8 stay as they are. Any thread.
std::string lowerPath(std::string_view s);

}  // namespace twk
