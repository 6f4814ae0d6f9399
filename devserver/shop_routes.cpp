// The launcher's relay calls for the shop, the coins, the team rights and
// the bases. GET calls take their arguments from the query, POST calls from
// a JSON body. The coin economy itself lives in economy.cpp; this file
// checks who asks and hands the arguments on.
#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "economy.h"
#include "routes.h"

namespace twk::dev {

namespace {

// Every right of the team, in the order the rights tab shows them.
const std::vector<std::string> allRights{"news.write", "shop.review", "coins.book"};

void send(httplib::Response& res, const Answer& a) { sendJson(res, a.body, a.status); }

// One text argument of a JSON body; anything else counts as empty.
std::string text(const json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

// A member id given as a text or as a whole number.
std::string idText(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end()) return "";
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return it->is_string() ? it->get<std::string>() : "";
}

// The POST body as an object (an empty one when it is not JSON), so that
// missing arguments meet the same checks as empty ones.
json args(const httplib::Request& req) {
  json body = bodyJson(req);
  return body.is_object() ? body : json::object();
}

// Game ids follow the community's id rule; anything else names no server.
bool gameId(const std::string& id) {
  static const std::regex idRe("^[a-z0-9][a-z0-9-]{0,40}$");
  return std::regex_match(id, idRe);
}

}  // namespace

void addShopRoutes(httplib::Server& srv, DevState& st) {
  auto eco = std::make_shared<Economy>();
  eco->seedDemo();
  using Req = const httplib::Request&;
  using Res = httplib::Response&;

  srv.Get("/api/launcher/shop/wallet", [&st, eco](Req req, Res res) {
    if (auto m = st.signedIn(req, res)) send(res, eco->wallet(*m));
  });

  srv.Get("/api/launcher/shop/items", [&st, eco](Req req, Res res) {
    auto m = st.signedIn(req, res);
    if (!m) return;
    std::string game = req.get_param_value("game");
    if (!gameId(game)) return sendError(res, 404, "shop.gone");
    send(res, eco->items(*m, game));
  });

  srv.Post("/api/launcher/shop/name", [&st, eco](Req req, Res res) {
    auto m = st.signedIn(req, res);
    if (!m) return;
    json a = args(req);
    if (!gameId(text(a, "game"))) return sendError(res, 404, "shop.gone");
    send(res, eco->setName(*m, text(a, "game"), text(a, "name")));
  });

  srv.Post("/api/launcher/shop/nameconfirm", [&st, eco](Req req, Res res) {
    auto m = st.signedIn(req, res);
    if (!m) return;
    json a = args(req);
    if (!gameId(text(a, "game"))) return sendError(res, 404, "shop.gone");
    send(res, eco->confirmName(*m, text(a, "game"), text(a, "code")));
  });

  srv.Post("/api/launcher/shop/buy", [&st, eco](Req req, Res res) {
    auto m = st.signedIn(req, res);
    if (!m) return;
    json a = args(req);
    send(res, eco->buy(*m, text(a, "game"), text(a, "item")));
  });

  srv.Get("/api/launcher/shop/review", [&st, eco](Req req, Res res) {
    if (st.withRight(req, res, "shop.review")) send(res, eco->review());
  });

  srv.Post("/api/launcher/shop/release", [&st, eco](Req req, Res res) {
    if (!st.withRight(req, res, "shop.review")) return;
    json a = args(req);
    bool ok = a.contains("ok") && a["ok"].is_boolean() && a["ok"].get<bool>();
    send(res, eco->release(text(a, "item"), ok, text(a, "reason")));
  });

  srv.Get("/api/launcher/coins", [&st, eco](Req req, Res res) {
    if (st.withRight(req, res, "coins.book")) send(res, eco->coins(st.members()));
  });

  srv.Post("/api/launcher/coins/book", [&st, eco](Req req, Res res) {
    auto m = st.withRight(req, res, "coins.book");
    if (!m) return;
    json a = args(req);
    json amount = a.contains("amount") ? a["amount"] : json();
    send(res, eco->book(*m, st.memberById(idText(a, "target")), amount, text(a, "reason")));
  });

  srv.Get("/api/launcher/coins/history", [&st, eco](Req req, Res res) {
    if (st.withRight(req, res, "coins.book")) send(res, eco->history(st.memberById(req.get_param_value("target"))));
  });

  // The rights tab lists the team's accounts; only admins see and change it.
  srv.Get("/api/launcher/team", [&st](Req req, Res res) {
    auto m = st.signedIn(req, res);
    if (!m) return;
    if (!m->admin) return sendError(res, 403, "launcher.denied");
    json accounts = json::array();
    for (const auto& x : st.members())
      if (x.team) accounts.push_back({{"id", x.id}, {"name", x.name}, {"role", x.role}, {"perms", x.perms}});
    sendJson(res, {{"accounts", accounts}, {"all", allRights}});
  });

  // Sets an account's rights. Owner and deputies always have everything and
  // cannot be changed; unknown rights are refused rather than dropped, and
  // the stored list keeps the display order.
  srv.Post("/api/launcher/team/set", [&st](Req req, Res res) {
    auto m = st.signedIn(req, res);
    if (!m) return;
    if (!m->admin) return sendError(res, 403, "launcher.denied");
    json a = args(req);
    auto target = st.memberById(idText(a, "id"));
    if (!target || !target->team) return sendError(res, 404, "shop.gone");
    if (target->role == "owner" || target->role == "deputy") return sendError(res, 403, "launcher.denied");
    if (!a.contains("perms") || !a["perms"].is_array()) return sendError(res, 400, "shop.text");
    std::vector<std::string> asked;
    for (const auto& p : a["perms"]) {
      if (!p.is_string() || std::find(allRights.begin(), allRights.end(), p.get<std::string>()) == allRights.end())
        return sendError(res, 400, "shop.text");
      asked.push_back(p.get<std::string>());
    }
    std::vector<std::string> perms;
    for (const auto& r : allRights)
      if (std::find(asked.begin(), asked.end(), r) != asked.end()) perms.push_back(r);
    st.setPerms(target->id, perms);
    sendJson(res, {{"id", target->id}, {"perms", perms}});
  });

  srv.Post("/api/launcher/bases", [&st, eco](Req req, Res res) {
    auto m = st.signedIn(req, res);
    if (!m) return;
    send(res, eco->bases(*m, text(args(req), "game")));
  });

  srv.Post("/api/launcher/bases/claim", [&st, eco](Req req, Res res) {
    auto m = st.signedIn(req, res);
    if (!m) return;
    json a = args(req);
    bool on = a.contains("an") && a["an"].is_boolean() && a["an"].get<bool>();
    send(res, eco->claim(*m, text(a, "game"), text(a, "spieler"), on));
  });
}

}  // namespace twk::dev
