// The games answer and the files it points at: mod archives, config files,
// community plug-ins and banners on the community server, Thunderstore
// packages on the package host, and the door call before a start; and the
// admin route that publishes a new version of a config while running.
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "demo_configs.h"
#include "demo_games.h"
#include "routes.h"
#include "serve_bytes.h"

namespace twk::dev {

namespace {

// Built once, on the first of the two route sets to be added; the package
// host's port is known by then.
const DemoGames& demoGames(const DevState& st) {
  static const DemoGames games = buildDemoGames(st.packageHost());
  return games;
}

bool loopback(const httplib::Request& req) { return req.remote_addr == "127.0.0.1" || req.remote_addr == "::1"; }

// The config published while the server runs: a free ".cfg" of the main
// Valheim world, so that keeping a member's own values across a new server
// version can be shown by hand and in tests.
const std::string publishGame = "vh-main";
const std::string publishName = "skaldwright.betterportals.cfg";

// Config versions published over the built catalogue, and the games answer
// that names their hashes. Replaced whole under the lock, read as copies.
struct Published {
  std::mutex mu;
  std::shared_ptr<const std::string> gamesText;
  std::map<std::pair<std::string, std::string>, std::string> cfgFiles;
};

}  // namespace

void addGameRoutes(httplib::Server& srv, DevState& st) {
  const DemoGames& g = demoGames(st);
  // The answer changes only when a config is published, so it is encoded
  // once and again at each publication.
  auto pub = std::make_shared<Published>();
  pub->gamesText = std::make_shared<const std::string>(g.games.dump());

  srv.Get("/api/launcher/games", [&st, pub](const httplib::Request& req, httplib::Response& res) {
    if (!st.signedIn(req, res)) return;
    std::shared_ptr<const std::string> text;
    {
      std::lock_guard lock(pub->mu);
      text = pub->gamesText;
    }
    res.set_content(*text, "application/json");
  });

  srv.Get("/api/launcher/modfile", [&st, &g](const httplib::Request& req, httplib::Response& res) {
    if (!st.signedIn(req, res)) return;
    auto it = g.modFiles.find({req.get_param_value("game"), req.get_param_value("key")});
    if (it == g.modFiles.end()) return sendError(res, 404, "launcher.mod_gone");
    sendBytes(res, it->second, st.faultFor(req.path), "application/zip");
  });

  srv.Get("/api/launcher/cfgfile", [&st, &g, pub](const httplib::Request& req, httplib::Response& res) {
    if (!st.signedIn(req, res)) return;
    std::pair<std::string, std::string> key{req.get_param_value("game"), req.get_param_value("name")};
    std::string bytes;
    {
      std::lock_guard lock(pub->mu);
      auto it = pub->cfgFiles.find(key);
      if (it != pub->cfgFiles.end()) bytes = it->second;
    }
    if (bytes.empty()) {
      auto it = g.cfgFiles.find(key);
      if (it == g.cfgFiles.end()) return sendError(res, 404, "launcher.cfg_gone");
      bytes = it->second;
    }
    sendBytes(res, bytes, st.faultFor(req.path), "application/octet-stream");
  });

  // Publishes the next version of Better Portals' config on the main
  // Valheim world: one default changed, one setting added, one removed.
  // Publishing again changes nothing more.
  srv.Post("/admin/cfg-publish", [&g, pub](const httplib::Request& req, httplib::Response& res) {
    if (!loopback(req)) return sendError(res, 403, "launcher.denied");
    std::string bytes = betterPortalsCfg(true), sha = sha256Hex(bytes);
    nlohmann::ordered_json games = g.games;
    for (auto& game : games) {
      if (game["id"] != publishGame) continue;
      for (auto& cfg : game["cfgs"]) {
        if (cfg["name"] != publishName) continue;
        cfg["sha"] = sha;
        cfg["size"] = bytes.size();
      }
    }
    auto text = std::make_shared<const std::string>(games.dump());
    {
      std::lock_guard lock(pub->mu);
      pub->cfgFiles[{publishGame, publishName}] = bytes;
      pub->gamesText = std::move(text);
    }
    sendJson(res, {{"game", publishGame}, {"name", publishName}, {"sha", sha}, {"size", bytes.size()}});
  });

  srv.Get("/api/launcher/plugin", [&st, &g](const httplib::Request& req, httplib::Response& res) {
    if (!st.signedIn(req, res)) return;
    auto it = g.plugins.find({req.get_param_value("name"), req.get_param_value("version")});
    if (it == g.plugins.end()) return sendError(res, 404, "launcher.mod_gone");
    sendBytes(res, it->second, st.faultFor(req.path), "application/zip");
  });

  // Banners are pictures like any on the community's web site and need no
  // session.
  srv.Get("/api/launcher/banner", [&g](const httplib::Request& req, httplib::Response& res) {
    auto it = g.banners.find(req.get_param_value("game"));
    if (it == g.banners.end()) return sendError(res, 404, "launcher.no_banner");
    res.set_content(it->second.bytes, it->second.type);
  });

  // The door opens the game server's firewall for the player's IPv4 address;
  // with --door-ipv6 the demo acts as if the player had come over IPv6.
  srv.Post("/api/launcher/door", [&st, &g](const httplib::Request& req, httplib::Response& res) {
    if (!st.signedIn(req, res)) return;
    if (st.options().doorIpv6) return sendError(res, 400, "door.ipv6");
    json in = bodyJson(req);
    std::string game = in.is_object() && in.value("game", json()).is_string() ? in["game"].get<std::string>() : "";
    bool known = std::any_of(g.games.begin(), g.games.end(), [&](const auto& x) { return x["id"] == game; });
    if (!known) return sendError(res, 400, "door.unknown_game");
    sendJson(res, json::object());
  });
}

void addPackageRoutes(httplib::Server& pkg, DevState& st) {
  const DemoGames& g = demoGames(st);
  // The faults route handler serves the community server only, so the
  // package host honours every kind of fault itself. A fault is looked up
  // for the package's own path first, then for all packages at once.
  pkg.Get(R"(/package/download/[^/]+/[^/]+/[^/]+/)", [&st, &g](const httplib::Request& req, httplib::Response& res) {
    Fault f = st.faultFor(req.path);
    if (!f.delayMs && !f.status && !f.dropMidBody && !f.wrongHash) f = st.faultFor("/package/download/");
    if (f.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));
    if (f.status) return sendError(res, f.status, f.code.empty() ? "package.fault" : f.code);
    auto it = g.packages.find(req.path);
    if (it == g.packages.end()) {
      res.status = 404;
      return res.set_content("Not found", "text/plain");
    }
    sendBytes(res, it->second, f, "application/zip");
  });
}

}  // namespace twk::dev
