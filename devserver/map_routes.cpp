// The live map of the Valheim server: the plug-in's files with revisions
// (mapstate), the overview picture in pieces (mappic) and detail tiles
// (maptiles), plus a loopback admin route that moves the demo world on.
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "map_world.h"
#include "routes.h"

namespace twk::dev {

namespace {

const std::string mapGame = "vh-main";
// A game that is switched off: its map answers "map.off".
const std::string offGame = "arena";
// Raw bytes per picture piece; several pieces make the tab show its
// loading progress as a real plug-in's picture would.
const size_t pieceBytes = 128 * 1024;
// The page never asks for more tiles at once.
const size_t maxTileKeys = 24;

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// The map module's own data: the world (built on first use, since it takes
// a moment and most test servers never open the map), the exploration stage
// and switches, and caches of what the world draws.
struct MapData {
  std::once_flag built;
  std::unique_ptr<const MapWorld> world;

  std::mutex mu;
  int stage = 1;
  bool installed = true;
  bool off = false;
  std::map<int, json> mapFiles, tilesFiles;  // by stage
  std::map<std::string, std::string> tiles;  // tile key → Base64 PNG

  // The overview picture is drawn outside mu so that polls go on meanwhile.
  std::mutex picMu;
  int picStage = 0;
  std::shared_ptr<const std::string> pic;

  const MapWorld& w() {
    std::call_once(built, [this] { world = std::make_unique<const MapWorld>(); });
    return *world;
  }

