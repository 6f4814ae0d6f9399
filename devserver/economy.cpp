/*
 * Runs the coin shop, in-game names and base access for signed-in members, and turns each request
 * into a JSON answer or an error code. Every public operation takes the one mutex and then works
 * through private helpers that take no lock themselves, since the mutex is not recursive. A name
 * set by setName, and proven by confirmName where the server asks for it, is what buy needs before
 * it takes an order; a linked name is also what ties a member to a world player and so to their
 * bases. Looking up a wallet with [] creates an empty one, so new members need no setup.
 */
#include "economy.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "clock_text.h"

namespace twk::dev {

namespace {

// For the member's own shop orders `by` is empty and the amount negative.
json bookingJson(const Booking& b) {
  return {{"reason", b.reason}, {"time", fmtTime(b.time)}, {"by", b.by}, {"amount", b.amount}};
}

json logJson(const Wallet& w) {
  // Starting from an array keeps an empty log as [] on the page; a default json value would come
  // out as null.
  json out = json::array();
  for (const auto& b : w.log) out.push_back(bookingJson(b));
  return out;
}

json orderJson(const Order& o) {
  return {{"game", o.game},     {"item", o.itemId}, {"name", o.name},   {"time", fmtTime(o.time)},
          {"ingame", o.ingame}, {"note", o.note},   {"price", o.price}, {"status", o.status}};
}

// Leaves out id and game, which review puts beside it. Using it for both the proposed and the live
// state gives the page two objects with the same fields to compare.
json proposedJson(const ShopItem& it) {
  return {{"name", it.name}, {"desc", it.desc}, {"price", it.price}, {"cooldown", it.cooldown}, {"stock", it.stock}};
}

// Six decimal digits from the random source, as a player can type them
// from the game's chat.
std::string sixDigits() {
  // Throws when the random source fails, so no code is ever made from unset bytes. The remainder
  // can be shorter than six digits and is padded: bytes 00 0F 42 47 give 1000007, the remainder is
  // 7 and the code "000007".
  unsigned char b[4];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no random bytes");
  uint32_t n = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  std::string s = std::to_string(n % 1000000);
  return std::string(6 - s.size(), '0') + s;
}

// A code is dead as soon as one of the three conditions fails, so clearing `pending` is enough to
// cancel it. With a lifetime of 600 seconds it still works at 599 and no longer at 600.
bool codeLive(const NameState& ns, int64_t now) {
  return !ns.pending.empty() && now - ns.sentAt < Economy::codeTtlSec && ns.tries < Economy::codeTries;
}

}  // namespace

ShopGame Economy::gameFor(const std::string& id) const {
  for (const auto& g : games_)
    if (g.id == id) return g;
  // A server the shop has no data for has an empty shop with plain names.
  ShopGame g;
  // Verify and claims stay false here, so names are stored without a code and base requests are
  // refused.
  g.id = id;
  return g;
}

// Matches the exact spelling and takes the first hit, null if there is none. The pointer leads
// into world_, so use it only under the lock and while that list stays unchanged.
const WorldPlayer* Economy::playerByName(const std::string& name) const {
  for (const auto& p : world_)
    if (p.name == name) return &p;
  return nullptr;
}

json Economy::itemJson(const ShopItem& it, const Wallet& w, int64_t now) const {
  int64_t wait = 0;
  // Seconds until this member may order the item again, 0 if never ordered or without a cooldown.
  // With a cooldown of 2 hours and an order 1800 seconds ago it is 7200 - 1800 = 5400. Once the
  // time has passed the difference turns negative and is held at 0.
  if (auto last = w.lastOrder.find(it.game + "/" + it.id); last != w.lastOrder.end() && it.cooldown > 0)
    wait = std::max<int64_t>(0, last->second + it.cooldown * 3600 - now);
  return {{"id", it.id},     {"name", it.name},         {"price", it.price}, {"desc", it.desc},
          {"left", it.stock}, {"cooldown", it.cooldown}, {"wait", wait}};
}

Answer Economy::wallet(const Member& m) {
  std::lock_guard lock(mu_);
  const Wallet& w = wallets_[m.id];
  json orders = json::array(), names = json::array();
  for (const auto& o : w.orders) orders.push_back(orderJson(o));
  // Entries without a name are skipped: setName, confirmName and basesJson create them just by
  // looking a server up.
  for (const auto& [game, ns] : w.names)
    if (!ns.ingame.empty()) names.push_back({{"game", game}, {"ingame", ns.ingame}, {"linked", ns.linked}});
  return Answer::ok({{"balance", w.balance}, {"log", logJson(w)}, {"orders", orders}, {"names", names}});
}

Answer Economy::items(const Member& m, const std::string& game) {
  std::lock_guard lock(mu_);
  int64_t now = nowSec();
  ShopGame g = gameFor(game);
  const Wallet& w = wallets_[m.id];
  NameState ns;
  // Looks up with find, so that merely opening a shop adds no name entry; a member without one
  // gets the defaults of NameState.
  if (auto it = w.names.find(game); it != w.names.end()) ns = it->second;
  json list = json::array();
  for (const auto& it : items_)
    if (it.game == game) list.push_back(itemJson(it, w, now));
  return Answer::ok({{"balance", w.balance},
                     {"ingame", ns.ingame},
                     {"verify", g.verify},
                     {"linked", ns.linked},
                     {"pending", codeLive(ns, now) ? ns.pending : ""},
                     {"items", list}});
}

// Stores a name for a server. Where names must be proven, the player has to
// be in the game: the code goes to them there, and only the confirmation
// stores the name. The demo has no game to whisper into, so the code is
// printed on standard output and also handed back in `demoCode`, a field
// the community's real server never sends.
Answer Economy::setName(const Member& m, const std::string& game, const std::string& raw) {
  std::string name = trimmed(raw);
  size_t len = charCount(name);
  if (len < 2 || len > 40) return Answer::fail(400, "shop.name");

  std::lock_guard lock(mu_);
  int64_t now = nowSec();
  ShopGame g = gameFor(game);
  NameState& ns = wallets_[m.id].names[game];
  // On a verifying server an unproven name may still be replaced, and only a linked one is final.
  // Elsewhere the first stored name is final.
  if (g.verify ? ns.linked : !ns.ingame.empty()) return Answer::fail(409, "shop.name_locked");
  for (const auto& [id, w] : wallets_) {
    if (id == m.id) continue;
    auto other = w.names.find(game);
    // Upper and lower case don't tell names apart, so "maren" collides with "Maren". Unproven
    // names count as taken too, names still waiting for their code do not. An empty entry can't
    // match, as the new name has at least two characters.
    if (other != w.names.end() && lowerAscii(other->second.ingame) == lowerAscii(name))
      return Answer::fail(409, "shop.name_taken");
  }
  if (!g.verify) {
    ns.ingame = name;
    return Answer::ok({{"ingame", name}});
  }

  // Unlike the check for taken names, this one needs the exact spelling the game uses.
  auto online = std::count(g.online.begin(), g.online.end(), name);
  if (online == 0) {
    std::string who;
    for (const auto& p : g.online) who += (who.empty() ? "" : ", ") + p;
    demoNote("shop: nobody named \"" + name + "\" is online on " + game + " (online: " + who + ")");
    return Answer::fail(409, "shop.name_offline");
  }
  // Two players with the same name can't be told apart, so it would be unclear who gets the code.
  if (online > 1) return Answer::fail(409, "shop.name_twice");
  // A sentAt of 0 means no code was sent yet. Neither wrong tries nor a confirmation reset it, so
  // using up a code doesn't shorten the wait.
  if (ns.sentAt && now - ns.sentAt < codeGapSec) return Answer::fail(429, "shop.code_wait");

  // Replaces any earlier code and starts the count of tries afresh. `ingame` stays untouched until
  // the confirmation, so a member with an old unproven name can go on buying under it.
  ns.pending = name;
  ns.code = sixDigits();
  ns.sentAt = now;
  ns.tries = 0;
  demoNote("shop: code " + ns.code + " sent to " + name + " on " + game + " for member " + m.id + " (" + m.name + ")");
  return Answer::ok({{"pending", name}, {"demoCode", ns.code}});
}

Answer Economy::confirmName(const Member& m, const std::string& game, const std::string& raw) {
  std::lock_guard lock(mu_);
  int64_t now = nowSec();
  NameState& ns = wallets_[m.id].names[game];
  // Covers a code that was never sent, has run out or is used up; all three get the same answer.
  if (!codeLive(ns, now)) {
    ns.pending.clear();
    ns.code.clear();
    return Answer::fail(409, "shop.code_old");
  }
  if (trimmed(raw) != ns.code) {
    // Used-up codes disappear from the items answer, so the page asks for
    // a new one.
    if (++ns.tries >= codeTries) ns.pending.clear();
    // The fifth wrong try still answers shop.code_bad; from the sixth on, the check above answers
    // shop.code_old.
    return Answer::fail(400, "shop.code_bad");
  }
  // Someone else may have taken the name while the code was on its way.
  for (const auto& [id, w] : wallets_) {
    auto other = w.names.find(game);
    // The member's own entry is skipped, so proving the name already stored for them is no
    // collision.
    if (id != m.id && other != w.names.end() && lowerAscii(other->second.ingame) == lowerAscii(ns.pending)) {
      ns.pending.clear();
      return Answer::fail(409, "shop.name_taken");
    }
  }
  // Copy before clearing: `pending` holds the only copy of the name that was proven.
  ns.ingame = ns.pending;
  ns.linked = true;
  ns.pending.clear();
  ns.code.clear();
  return Answer::ok({{"ingame", ns.ingame}, {"linked", true}});
}

// Refusals come in the order the page greys its buttons out: no name, sold
// out, still waiting, too few coins.
Answer Economy::buy(const Member& m, const std::string& game, const std::string& itemId) {
  std::lock_guard lock(mu_);
  int64_t now = nowSec();
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const ShopItem& x) { return x.game == game && x.id == itemId; });
  if (it == items_.end()) return Answer::fail(404, "shop.gone");
  Wallet& w = wallets_[m.id];
  auto ns = w.names.find(game);
  if (ns == w.names.end() || ns->second.ingame.empty()) return Answer::fail(409, "shop.noname");
  if (it->stock == 0) return Answer::fail(409, "shop.soldout");
  // Takes the wait from the same calculation the items answer uses, so the page and the refusal
  // can't disagree.
  if (itemJson(*it, w, now)["wait"].get<int64_t>() > 0) return Answer::fail(409, "shop.cooldown");
  if (w.balance < it->price) return Answer::fail(409, "shop.coins");

  // All checks lie above this point, so a refused order changes neither coins nor stock. The lock
  // held since the start keeps two buyers from both taking the last piece.
  w.balance -= it->price;
  // Only a counted stock goes down; -1 means unlimited and must not move.
  if (it->stock > 0) --it->stock;
  // The key must be built the same way as in itemJson, or the cooldown would never be found.
  w.lastOrder[game + "/" + it->id] = now;
  // Filled by position, in the order of the fields in Order. Name and price are copied, so a later
  // release of a changed item leaves old orders as they were.
  Order o{game, it->id, it->name, ns->second.ingame, "", "open", now, it->price};
  w.orders.insert(w.orders.begin(), o);
  // Booked as a negative amount, so the balance stays equal to the sum of the log.
  w.log.insert(w.log.begin(), Booking{"Shop: " + it->name, now, "", -it->price});
  return Answer::ok({{"balance", w.balance}, {"order", orderJson(o)}});
}

