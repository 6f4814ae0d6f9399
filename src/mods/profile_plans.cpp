// Stand-ins for the plans of the two profile kinds of games. The Valheim
// profile subsystem replaces tsPlan and the 7 Days to Die subsystem replaces
// plan7; until they land, such a game reports that it needs its mods and is
// never ready, so that "Play" always goes through the synchronisation.
#include "mods/installed.h"

namespace twk {

ModsPlan tsPlan(const LGame& game) {
  ModsPlan p;
  p.needed = !game.ts.empty();
  return p;
}

ModsPlan plan7(const LGame& game) {
  ModsPlan p;
  p.needed = !game.mods.empty();
  return p;
}

}  // namespace twk
