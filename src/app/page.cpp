/*
 * Assembles the page's HTML from embedded data at run time. page fills the template with version,
 * build stamp, language and inline fonts, and withBridge can then add a script to the finished
 * text.
 */
#include "app/page.h"

#include <array>
#include <utility>

#include "base/base64.h"
#include "build_config.h"
#include "core/i18n.h"
#include "core/version.h"

namespace twk {

namespace embedded {
extern const std::string_view pageHtml, changesJson, nunito400, nunito700, nunito800, fredoka600;
}

std::string_view changesJSON() { return embedded::changesJson; }

std::string fontCSS() {
  struct Font {
    const char* family;
    int weight;
    std::string_view bytes;
  };
  const std::array<Font, 4> fonts{{{"Nunito", 400, embedded::nunito400},
                                   {"Nunito", 700, embedded::nunito700},
                                   {"Nunito", 800, embedded::nunito800},
                                   {"Fredoka", 600, embedded::fredoka600}}};
  std::string css;
  for (const auto& f : fonts) {
    // The font bytes sit in the rule as a base64 data URL, so the page loads no separate font
    // file.
    css += std::string("@font-face{font-family:") + f.family + ";font-weight:" + std::to_string(f.weight) +
           ";font-display:block;src:url(data:font/woff2;base64," + base64(f.bytes) + ") format('woff2')}\n";
  }
  return css;
}

std::string fillPlaceholders(std::string_view tpl, std::string_view lang, std::string_view fonts) {
  const std::array<std::pair<std::string_view, std::string_view>, 4> subs{{
      {"{{VERSION}}", appVersion()},
      {"{{BUILD}}", TWK_BUILD_STAMP},
      {"{{LANG}}", lang},
      {"/*{{FONTS}}*/", fonts},
  }};
  std::string out;
  out.reserve(tpl.size() + fonts.size());
  size_t i = 0;
  while (i < tpl.size()) {
    bool replaced = false;
    // Each key starts with one of these two characters; a key with another first character would
    // never be tried unless it is added here.
    if (tpl[i] == '{' || tpl[i] == '/') {
      for (const auto& [key, value] : subs) {
        // Near the end substr returns a shorter piece, which simply fails to match. With lang
        // "de", {{LANG}} appends two characters and moves i on by eight.
        if (tpl.substr(i, key.size()) == key) {
          out += value;
          i += key.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += tpl[i++];
  }
  return out;
}

std::string page() { return fillPlaceholders(embedded::pageHtml, lang(), fontCSS()); }

std::string withBridge(std::string html, std::string_view script) {
  auto at = html.find("<head>");
  // 6 is the length of "<head>", so the script runs before any script further down the page.
  if (at != std::string::npos) html.insert(at + 6, script);
  return html;
}

}  // namespace twk
