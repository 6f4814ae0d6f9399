#include <set>

#include "base/files.h"
#include "mods/download.h"
#include "mods/installed.h"
#include "mods/mod_pass.h"

namespace twk {

ModsPlan planPlain(const LGame& game) {
  installed rec = loadInstalled(game.steam);
  ModsPlan p;
  p.needed = !game.mods.empty();
  // Without a Steam id there is no folder to look for; the plan then rests
  // on the counts alone. A game without mods never asks for its folder.
  if (!game.steam.empty()) {
    if (auto dir = gameDir(game.steam)) {
      p.gameDir = utf8OfPath(*dir);
    } else {
      p.noGame = p.needed;
    }
  }

  const bool sameServer = rec.server == game.id;
  std::set<std::string> have;
  if (sameServer) {
    // A mod counts as installed only while all its files are there; one cut
    // short by a killed run is removed and loaded again.
    for (const auto& m : rec.mods) {
      if (modWhole(m)) have.insert(m.key);
    }
  } else if (!rec.mods.empty()) {
    p.other = rec.server;
  }

  std::set<std::string> wanted;
  for (const auto& m : game.mods) {
    wanted.insert(m.key);
    if (!have.count(m.key)) {
      ++p.load;
      p.bytes += m.size;
    }
  }
  for (const auto& m : rec.mods) {
    if (!sameServer || !wanted.count(m.key) || !have.count(m.key)) ++p.remove;
  }
  p.ready = p.load == 0 && p.remove == 0 && !p.noGame;
  return p;
}

}  // namespace twk
