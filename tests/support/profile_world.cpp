#include "support/profile_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/files.h"
#include "base/sha256.h"
#include "core/i18n.h"
#include "server/conf.h"

namespace twk::test {

namespace fs = std::filesystem;

ProfileWorld::ProfileWorld(bool valheim)
    : pathEnv_("PATH", (home_ / "bin").string() + ":/usr/bin:/bin") {
  fs::create_directories(home_ / "bin");
  nlohmann::json dirs = nlohmann::json::object();
  if (valheim) {
    writeText(this->valheim() / "valheim.exe", "game");
    dirs["892970"] = this->valheim().string();
  }
  root_.writeSettings(nlohmann::json{{"lang", "en"}, {"gameDirs", dirs}}.dump());
  loadSettings();

  auto serve = [this](const std::string& id, httplib::Response& res) {
    // Closed after each answer, so that no kept-alive connection of the
    // shared clients holds the server when it stops.
    res.set_header("Connection", "close");
    std::lock_guard lock(mu_);
    auto it = files_.find(id);
    if (it == files_.end() || refused_[id]) {
      res.status = 404;
      res.set_content(R"({"error":"launcher.mod_gone"})", "application/json");
      return;
    }
    // A strong validator of the file's bytes, so that a download cut off
    // goes on where it stopped (the server library answers Range).
    res.set_header("ETag", "\"" + sha256Hex(it->second).substr(0, 16) + "\"");
    if (held_[id]) {
      std::string bytes = it->second;
      res.set_content_provider(bytes.size(), "application/zip",
                               [this, id, bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) return sink.write(bytes.data(), bytes.size() / 2);
                                 for (;;) {
                                   {
                                     std::lock_guard held(mu_);
                                     if (!held_[id]) return false;
                                   }
                                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 }
                               });
      return;
    }
    res.set_content(it->second, "application/zip");
  };
  srv_.get(R"(/pkg/.*)", [serve](const httplib::Request& req, httplib::Response& res) { serve(req.path, res); });
  srv_.get("/api/launcher/plugin", [serve](const httplib::Request& req, httplib::Response& res) {
    serve("plugin:" + req.get_param_value("id"), res);
  });
  srv_.get("/api/launcher/cfgfile", [this](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Connection", "close");
    std::lock_guard lock(mu_);
    auto it = cfgs_.find(req.get_param_value("name"));
    if (it == cfgs_.end()) {
      res.status = 404;
      res.set_content(R"({"error":"launcher.cfg_gone"})", "application/json");
      return;
    }
    res.set_content(it->second, "text/plain");
  });
  srv_.get("/api/launcher/banner", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Connection", "close");
    std::lock_guard lock(mu_);
    if (bannerType_.empty()) {
      res.status = 404;
      return;
    }
    res.set_content(bannerBytes_, bannerType_);
  });
  srv_.start();
  loadConf();
  EXPECT_TRUE(setServer(srv_.url()));
}

ProfileWorld::~ProfileWorld() {
  // A held transfer would keep the server from stopping.
  std::lock_guard lock(mu_);
  held_.clear();
}

LPkg ProfileWorld::pkg(const std::string& owner, const std::string& name, const std::string& version,
                       const std::vector<ZipEntry>& entries, bool pack, int64_t size) {
  std::string bytes = zipBytes(entries);
  std::string path = "/pkg/" + owner + "-" + name + "-" + version + ".zip";
  std::lock_guard lock(mu_);
  files_[path] = bytes;
  LPkg p;
  p.src = "ts";
  p.owner = owner;
  p.name = name;
  p.version = version;
  p.url = srv_.url() + path;
  p.size = size < 0 ? static_cast<int64_t>(bytes.size()) : size;
  p.pack = pack;
  return p;
}

