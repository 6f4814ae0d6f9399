#include "support/mod_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/files.h"
#include "base/sha256.h"
#include "core/i18n.h"
#include "server/conf.h"

namespace twk::test {

namespace fs = std::filesystem;

ModWorld::ModWorld(const std::map<std::string, std::string>& gameDirs)
    : pathEnv_("PATH", (home_ / "bin").string() + ":" + std::getenv("PATH")) {
  fs::create_directories(home_ / "bin");
  nlohmann::json dirs = nlohmann::json::object();
  for (const auto& [app, name] : gameDirs) {
    // A game folder holds the game's own files, which keep it when the last
    // mod goes.
    writeText(home_ / name / "game.pak", "game data");
    dirs[app] = (home_ / name).string();
  }
  root_.writeSettings(nlohmann::json{{"lang", "en"}, {"gameDirs", dirs}}.dump());
  loadSettings();

  srv_.get("/api/launcher/modfile", [this](const httplib::Request& req, httplib::Response& res) {
    // Closed after each answer, so that no kept-alive connection of the
    // shared download client holds the server when it stops.
    res.set_header("Connection", "close");
    std::lock_guard lock(mu_);
    auto it = archives_.find(req.get_param_value("key"));
    if (it == archives_.end()) {
      res.status = 404;
      res.set_content(R"({"error":"launcher.mod_gone"})", "application/json");
      return;
    }
    std::string bytes = it->second;
    // A strong validator of the archive's bytes, so that a download cut off
    // goes on where it stopped (the server library answers Range).
    res.set_header("ETag", "\"" + sha256Hex(bytes).substr(0, 16) + "\"");
    if (drops_[it->first]-- > 0) {
      res.set_content_provider(bytes.size(), "application/zip", [bytes](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;
        sink.write(bytes.data(), bytes.size() / 2);
        return true;
      });
      return;
    }
    res.set_content(bytes, "application/zip");
  });
  srv_.post("/api/launcher/door", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Connection", "close");
    std::lock_guard lock(mu_);
    res.status = doorStatus_;
    if (doorStatus_ != 200) res.set_content(doorBody_, "application/json");
  });
  srv_.start();
  loadConf();
  EXPECT_TRUE(setServer(srv_.url()));
}

ModWorld::~ModWorld() = default;

LGame modGame(const std::string& id, const std::vector<LMod>& mods, const std::string& steam) {
  LGame g;
  g.id = id;
  g.steam = steam;
  g.mods = mods;
  return g;
}

// Hash and size come from the very bytes served, so the record matches its download. A key used
// again replaces the earlier archive.
LMod ModWorld::mod(const std::string& folder, const std::string& target, const std::vector<ZipEntry>& entries,
                   std::string key) {
  std::string bytes = zipBytes(entries);
  std::lock_guard lock(mu_);
  if (key.empty()) {
    char buf[33];
    // 32 hex digits and the closing null fill buf exactly; the first key is 31 zeros and a 1.
    std::snprintf(buf, sizeof buf, "%032x", ++keys_);
    key = buf;
  }
  archives_[key] = bytes;
  return LMod{folder, target, key, sha256Hex(bytes), static_cast<int64_t>(bytes.size())};
}

void ModWorld::dropOnce(const std::string& key) {
  std::lock_guard lock(mu_);
  drops_[key] = 1;
}

void ModWorld::door(int status, const std::string& body) {
  std::lock_guard lock(mu_);
  doorStatus_ = status;
  doorBody_ = body;
}

void ModWorld::standIn(const fs::path& path) {
  fs::create_directories(path.parent_path());
  // One write per start, so that lines of programs started together do not
  // mix.
  writeScript(path, "line=$(basename \"$0\"); for a in \"$@\"; do line=\"$line [$a]\"; done;"
                    " printf '%s app=%s game=%s cwd=%s\\n' \"$line\" \"$SteamAppId\" \"$SteamGameId\" \"$(pwd)\" >> '" +
                        (home_ / "starts.log").string() + "'");
}

void ModWorld::installSteam() { standIn(home_ / "bin" / "steam"); }

// Gives up after 500 reads 10 ms apart, about 5 s, and then returns what is there, perhaps fewer
// than n lines.
std::vector<std::string> ModWorld::starts(size_t n) const {
  // The stand-ins run detached and in no fixed order; wait (bounded) for n
  // lines.
  std::vector<std::string> lines;
  for (int i = 0; i < 500; ++i) {
    lines.clear();
    std::istringstream in(readFile(home_ / "starts.log").value_or(""));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= n) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

ModEvents ModWorld::recorder() {
  return [this](const nlohmann::json& e) {
    std::lock_guard lock(mu_);
    events_.push_back(e);
  };
}

std::vector<nlohmann::json> ModWorld::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

// Only neighbouring load events merge: load:A, load:A, done:A gives load:A, done:A, but load:A,
// load:B, load:A stays three. events() takes the lock and returns a copy, so no lock is held here.
std::vector<std::string> ModWorld::steps() const {
  std::vector<std::string> out;
  for (const auto& e : events()) {
    std::string s = e["step"].get<std::string>();
    if (e.contains("name")) s += ":" + e["name"].get<std::string>();
    if (s == "load" || s.rfind("load:", 0) == 0) {
      // Load events come as often as the transfer allows; one stands for all.
      if (!out.empty() && out.back() == s) continue;
    }
    out.push_back(s);
  }
  return out;
}

void ModWorld::clearEvents() {
  std::lock_guard lock(mu_);
  events_.clear();
}

}  // namespace twk::test