Answer Economy::review() {
  std::lock_guard lock(mu_);
  json list = json::array();
  for (const auto& p : proposals_) {
    auto live = std::find_if(items_.begin(), items_.end(),
                             [&](const ShopItem& x) { return x.game == p.item.game && x.id == p.item.id; });
    // `live` is null for an item the shop doesn't have yet, which tells a new item from a change.
    list.push_back({{"id", p.item.id},
                    {"game", p.item.game},
                    {"gameName", gameFor(p.item.game).gameName},
                    {"pending", proposedJson(p.item)},
                    {"live", live == items_.end() ? json(nullptr) : proposedJson(*live)},
                    {"pendingBy", p.by},
                    {"updated", fmtTime(p.updated)}});
  }
  return Answer::ok({{"items", list}});
}

// Releasing puts the proposal into the shop as it is; refusing drops it and
// needs a reason, which goes to the server's manager (the demo prints it).
Answer Economy::release(const std::string& id, bool ok, const std::string& reason) {
  std::lock_guard lock(mu_);
  auto p = std::find_if(proposals_.begin(), proposals_.end(), [&](const Proposal& x) { return x.item.id == id; });
  // Proposals are found by item id alone, without the game.
  if (id.empty() || p == proposals_.end()) return Answer::fail(404, "shop.gone");
  if (!ok) {
    std::string why = trimmed(reason);
    if (charCount(why) < 2 || charCount(why) > 300) return Answer::fail(400, "shop.reason");
    // Must come before the erase, which leaves `p` invalid.
    demoNote("shop: refused \"" + p->item.name + "\" on " + p->item.game + ": " + why);
    proposals_.erase(p);
    return Answer::ok({{"ok", true}});
  }
  auto live = std::find_if(items_.begin(), items_.end(),
                           [&](const ShopItem& x) { return x.game == p->item.game && x.id == p->item.id; });
  // A new item goes to the end of the shop; a changed one keeps its place. Waiting times survive
  // the change, as they hang on game and item id, but are then counted with the new cooldown.
  if (live == items_.end())
    items_.push_back(p->item);
  else
    *live = p->item;
  proposals_.erase(p);
  return Answer::ok({{"ok", true}});
}

