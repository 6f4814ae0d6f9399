#pragma once
// One config file of a profile as the member sees and edits it: read into
// settings or text, written with the member's values, and put back to the
// server's version. These take no lock; the callers that change files hold
// modsMu and keep the profile state.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "configs/cfg_sync.h"

namespace twk {

// The largest whole text a member may save: 1 MiB.
inline constexpr size_t cfgTextMax = 1u << 20;

// The profile copy of a catalogue entry, for the page: name, free, changed
// (its hash differs from the server's), and either "entries" (a ".cfg" file
// with at least one setting) or "text" (anything else, whole). "?" for a
// bad game id; the catalogue's and the missing copy's failures by name.
Result<nlohmann::json> readCfgFile(const std::string& id, const std::string& name, const std::vector<cfgItem>& cfgs);

// Writes the member's change into the profile copy of cfg: the whole text
// when one is given (at most cfgTextMax bytes, written byte for byte),
// otherwise the values (identity -> value) into the file as it stands.
// Locked configs, line breaks in an identity or value, and a value that
// would turn its setting line into a section header are refused and leave
// the file as it was. The caller holds modsMu.
Result<void> writeCfgEdit(const std::string& id, const cfgItem& cfg, const std::map<std::string, std::string>& vals,
                          const std::optional<std::string>& text);

// Downloads the server's version of cfg, puts it in place of the profile
// copy (making its folder) and, for a free config, keeps it as the base
// copy. The caller holds modsMu and records cfg.sha in the profile state.
Result<void> restoreCfg(const std::string& id, const cfgItem& cfg);

}  // namespace twk