  std::shared_ptr<const std::string> picture(int forStage) {
    std::lock_guard lock(picMu);
    if (!pic || picStage != forStage) {
      pic = std::make_shared<const std::string>(w().picture(forStage));
      picStage = forStage;
    }
    return pic;
  }
};

// Checks the request's member and game; answers the error itself and gives
// false when the map cannot be shown.
bool mapRequest(DevState& st, MapData& d, const httplib::Request& req, httplib::Response& res, json& in) {
  if (!st.signedIn(req, res)) return false;
  in = bodyJson(req);
  std::string game = in.is_object() && in.value("game", json()).is_string() ? in["game"].get<std::string>() : "";
  bool off;
  {
    std::lock_guard lock(d.mu);
    off = d.off;
  }
  if (game == offGame || (game == mapGame && off)) {
    sendError(res, 503, "map.off");
    return false;
  }
  if (game != mapGame) {
    sendError(res, 404, "map.none");
    return false;
  }
  return true;
}

bool parseTileKey(const std::string& key, int& zx, int& zz) {
  auto us = key.find('_');
  if (us == std::string::npos) return false;
  auto number = [](const std::string& s, int& out) {
    // Short numbers only: the world spans a few hundred tiles each way.
    size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
    if (start >= s.size() || s.size() > 7 || s.find_first_not_of("0123456789", start) != std::string::npos)
      return false;
    out = std::stoi(s);
    return true;
  };
  return number(key.substr(0, us), zx) && number(key.substr(us + 1), zz);
}

bool loopback(const httplib::Request& req) { return req.remote_addr == "127.0.0.1" || req.remote_addr == "::1"; }

}  // namespace

void addMapRoutes(httplib::Server& srv, DevState& st) {
  auto d = std::make_shared<MapData>();

  srv.Post("/api/launcher/map/state", [&st, d](const httplib::Request& req, httplib::Response& res) {
    json in;
    if (!mapRequest(st, *d, req, res, in)) return;
    json have = in.value("have", json::object());
    if (!have.is_object()) have = json::object();

    int stage;
    bool installed;
    {
      std::lock_guard lock(d->mu);
      stage = d->stage;
      installed = d->installed;
    }
    if (!installed) return sendJson(res, {{"installed", false}, {"files", json::object()}, {"pics", json::object()}});

    const MapWorld& w = d->w();
    // The status changes every second (players walk), the rest only when the
    // world is explored further; a file travels only when the revision the
    // page holds differs.
    auto second = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
    json files = json::object();
    auto put = [&](const std::string& name, const json& rev, const std::function<json()>& content) {
      json entry = {{"rev", rev}};
      if (!have.contains(name) || have[name] != rev) entry["json"] = content();
      files[name] = entry;
    };
    auto cached = [&](std::map<int, json>& cache, const std::function<json()>& make) {
      {
        std::lock_guard lock(d->mu);
        if (auto it = cache.find(stage); it != cache.end()) return it->second;
      }
      json made = make();
      std::lock_guard lock(d->mu);
      return cache[stage] = made;
    };
    put("map.json", stage, [&] { return cached(d->mapFiles, [&] { return w.mapFile(stage); }); });
    put("status.json", second, [&] { return w.statusFile(second); });
    put("tiles.json", stage, [&] { return cached(d->tilesFiles, [&] { return w.tilesFile(stage); }); });
    put("overlay.json", 1, [&] { return w.overlayFile(); });
    sendJson(res, {{"installed", true}, {"files", files}, {"pics", {{"map.png", stage}}}});
  });

  srv.Post("/api/launcher/map/pic", [&st, d](const httplib::Request& req, httplib::Response& res) {
    json in;
    if (!mapRequest(st, *d, req, res, in)) return;
    if (in.value("name", json()) != "map.png") return sendError(res, 404, "map.none");
    json off = in.value("offset", json(0));
    if (!off.is_number() || off.get<double>() < 0) return sendError(res, 400, "map.offset");
    int stage;
    {
      std::lock_guard lock(d->mu);
      stage = d->stage;
    }
    auto pic = d->picture(stage);
    size_t from = static_cast<size_t>(std::min(static_cast<double>(pic->size()), off.get<double>()));
    sendJson(res, {{"rev", stage}, {"size", pic->size()}, {"data", base64(pic->substr(from, pieceBytes))}});
  });

  srv.Post("/api/launcher/map/tiles", [&st, d](const httplib::Request& req, httplib::Response& res) {
    json in;
    if (!mapRequest(st, *d, req, res, in)) return;
    json keys = in.value("keys", json::array());
    if (!keys.is_array() || keys.size() > maxTileKeys) return sendError(res, 400, "map.keys");
    int stage;
    {
      std::lock_guard lock(d->mu);
      stage = d->stage;
    }
    const MapWorld& w = d->w();
    json tiles = json::object();
    // Keys outside the index (unexplored or malformed) are left out, as the
    // plug-in has no tile for them.
    for (const auto& k : keys) {
      int zx = 0, zz = 0;
      if (!k.is_string() || !parseTileKey(k.get<std::string>(), zx, zz)) continue;
      int rev = w.tileRev(zx, zz, stage);
      if (!rev) continue;
      const std::string key = k.get<std::string>();
      std::string data;
      {
        std::lock_guard lock(d->mu);
        if (auto it = d->tiles.find(key); it != d->tiles.end()) data = it->second;
      }
      if (data.empty()) {
        data = base64(w.tile(zx, zz));
        std::lock_guard lock(d->mu);
        d->tiles[key] = data;
      }
      tiles[key] = {{"rev", rev}, {"data", data}};
    }
    sendJson(res, {{"tiles", tiles}});
  });

  // Moves the demo world on for demos and tests: "explore" uncovers more
  // (new revisions of map.json, tiles.json and map.png), "installed" false
  // shows the plug-in still computing, "off" answers "map.off".
  srv.Post("/admin/map", [d](const httplib::Request& req, httplib::Response& res) {
    if (!loopback(req)) return sendError(res, 403, "launcher.denied");
    json in = bodyJson(req);
    if (!in.is_object()) return sendError(res, 400, "admin.body");
    auto flag = [&](const char* key) -> std::optional<bool> {
      if (in.contains(key) && in[key].is_boolean()) return in[key].get<bool>();
      return std::nullopt;
    };
    std::lock_guard lock(d->mu);
    if (flag("explore").value_or(false)) ++d->stage;
    if (auto v = flag("installed")) d->installed = *v;
    if (auto v = flag("off")) d->off = *v;
    sendJson(res, {{"stage", d->stage}, {"installed", d->installed}, {"off", d->off}});
  });
}

}  // namespace twk::dev
