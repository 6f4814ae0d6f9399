#include "kinds/play.h"

#include "kinds/sync.h"
#include "mods/seven_days.h"
#include "profiles/valheim_launch.h"
#include "server/api.h"

namespace twk {

namespace {

// Asks the community server to open the game server's door for this PC's
// IPv4 address, which is why the call must go out over IPv4.
Result<void> openDoor(const LGame& game) {
  auto r = apiWith(httpCli4(), "POST", "/api/launcher/door", nlohmann::json{{"game", game.id}}, Decode::none);
  if (!r) return tl::unexpected(pageError(r.error()));
  return {};
}

}  // namespace

Result<nlohmann::json> install(const LGame& game, const ModEvents& events) {
  Result<void> r = gameKind(game) == GameKind::sevenDays ? sync7(game, events) : syncMods(game, events);
  if (!r) {
    if (r.error().kind == ErrorKind::noGameDir) return nlohmann::json{{"noGame", true}};
    return tl::unexpected(r.error());
  }
  return nlohmann::json{{"installed", game.mods.size()}};
}

Result<nlohmann::json> play(const LGame& game, const ModEvents& events, const StartKit& kit) {
  if (game.door) {
    if (auto r = openDoor(game); !r) return tl::unexpected(r.error());
  }
  switch (gameKind(game)) {
    case GameKind::thunderstore:
      return playTS(game, events);
    case GameKind::sevenDays:
      return play7(game, events, kit.steam);
    case GameKind::plain:
      break;
  }
  if (auto r = syncMods(game, events); !r) {
    if (r.error().kind == ErrorKind::noGameDir) return nlohmann::json{{"noGame", true}};
    return tl::unexpected(r.error());
  }
  connect7(game);
  return startPlain(game, kit);
}

}  // namespace twk
