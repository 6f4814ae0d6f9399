#pragma once
// BepInEx's configuration files: "[Section]" lines, "Key = value" lines and
// the comments BepInEx writes above each setting, read into settings and
// written back value by value without touching anything else.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace twk {

// One setting line with what its comments say about it.
struct CfgEntry {
  std::string section;
  std::string key;
  std::string value;
  std::string desc;  // the "##" lines, joined by line feeds
  std::string type;
  std::string def;   // JSON key "default"
  std::vector<std::string> choices;
  bool multi = false;
  std::string min;
  std::string max;
};
// Empty fields and a false multi are left out.
void to_json(nlohmann::json& j, const CfgEntry& e);

// The identity of a setting: section, one NUL character, key.
std::string cfgIdentity(std::string_view section, std::string_view key);

// The settings in file order; settings before the first section are not
// read.
std::vector<CfgEntry> parseBepCfg(std::string_view text);

// The text with the values of vals (identity -> value) written into every
// matching setting line, settings before the first section under the empty
// section name. Everything else stays byte for byte; no line is added, and
// no setting line becomes a section header: a value that would make it one
// is not written, and its identity is added to unwritten when given.
std::string setBepCfg(std::string_view text, const std::map<std::string, std::string>& vals,
                      std::vector<std::string>* unwritten = nullptr);

}  // namespace twk