LPkg ProfileWorld::glim(const std::string& owner, const std::string& name, const std::string& version,
                        const std::vector<ZipEntry>& entries) {
  std::string bytes = zipBytes(entries);
  std::string id = owner + "-" + name;
  std::lock_guard lock(mu_);
  files_["plugin:" + id] = bytes;
  LPkg p;
  p.src = "glim";
  p.owner = owner;
  p.name = name;
  p.version = version;
  p.url = "/api/launcher/plugin?id=" + id;
  p.size = static_cast<int64_t>(bytes.size());
  p.sha = sha256Hex(bytes);
  return p;
}

LPkg ProfileWorld::pack(const std::string& version, const std::string& winhttp, bool corlib) {
  std::vector<ZipEntry> entries{{"icon.png", "png"},
                                {"manifest.json", "{}"},
                                {"README.md", "read me"},
                                {"BepInExPack_Valheim/winhttp.dll", winhttp},
                                {"BepInExPack_Valheim/doorstop_config.ini", "[General]\nenabled = true\n"},
                                {"BepInExPack_Valheim/BepInEx/core/BepInEx.Preloader.dll", "preloader " + version},
                                {"BepInExPack_Valheim/BepInEx/config/BepInEx.cfg", "[Logging]\n"}};
  if (corlib) entries.push_back({"BepInExPack_Valheim/unstripped_corlib/mscorlib.dll", "corlib"});
  return pkg("denikson", "BepInExPack_Valheim", version, entries, true);
}

void ProfileWorld::refuse(const LPkg& p, bool on) {
  std::lock_guard lock(mu_);
  std::string id = p.src == "glim" ? "plugin:" + p.owner + "-" + p.name
                                   : "/pkg/" + p.owner + "-" + p.name + "-" + p.version + ".zip";
  refused_[id] = on;
}

void ProfileWorld::hold(const LPkg& p, bool on) {
  std::lock_guard lock(mu_);
  held_["/pkg/" + p.owner + "-" + p.name + "-" + p.version + ".zip"] = on;
}

LCfg ProfileWorld::cfg(const std::string& name, const std::string& text, bool free) {
  std::lock_guard lock(mu_);
  cfgs_[name] = text;
  return LCfg{name, sha256Hex(text), static_cast<int64_t>(text.size()), free};
}

void ProfileWorld::banner(const std::string& type, const std::string& bytes) {
  std::lock_guard lock(mu_);
  bannerType_ = type;
  bannerBytes_ = bytes;
}

std::vector<std::string> ProfileWorld::downloads() {
  std::vector<std::string> out;
  for (const auto& r : srv_.seen()) {
    if (r.path.rfind("/pkg/", 0) == 0 || r.path == "/api/launcher/plugin") out.push_back(r.target);
  }
  return out;
}

void ProfileWorld::installSteam() {
  writeScript(home_ / "bin" / "steam", "line=''; for a in \"$@\"; do line=\"$line[$a]\"; done;"
                                       " printf '%s\\n' \"$line\" >> '" + (home_ / "steam.log").string() + "'");
}

std::string ProfileWorld::steamLog() const {
  // The stand-in runs detached; wait (bounded) for its line.
  for (int i = 0; i < 500; ++i) {
    std::string text = readFile(home_ / "steam.log").value_or("");
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return readFile(home_ / "steam.log").value_or("");
}

ModEvents ProfileWorld::recorder() {
  return [this](const nlohmann::json& e) {
    std::lock_guard lock(mu_);
    events_.push_back(e);
  };
}

std::vector<nlohmann::json> ProfileWorld::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<std::string> ProfileWorld::steps() const {
  std::vector<std::string> out;
  for (const auto& e : events()) {
    std::string s = e["step"].get<std::string>();
    if (e.contains("key")) {
      s += ":" + e["key"].get<std::string>();
    } else if (e.contains("name")) {
      s += ":" + e["name"].get<std::string>();
    }
    if (s.rfind("load:", 0) == 0 && !out.empty() && out.back() == s) continue;
    out.push_back(s);
  }
  return out;
}

void ProfileWorld::clearEvents() {
  std::lock_guard lock(mu_);
  events_.clear();
}

}  // namespace twk::test
