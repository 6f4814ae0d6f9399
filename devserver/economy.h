#pragma once
// The demo's coin economy: every member's Quidlets with their bookings and
// orders, the servers' shops with stock and waiting times, in-game names
// (proven by a code for servers that ask for it), items waiting for the
// team's release, and the land claims of the Valheim world. Everything is
// kept in memory for the run, behind one lock; each operation answers the
// JSON the launcher's page reads, or an error code with its status.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state.h"

namespace twk::dev {

// What one operation answers: status 200 with a body, or an error.
struct Answer {
  int status = 200;
  json body = json::object();

  static Answer ok(json b) { return {200, std::move(b)}; }
  static Answer fail(int status, const std::string& code) { return {status, {{"error", code}}}; }
};

// One game server as the shop knows it.
struct ShopGame {
  std::string id;
  std::string gameName;  // "Valheim", "7 Days to Die", ...
  bool verify = false;   // in-game names must be proven by a code sent into the game
  bool claims = false;   // the land-claim plug-in runs there (bases)
  std::vector<std::string> online;  // players in the game right now, as the game spells them
};

struct ShopItem {
  std::string id, game, name, desc;
  int64_t price = 0;
  int64_t cooldown = 0;  // hours between two orders of one member; 0: none
  int64_t stock = -1;    // pieces left; -1 unlimited
};

// An item a server's manager proposed and the team has not released yet.
struct Proposal {
  ShopItem item;  // the proposed state; its id names the live item it changes
  std::string by;
  int64_t updated = 0;
};

struct Booking {
  std::string reason;
  int64_t time = 0;
  std::string by;
  int64_t amount = 0;
};

struct Order {
  std::string game, itemId, name, ingame, note, status;  // status: open, done, refunded, notfound
  int64_t time = 0, price = 0;
};

// A member's name on one server, and the code sent to prove it.
struct NameState {
  std::string ingame;
  bool linked = false;
  std::string pending, code;  // the name a code went to, and the code
  int64_t sentAt = 0;
  int tries = 0;  // wrong codes typed for the pending one
};

struct Wallet {
  int64_t balance = 0;
  std::vector<Booking> log;    // newest first
  std::vector<Order> orders;   // newest first
  std::map<std::string, NameState> names;     // by game id
  std::map<std::string, int64_t> lastOrder;  // by game id + "/" + item id
};

// A player the game world knows, and the claims of the Valheim world.
struct WorldPlayer {
  std::string name, key;
};
struct Base {
  std::string ownerKey;
  std::vector<std::pair<int, int>> keystones;  // x, z
  std::vector<std::string> allowed;  // keys of players with access
  std::vector<std::string> allies;   // names of in-game allies
};

class Economy {
 public:
  // A code is valid this long after it was sent, and another one can be
  // sent only after codeGapSec; codeTries wrong codes use it up.
  static constexpr int64_t codeTtlSec = 600;
  static constexpr int64_t codeGapSec = 60;
  static constexpr int codeTries = 5;

  // Fills in the demo's shops, wallets, names, proposals and claims.
  void seedDemo();

  // The relay calls. `m` is the signed-in member; rights are checked by the
  // caller.
  Answer wallet(const Member& m);
  Answer items(const Member& m, const std::string& game);
  Answer setName(const Member& m, const std::string& game, const std::string& name);
  Answer confirmName(const Member& m, const std::string& game, const std::string& code);
  Answer buy(const Member& m, const std::string& game, const std::string& item);
  Answer review();
  Answer release(const std::string& item, bool ok, const std::string& reason);
  Answer coins(const std::vector<Member>& members);
  Answer book(const Member& by, const std::optional<Member>& target, const json& amount, const std::string& reason);
  Answer history(const std::optional<Member>& target);
  Answer bases(const Member& m, const std::string& game);
  Answer claim(const Member& m, const std::string& game, const std::string& player, bool on);

 private:
  ShopGame gameFor(const std::string& id) const;
  json itemJson(const ShopItem& it, const Wallet& w, int64_t now) const;
  const WorldPlayer* playerByName(const std::string& name) const;
  json basesJson(const Member& m, const ShopGame& g);

  std::mutex mu_;
  std::vector<ShopGame> games_;
  std::vector<ShopItem> items_;  // live items, in shop order
  std::vector<Proposal> proposals_;
  std::map<std::string, Wallet> wallets_;  // by member id; missing means empty
  std::vector<WorldPlayer> world_;         // every player the Valheim world knows
  std::vector<Base> bases_;
};

}  // namespace twk::dev
