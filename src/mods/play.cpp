/*
 * Picks the way a plain game is started, acts through the callbacks of a StartKit and reports the
 * outcome as a small JSON object. startPlain tries its cases in a fixed order and the first that
 * applies ends the call, with errors of the opener or of Steam handed back in the Result. connect7
 * stands apart: it writes the server's address into the connection mod's folder and returns
 * silently when a condition is not met.
 */
#include "mods/play.h"

#include "base/files.h"
#include "core/desktop.h"
#include "core/i18n.h"
#include "mods/installed.h"
#include "mods/seven_days.h"

namespace twk {

namespace {

Error notOpened(const std::string& url) {
  return Error{L("Konnte nicht geöffnet werden: ", "Could not be opened: ") + url};
}

nlohmann::json copied(const StartKit& kit, const std::string& started, const std::string& address) {
  // A failed copy does not fail the start: the answer carries the address either way.
  if (!address.empty()) (void)kit.copy(address);
  return {{"started", started}, {"address", address}};
}

}  // namespace

Result<nlohmann::json> startPlain(const LGame& game, const StartKit& kit) {
  const auto& known = knownGames();
  // A noEac game that knownGames does not list falls through to the link and copy cases below.
  if (auto it = known.find(game.steam); game.noEac && !game.steam.empty() && it != known.end()) {
    auto dir = gameDir(game.steam);
    if (!dir) return nlohmann::json{{"noGame", true}};
    if (auto r = ensureSteam(kit.steam); !r) return tl::unexpected(r.error());
    if (auto r = startSteamGame(*dir, it->second.exe, game.steam, {"-noeac"}); !r) return tl::unexpected(r.error());
    if (!game.modded && !game.address.empty()) return copied(kit, "noeac", game.address);
    return nlohmann::json{{"started", "modded"}};
  }
  if (game.modded && !game.steam.empty()) {
    // Only a Steam id makes a Steam link; anything else in the record
    // would reach the system's opener as text of the server's choosing.
    std::string url = "steam://run/" + game.steam;
    if (!steamIdOK(game.steam)) return tl::unexpected(notOpened(url));
    if (auto r = kit.open(url); !r) return tl::unexpected(r.error());
    return nlohmann::json{{"started", "modded"}};
  }
  // Reached only by a game that is not modded or has no Steam id.
  if (!game.join.empty()) {
    if (!steamLink(game.join)) return tl::unexpected(notOpened(game.join));
    if (auto r = kit.open(game.join); !r) return tl::unexpected(r.error());
    return nlohmann::json{{"started", "steam"}};
  }
  return copied(kit, "copy", game.address);
}

// Refusing every dot keeps out ".." but also a name such as "Connect1.2".
bool connectFolderOK(const std::string& folder) {
  return !folder.empty() && folder.find_first_of("/\\.:") == std::string::npos;
}

StartKit desktopKit() { return StartKit{openURL, clipboardWrite, SteamWait{}}; }

void connect7(const LGame& game) {
  if (!game.connect || game.connectFolder.empty() || game.address.empty() || game.steam.empty()) return;
  if (!connectFolderOK(game.connectFolder)) return;

  fs::path folder;
  // A 7 Days to Die server's connection mod is one of its profile mods.
  if (game.steam == "251570" && !game.mods.empty()) {
    // The id becomes part of a path, and profile7Dir does not check it.
    if (!profileIdOK(game.id)) return;
    folder = profile7Dir(game.id) / "Mods" / pathFromUtf8(game.connectFolder);
  } else {
    auto dir = gameDir(game.steam);
    if (!dir) return;
    folder = *dir / "Mods" / pathFromUtf8(game.connectFolder);
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  (void)writeFileMode(folder / "verbinden.txt", game.address, fs::perms(0644));
}

}  // namespace twk
