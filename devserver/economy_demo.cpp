// The demo's starting economy. It is chosen so that every state the
// launcher's page can show appears somewhere:
// - Maren Tide (owner, 1001) is linked as "Maren" on vh-main, has a plain
//   name on 7d-horde, orders in all four states, and bought the mead half
//   an hour ago (so it shows a waiting time); her bases have claim blocks,
//   a share and an ally.
// - Ostwind (moderator, 1002) carries an old, unproven name on vh-main, so
//   the name box asks him for a code while he can still buy.
// - Kiesel (player, 1003) has no names yet: the place to try the code flow.
//   On vh-main, "Kiesel", "Ostwind" and "Fjordling" are online, "Skald" is
//   online twice, "Torvald" and "Brisa" are known but offline.
// - Grummel (1004) is locked and shows up as such in the coins list.
// - One change of a live item and one new item wait for the team's release.
// Balances equal the sum of their bookings.
#include "clock_text.h"
#include "economy.h"

namespace twk::dev {

void Economy::seedDemo() {
  const int64_t now = nowSec(), hour = 3600, day = 86400;
  std::lock_guard lock(mu_);

  games_ = {
      {"vh-main", "Valheim", true, true, {"Kiesel", "Ostwind", "Fjordling", "Skald", "Skald"}},
      {"7d-horde", "7 Days to Die", false, false, {}},
      {"conan-isle", "Conan Exiles", false, false, {}},
  };

  items_ = {
      {"vh-feast", "vh-main", "Feast basket",
       "Ten **fish wraps** and ten **honey glazed chickens** – enough for a long trip.\n"
       "The team puts it into your inventory.",
       150, 24, -1},
      {"vh-wolf", "vh-main", "Tamed wolf",
       "A tamed wolf that follows you. Tell the team its name in the order chat.", 900, 0, 3},
      {"vh-ship", "vh-main", "Longship, ready built", "A finished longship in the harbour of your choice.", 2500,
       0, 0},
      {"vh-mead", "vh-main", "Mead supply", "Five meads of every kind you know.", 80, 2, -1},
      {"7d-ammo", "7d-horde", "Ammunition crate", "500 rounds of 9 mm and 300 of 7.62 mm.", 200, 12, -1},
      {"7d-bike", "7d-horde", "Minibike", "A minibike with a full tank, parked at your base.", 1500, 168, 5},
      {"7d-seeds", "7d-horde", "Seed bundle", "Ten seeds each of corn, potato and blueberry.", 60, 0, -1},
  };

  proposals_ = {
      {{"vh-feast", "vh-main", "Feast basket",
        "Ten **fish wraps**, ten **honey glazed chickens** and five **meat platters**.\n"
        "The team puts it into your inventory.",
        120, 24, -1},
       "Brisa",
       now - 3 * hour},
      {{"7d-drone", "7d-horde", "Drone with storage", "A drone with the storage mod that follows you.", 2200, 168,
        2},
       "Ostwind",
       now - day},
  };

  world_ = {
      {"Maren", "76561198000000101"},     {"Kiesel", "76561198000000102"}, {"Ostwind", "76561198000000103"},
      {"Fjordling", "76561198000000104"}, {"Torvald", "76561198000000105"}, {"Skald", "76561198000000106"},
      {"Skald", "76561198000000107"},     {"Brisa", "76561198000000108"},
  };
  bases_ = {
      {"76561198000000101", {{120, -340}, {162, -318}}, {"76561198000000104"}, {"Torvald"}},
      {"76561198000000101", {{-850, 1210}}, {}, {}},
      {"76561198000000102", {{15, 40}}, {}, {"Brisa"}},
      {"76561198000000104", {{400, 420}}, {"76561198000000101"}, {}},
  };

  Wallet& owner = wallets_["1001"];
  owner.log = {
      {"Shop: Mead supply", now - hour / 2, "", -80},
      {"Won the picture contest", now - 2 * day, "Ostwind", 500},
      {"Shop: Seed bundle", now - 3 * day, "", -60},
      {"Refund: Tamed wolf", now - 5 * day, "Ostwind", 900},
      {"Shop: Tamed wolf", now - 6 * day, "", -900},
      {"Weekly activity", now - 8 * day, "Wickling", 300},
      {"Shop: Ammunition crate", now - 9 * day, "", -200},
      {"Activity since the start", now - 30 * day, "Wickling", 2040},
  };
  owner.orders = {
      {"vh-main", "vh-mead", "Mead supply", "Maren", "", "open", now - hour / 2, 80},
      {"7d-horde", "7d-seeds", "Seed bundle", "MarenT", "Delivered by Ostwind", "done", now - 3 * day, 60},
      {"vh-main", "vh-wolf", "Tamed wolf", "Maren", "The wolf ran off – coins back", "refunded", now - 6 * day, 900},
      {"7d-horde", "7d-ammo", "Ammunition crate", "MarenT", "MarenT was not online for 7 days", "notfound",
       now - 9 * day, 200},
  };
  owner.names["vh-main"] = {"Maren", true, "", "", 0, 0};
  owner.names["7d-horde"] = {"MarenT", false, "", "", 0, 0};
  owner.lastOrder["vh-main/vh-mead"] = now - hour / 2;
  owner.lastOrder["7d-horde/7d-seeds"] = now - 3 * day;
  owner.lastOrder["7d-horde/7d-ammo"] = now - 9 * day;

  Wallet& moderator = wallets_["1002"];
  moderator.log = {{"Weekly activity", now - day, "Wickling", 300}};
  moderator.names["vh-main"] = {"Ostwind", false, "", "", 0, 0};

  Wallet& player = wallets_["1003"];
  player.log = {
      {"Weekly activity", now - day, "Wickling", 200},
      {"Won the building contest", now - 10 * day, "Maren Tide", 1000},
  };

  Wallet& locked = wallets_["1004"];
  locked.log = {{"Weekly activity", now - 20 * day, "Wickling", 40}};

  for (auto& [id, w] : wallets_) {
    w.balance = 0;
    for (const auto& b : w.log) w.balance += b.amount;
  }
}

}  // namespace twk::dev
