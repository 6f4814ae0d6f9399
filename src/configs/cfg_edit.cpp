// Reading, saving and resetting one config file of a profile.
#include "configs/cfg_edit.h"

#include "base/files.h"
#include "base/sha256.h"
#include "configs/bep_cfg.h"
#include "core/i18n.h"
#include "core/paths.h"

namespace twk {

namespace {

constexpr std::filesystem::perms cfgDirMode = std::filesystem::perms(0755);

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

Result<nlohmann::json> readCfgFile(const std::string& id, const std::string& name, const std::vector<cfgItem>& cfgs) {
  if (!profileIdOK(id)) return fail("?");
  auto cfg = findCfg(name, cfgs);
  if (!cfg) return tl::unexpected(cfg.error());

  // A folder in the file's place opens but is no config.
  const fs::path path = cfgPath(id, name);
  std::error_code ec;
  Result<std::string> bytes = fail("");
  if (!fs::is_directory(path, ec)) bytes = readFile(path);
  if (!bytes) {
    return fail(L("Die Config ist noch nicht im Profil – einmal „Installieren“ oder „Spielen“",
                  "The config is not in the profile yet – “Install” or “Play” once"));
  }

  nlohmann::json answer{{"name", name}, {"free", cfg->free}, {"changed", sha256Hex(*bytes) != cfg->sha}};
  std::vector<CfgEntry> entries;
  if (isBepCfgName(name)) entries = parseBepCfg(*bytes);
  if (!entries.empty()) {
    answer["entries"] = entries;
  } else {
    answer["text"] = std::move(*bytes);
  }
  return answer;
}

Result<void> writeCfgEdit(const std::string& id, const cfgItem& cfg, const std::map<std::string, std::string>& vals,
                          const std::optional<std::string>& text) {
  if (!profileIdOK(id) || !cfgNameOK(cfg.name)) return fail("?");
  if (!cfg.free) {
    return fail(L("Diese Config ist vom Server gesperrt – das Modpack legt sie fest",
                  "This config is locked by the server – the mod pack sets it"));
  }
  const fs::path path = cfgPath(id, cfg.name);
  std::string content;
  if (text) {
    if (text->size() > cfgTextMax) return fail(L("Zu groß", "Too big"));
    content = *text;
  } else {
    auto file = readFile(path);
    if (!file) return tl::unexpected(file.error());
    for (const auto& [identity, value] : vals) {
      if (hasLineBreak(identity) || hasLineBreak(value)) {
        return fail(L("Ein Wert darf keinen Zeilenumbruch haben", "A value must not contain a line break"));
      }
    }
    // The writer keeps a line whose new value would make it a section
    // header; saying "saved" then would be wrong.
    std::vector<std::string> unwritten;
    content = setBepCfg(*file, vals, &unwritten);
    if (!unwritten.empty()) {
      return fail(L("Dieser Wert würde die Zeile zur Abschnittsüberschrift machen – nicht gespeichert",
                    "This value would turn the line into a section heading – not saved"));
    }
  }
  return writeFileAtomic(path, content);
}

Result<void> restoreCfg(const std::string& id, const cfgItem& cfg) {
  if (!profileIdOK(id) || !cfgNameOK(cfg.name)) return fail("?");
  auto fresh = fetchCfg(id, cfg);
  if (!fresh) return tl::unexpected(fresh.error());
  const fs::path path = cfgPath(id, cfg.name);
  if (auto made = makeDirs(path.parent_path(), cfgDirMode); !made) return made;
  if (auto written = writeFileAtomic(path, *fresh); !written) return written;
  keepCfgBase(id, cfg.name, *fresh, cfg);
  return {};
}

}  // namespace twk