Answer Economy::coins(const std::vector<Member>& members) {
  std::lock_guard lock(mu_);
  json list = json::array();
  for (const auto& m : members)
    list.push_back({{"id", m.id}, {"name", m.name}, {"balance", wallets_[m.id].balance}, {"locked", m.locked}});
  return Answer::ok({{"players", list}});
}

// A booking needs a whole, non-zero amount of at most a million either way
// and a reason of 2 to 200 characters; it may not take a balance below zero.
Answer Economy::book(const Member& by, const std::optional<Member>& target, const json& amount,
                     const std::string& reason) {
  if (!target) return Answer::fail(404, "shop.gone");
  std::string why = trimmed(reason);
  // The type is checked first because get<double> throws on a string or null.
  if (!amount.is_number() || charCount(why) < 2 || charCount(why) > 200) return Answer::fail(400, "shop.reason");
  double v = amount.get<double>();
  // Reading as double lets 5 and 5.0 through alike, while 2.5 differs from its floor and is
  // refused. The limit also keeps the cast below exact.
  if (!std::isfinite(v) || v != std::floor(v) || v == 0 || std::fabs(v) > 1e6) return Answer::fail(400, "shop.reason");
  auto a = static_cast<int64_t>(v);

  std::lock_guard lock(mu_);
  Wallet& w = wallets_[target->id];
  // With 40 coins, a booking of -50 would leave -10 and is refused; -40 is allowed and leaves 0.
  if (w.balance + a < 0) return Answer::fail(409, "shop.coins");
  w.balance += a;
  w.log.insert(w.log.begin(), Booking{why, nowSec(), by.name, a});
  return Answer::ok({{"balance", w.balance}});
}

