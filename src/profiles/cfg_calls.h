#pragma once
// The page's config calls on a Valheim profile: the list with each file's
// state, reading one file, saving the member's values and putting the
// server's version back.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "configs/cfg_sync.h"
#include "games/game.h"

namespace twk {

// goCfgList: every config of the record with a valid name, with the state
// of its profile copy. Never fails; takes no lock.
std::vector<CfgRow> cfgList(const LGame& game);

// goCfgRead: the profile copy as settings ("entries") or whole ("text").
// Takes no lock: a synchronisation replaces files by renaming, so the old
// or the new version is read whole.
Result<nlohmann::json> cfgRead(const std::string& name, const LGame& game);

// goCfgSave: under modsMu, writes the whole text when given, else the
// values into the profile copy. The profile state and the base copy stay,
// so the file counts as the member's from now on.
Result<void> cfgSave(const std::string& name, const std::map<std::string, std::string>& vals,
                     const std::optional<std::string>& text, const LGame& game);

// goCfgReset: under modsMu, the server's version in place of the profile
// copy (and as the base copy of a free config), recorded in the profile
// state as applied.
Result<void> cfgReset(const std::string& name, const LGame& game);

}  // namespace twk
