#pragma once
// goModsPlan for every kind of game.
#include "games/game.h"
#include "games/sync_shared.h"

namespace twk {

// What the launcher would do for this game; never fails. Valheim and 7 Days
// to Die games go to their profiles' plans, every other game to the plain
// plan.
ModsPlan plan(const LGame& game);

}  // namespace twk
