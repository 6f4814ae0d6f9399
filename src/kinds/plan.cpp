#include "kinds/plan.h"

#include "mods/installed.h"
#include "mods/seven_days.h"
#include "profiles/profile_state.h"

namespace twk {

ModsPlan plan(const LGame& game) {
  switch (gameKind(game)) {
    case GameKind::thunderstore:
      return tsPlan(game);
    case GameKind::sevenDays:
      return plan7(game);
    case GameKind::plain:
      break;
  }
  return planPlain(game);
}

}  // namespace twk