Answer Economy::history(const std::optional<Member>& target) {
  if (!target) return Answer::fail(404, "shop.gone");
  std::lock_guard lock(mu_);
  const Wallet& w = wallets_[target->id];
  return Answer::ok({{"balance", w.balance}, {"log", logJson(w)}});
}

// The caller must hold the lock; bases and claim both call it that way.
json Economy::basesJson(const Member& m, const ShopGame& g) {
  const NameState& ns = wallets_[m.id].names[g.id];
  // An unproven name is not handed out here, as only a linked one gives access to bases.
  json out = {{"linked", ns.linked}, {"name", ns.linked ? ns.ingame : ""},
              {"stakewell", true},   {"schutz", true},
              {"claimgroesse", 41},  {"basen", json::array()},
              {"spieler", json::array()}, {"stand", fmtTime(nowSec())}};
  // Null if the name isn't linked or the world doesn't know it. The answer then lists every player
  // but no bases.
  const WorldPlayer* me = ns.linked ? playerByName(ns.ingame) : nullptr;
  for (const auto& p : world_)
    if (!me || p.key != me->key) out["spieler"].push_back({{"name", p.name}, {"key", p.key}});
  if (!me) return out;

  // Bases hold keys while the online list holds names, so the key is first translated through
  // world_. An unknown key counts as offline.
  auto isOnline = [&](const std::string& key) {
    for (const auto& p : world_)
      if (p.key == key) return std::find(g.online.begin(), g.online.end(), p.name) != g.online.end();
    return false;
  };
  auto nameOf = [&](const std::string& key) {
    for (const auto& p : world_)
      if (p.key == key) return p.name;
    // Must be a std::string like the other return, as the lambda's return type is deduced from
    // both.
    return std::string();
  };
  for (const auto& b : bases_) {
    if (b.ownerKey != me->key) continue;
    // Zombies are cleared while nobody who may enter the base is online.
    bool quiet = !isOnline(b.ownerKey);
    json stones = json::array(), allowed = json::array(), allies = json::array();
    for (const auto& [x, z] : b.keystones) stones.push_back({{"x", x}, {"z", z}});
    for (const auto& k : b.allowed) {
      allowed.push_back({{"name", nameOf(k)}, {"key", k}});
      quiet = quiet && !isOnline(k);
    }
    for (const auto& a : b.allies) allies.push_back({{"name", a}});
    out["basen"].push_back({{"keystones", stones}, {"geschuetzt", quiet}, {"erlaubt", allowed}, {"freunde", allies}});
  }
  return out;
}

