#pragma once
// The embedded page and its assembly at start-up.
#include <string>
#include <string_view>

namespace twk {

// The changelog as embedded, answered to the page as it is.
std::string_view changesJSON();

// The @font-face rules for the four embedded fonts, one a line.
std::string fontCSS();

// Replaces, in one pass and at every occurrence, {{VERSION}}, {{BUILD}},
// {{LANG}} and /*{{FONTS}}*/; replaced text is not searched again.
std::string fillPlaceholders(std::string_view tpl, std::string_view lang, std::string_view fonts);

// The page text in the current language with the fonts in place.
std::string page();

// The page with script inserted right behind its first "<head>"; a page
// without one is given back unchanged.
std::string withBridge(std::string html, std::string_view script);

}  // namespace twk
