// Reading and writing BepInEx configuration files.
#include "configs/bep_cfg.h"

#include <re2/re2.h>

namespace twk {

namespace {

constexpr std::string_view blanks = " \t\n\v\f\r";

std::string_view trim(std::string_view s) {
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

std::string_view trimRight(std::string_view s) {
  size_t e = s.find_last_not_of(blanks);
  return e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1);
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool isSection(std::string_view t) { return t.size() >= 2 && t.front() == '[' && t.back() == ']'; }

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string_view::npos; from = at + 1) {
    lines.push_back(text.substr(from, at - from));
  }
  lines.push_back(text.substr(from));
  return lines;
}

// What the comments above a setting said, gathered until the setting line.
struct Pending {
  std::string desc;
  std::string type;
  std::string def;
  std::vector<std::string> choices;
  bool multi = false;
  std::string min;
  std::string max;
};

// One "#" comment: the first of BepInEx's fixed wordings that fits fills
// its field; any other comment is the plugin author's and is ignored.
void takeComment(std::string_view c, Pending& p) {
  static const RE2 rangeRe(R"(^From (\S+) to (\S+)$)");
  auto rest = [&](std::string_view prefix) { return trim(c.substr(prefix.size())); };
  if (startsWith(c, "Setting type:")) {
    p.type = rest("Setting type:");
  } else if (startsWith(c, "Default value:")) {
    p.def = rest("Default value:");
  } else if (startsWith(c, "Acceptable values:")) {
    std::string_view list = rest("Acceptable values:");
    size_t from = 0;
    while (true) {
      size_t at = list.find(',', from);
      std::string_view item = trim(list.substr(from, at == std::string_view::npos ? at : at - from));
      if (!item.empty()) p.choices.emplace_back(item);
      if (at == std::string_view::npos) break;
      from = at + 1;
    }
  } else if (startsWith(c, "Acceptable value range:")) {
    std::string_view range = rest("Acceptable value range:");
    std::string lo, hi;
    if (RE2::FullMatch(range, rangeRe, &lo, &hi)) {
      p.min = lo;
      p.max = hi;
    }
  } else if (startsWith(c, "Multiple values can be set")) {
    p.multi = true;
  }
}

}  // namespace

void to_json(nlohmann::json& j, const CfgEntry& e) {
  j = nlohmann::json{{"section", e.section}, {"key", e.key}, {"value", e.value}};
  if (!e.desc.empty()) j["desc"] = e.desc;
  if (!e.type.empty()) j["type"] = e.type;
  if (!e.def.empty()) j["default"] = e.def;
  if (!e.choices.empty()) j["choices"] = e.choices;
  if (e.multi) j["multi"] = true;
  if (!e.min.empty()) j["min"] = e.min;
  if (!e.max.empty()) j["max"] = e.max;
}

std::string cfgIdentity(std::string_view section, std::string_view key) {
  std::string id(section);
  id += '\0';
  id += key;
  return id;
}

std::vector<CfgEntry> parseBepCfg(std::string_view text) {
  std::string lf;
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }

  std::vector<CfgEntry> out;
  std::string section;
  bool inSection = false;
  Pending p;
  for (std::string_view line : splitLines(lf)) {
    std::string_view t = trim(line);
    if (t.empty()) {
      p = {};
    } else if (isSection(t)) {
      section = t.substr(1, t.size() - 2);
      inSection = true;
      p = {};
    } else if (startsWith(t, "##")) {
      if (!p.desc.empty()) p.desc += '\n';
      p.desc += trim(t.substr(2));
    } else if (startsWith(t, "#")) {
      takeComment(trim(t.substr(1)), p);
    } else if (size_t eq = line.find('='); eq != std::string_view::npos && inSection) {
      out.push_back(CfgEntry{section, std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1))),
                             std::move(p.desc), std::move(p.type), std::move(p.def), std::move(p.choices), p.multi,
                             std::move(p.min), std::move(p.max)});
      p = {};
    }
  }
  return out;
}

std::string setBepCfg(std::string_view text, const std::map<std::string, std::string>& vals,
                      std::vector<std::string>* unwritten) {
  std::string out;
  out.reserve(text.size());
  std::string section;
  bool first = true;
  for (std::string_view line : splitLines(text)) {
    if (!first) out += '\n';
    first = false;
    std::string_view t = trim(line);
    if (t.empty() || startsWith(t, "#")) {
      out += line;
      continue;
    }
    if (isSection(t)) {
      section = t.substr(1, t.size() - 2);
      out += line;
      continue;
    }
    size_t eq = line.find('=');
    auto it = eq == std::string_view::npos ? vals.end() : vals.find(cfgIdentity(section, trim(line.substr(0, eq))));
    if (it == vals.end()) {
      out += line;
      continue;
    }
    std::string written(trimRight(line.substr(0, eq)));
    written += " = ";
    written += it->second;
    // A key that begins with "[" and a value that ends with "]" would make
    // the line a section header, and every setting below it would move into
    // that section. The format has no way to write such a value; the line
    // keeps its old one.
    if (isSection(trim(written))) {
      if (unwritten) unwritten->push_back(it->first);
      out += line;
      continue;
    }
    out += written;
    if (line.ends_with('\r')) out += '\r';
  }
  return out;
}

}  // namespace twk
