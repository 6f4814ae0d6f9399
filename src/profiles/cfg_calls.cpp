// The config calls of the page on a Valheim profile.
#include "profiles/cfg_calls.h"

#include <mutex>

#include "configs/cfg_edit.h"
#include "core/paths.h"
#include "games/sync_shared.h"
#include "profiles/profile_state.h"

namespace twk {

namespace {

// The catalogue entry of name in a game whose id may name a profile.
Result<cfgItem> entryOf(const std::string& name, const LGame& game) {
  if (!profileIdOK(game.id)) return fail("?");
  return findCfg(name, cfgItems(game.cfgs));
}

}  // namespace

std::vector<CfgRow> cfgList(const LGame& game) { return cfgList(game.id, cfgItems(game.cfgs)); }

Result<nlohmann::json> cfgRead(const std::string& name, const LGame& game) {
  return readCfgFile(game.id, name, cfgItems(game.cfgs));
}

Result<void> cfgSave(const std::string& name, const std::map<std::string, std::string>& vals,
                     const std::optional<std::string>& text, const LGame& game) {
  auto cfg = entryOf(name, game);
  if (!cfg) return tl::unexpected(cfg.error());
  // A save during a synchronisation waits for it, so the member's values
  // land in the file the synchronisation left.
  std::lock_guard lock(modsMu);
  return writeCfgEdit(game.id, *cfg, vals, text);
}

Result<void> cfgReset(const std::string& name, const LGame& game) {
  auto cfg = entryOf(name, game);
  if (!cfg) return tl::unexpected(cfg.error());
  std::lock_guard lock(modsMu);
  if (auto put = restoreCfg(game.id, *cfg); !put) return put;
  // The file now is the server's version as applied; a failed save only
  // leaves the next synchronisation to record it.
  profState st = loadProf(game.id);
  st.cfgs[cfg->name] = cfg->sha;
  return saveProf(game.id, st);
}

}  // namespace twk