Answer Economy::bases(const Member& m, const std::string& game) {
  std::lock_guard lock(mu_);
  ShopGame g = gameFor(game);
  if (!g.claims) return Answer::fail(409, "wd.noclaim");
  return Answer::ok(basesJson(m, g));
}

// Gives or takes access to all of the member's bases at once; answers the
// bases as they are afterwards.
Answer Economy::claim(const Member& m, const std::string& game, const std::string& key, bool on) {
  std::lock_guard lock(mu_);
  ShopGame g = gameFor(game);
  if (!g.claims) return Answer::fail(409, "wd.noclaim");
  const NameState& ns = wallets_[m.id].names[game];
  const WorldPlayer* me = ns.linked ? playerByName(ns.ingame) : nullptr;
  if (!me) return Answer::fail(409, "shop.noname");
  bool known = std::any_of(world_.begin(), world_.end(), [&](const WorldPlayer& p) { return p.key == key; });
  // Only players of the world can be given access, and owners can't add or remove themselves.
  if (!known || key == me->key) return Answer::fail(404, "shop.gone");
  for (auto& b : bases_) {
    if (b.ownerKey != me->key) continue;
    auto at = std::find(b.allowed.begin(), b.allowed.end(), key);
    // Adding only what is missing and removing only what is there makes a repeated request
    // harmless and keeps each key from being added twice.
    if (on && at == b.allowed.end()) b.allowed.push_back(key);
    if (!on && at != b.allowed.end()) b.allowed.erase(at);
  }
  // Built under the same lock, so the answer shows exactly this change with no other in between.
  return Answer::ok(basesJson(m, g));
}

}  // namespace twk::dev
