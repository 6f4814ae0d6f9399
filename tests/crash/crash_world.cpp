#include "crash/crash_world.h"


#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <random>
#include <sstream>

#include "base/files.h"
#include "base/sha256.h"
#include "kinds/plan.h"
#include "kinds/sync.h"
#include "mods/download.h"
#include "mods/installed.h"
#include "mods/seven_days.h"
#include "profiles/profile_state.h"
#include "profiles/profile_sync.h"
#include "support/child.h"
#include "support/mod_world.h"
#include "support/profile_world.h"


namespace twk::test {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A path's text with / between its parts, whatever the system writes.
std::string generic(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The text as it stands inside a JSON string.
std::string inJson(const std::string& text) {
  std::string quoted = json(text).dump();
  return quoted.substr(1, quoted.size() - 2);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool under(const std::string& rel, const std::string& folder) {
  return rel == folder || rel.rfind(folder + "/", 0) == 0;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Every regular file below dir (none when it is missing).
std::vector<fs::path> filesBelow(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) out.push_back(it->path());
  }
  return out;
}

// The install records a scene can hold: the game's and the 7 Days to Die
// profiles'.
std::vector<installed> records(const fs::path& data) {
  std::vector<installed> out;
  for (const auto& f : filesBelow(data)) {
    std::string name = f.filename().string();
    bool gameRecord = f.parent_path() == data && name.rfind("mods-", 0) == 0 && endsWith(name, ".json");
    bool profileRecord = name == "twk-mods.json";
    if (gameRecord || profileRecord) out.push_back(readInstalled(f));
  }
  return out;
}

}  // namespace

const char* sceneName(SceneKind kind) {
  switch (kind) {
    case SceneKind::plain:
      return "plain";
    case SceneKind::seven:
      return "seven";
    case SceneKind::valheim:
      return "valheim";
  }
  return "?";
}

std::string noise(unsigned seed, size_t size) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xff);
  return out;
}

json gameJson(const LGame& g) {
  auto mods = json::array();
  for (const auto& m : g.mods) {
    mods.push_back({{"folder", m.folder}, {"target", m.target}, {"key", m.key}, {"sha256", m.sha256}, {"size", m.size}});
  }
  auto ts = json::array();
  for (const auto& p : g.ts) {
    ts.push_back({{"src", p.src}, {"owner", p.owner}, {"name", p.name}, {"version", p.version}, {"url", p.url},
                  {"size", p.size}, {"pack", p.pack}, {"sha", p.sha}});
  }
  auto cfgs = json::array();
  for (const auto& c : g.cfgs) cfgs.push_back({{"name", c.name}, {"sha", c.sha}, {"size", c.size}, {"free", c.free}});
  return {{"id", g.id}, {"steam", g.steam}, {"mods", mods}, {"ts", ts}, {"cfgs", cfgs}};
}

Outcome runRunner(const fs::path& base, const fs::path& home, const std::string& url, const LGame& game,
                  const std::string& stop, bool count) {
  fs::path file = home / "game-record.json";
  fs::path counts = home / "counts.json";
  std::ofstream(file) << gameJson(game).dump();
  fs::remove(counts);
  std::vector<std::string> args{TWK_SYNC_RUNNER, utf8OfPath(base), utf8OfPath(home), url, utf8OfPath(file)};
  if (!stop.empty()) args.push_back(stop);
  std::map<std::string, std::string> env;
  if (count) env["TWK_RUNNER_COUNTS"] = utf8OfPath(counts);

  Outcome out;
  Child runner(args, env);
  if (!runner.started()) return out;
  // Bounded: a runner that neither stops nor ends is killed and reported.
  switch (runner.waitStopOrEnd(std::chrono::seconds(60))) {
    case Child::State::stopped:
      out.stopped = true;
      runner.kill();
      break;
    case Child::State::ended:
      out.code = runner.exitCode();
      break;
    case Child::State::timedOut:
      runner.kill();
      return out;
  }
  if (count) out.counts = json::parse(readFile(counts).value_or("{}"), nullptr, false);
  return out;
}

bool syncInProcess(const LGame& game, std::string& error) {
  auto quiet = [](const json&) {};
  auto r = gameKind(game) == GameKind::sevenDays ? sync7(game, quiet) : syncMods(game, quiet);
  if (!r) error = r.error().text;
  return bool(r);
}

void Scene::original(const fs::path& path, const std::string& content) {
  writeText(path, content);
  originals_[path] = content;
}

std::vector<std::string> Scene::originalsKept(const std::set<std::string>& recordedBackups) const {
  std::vector<std::string> out;
  for (const auto& [path, content] : originals_) {
    if (contentOf(path) == content) continue;
    if (contentOf(backupPath(path)) != content) {
      out.push_back("original lost: " + path.string());
    } else if (!recordedBackups.count(path.string())) {
      out.push_back("original kept in the store, but no record will put it back: " + path.string());
    }
  }
  return out;
}

std::vector<std::string> Scene::originalsBack() const {
  std::vector<std::string> out;
  for (const auto& [path, content] : originals_) {
    if (contentOf(path) != content) out.push_back("original not back: " + path.string());
  }
  return out;
}

Snapshot Scene::snapshot(bool withTemporary) const {
  const std::string root = base().string(), homeDir = home().string();
  Snapshot out;
  auto walk = [&](const fs::path& top, const std::string& tag) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(top, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      std::string rel = tag + "/" + it->path().lexically_relative(top).generic_string();
      if (under(rel, "R/data/dl") || under(rel, "H/bin") || under(rel, "H/tmp") || rel == "R/data/settings.json" ||
          rel == "R/data/server.json" || rel == "R/data/session.bin" || rel == "H/steam.log" ||
          rel == "H/starts.log" || rel == "H/game-record.json" || rel == "H/counts.json") {
        if (it->is_directory(ec)) it.disable_recursion_pending();
        continue;
      }
      if (!withTemporary && endsWith(rel, ".tmp")) continue;
      if (it->is_directory(ec)) {
        out.insert(rel + "/");
        continue;
      }
      if (under(rel, "R/data/modbackup")) {
        // <24 hex of the original's path>-<name>: the hash differs between
        // worlds, the name and the content do not.
        std::string name = it->path().filename().string();
        rel = "R/data/modbackup/*" + name.substr(std::min<size_t>(24, name.size()));
      }
      std::string text = readFile(it->path()).value_or("<unreadable>");
      std::string name = it->path().filename().string();
      if (name == "twk-mods.json" || (name.rfind("mods-", 0) == 0 && endsWith(name, ".json"))) {
        // The order of an install record's mods is left out: a mod whose file
        // a cut-off unpack overwrote is loaded again after the roll-back and
        // is then recorded behind the mods loaded before it. Every mod that
        // wrote over it is loaded again after it, so the order among mods
        // that share a path is the same.
        auto j = json::parse(text, nullptr, false);
        if (j.is_object() && j.contains("mods") && j["mods"].is_array()) {
          auto& mods = j["mods"];
          std::sort(mods.begin(), mods.end(),
                    [](const json& l, const json& r) { return l.value("key", "") < r.value("key", ""); });
          text = j.dump(1);
        }
      }
      // Records name paths as JSON strings, where Windows' backslashes are
      // doubled.
      text = replaceAll(replaceAll(text, root, "<R>"), homeDir, "<H>");
      text = replaceAll(replaceAll(text, inJson(root), "<R>"), inJson(homeDir), "<H>");
      out.insert(rel + " " + sha256Hex(text).substr(0, 16));
    }
  };
  walk(base(), "R");
  walk(home(), "H");
  return out;
}

namespace {

// Plain mods and 7 Days to Die profiles: install records of instMod.
class ModScene : public Scene {
 public:
  explicit ModScene(const std::map<std::string, std::string>& dirs) : w_(dirs) {}
  fs::path base() const override { return w_.data().parent_path(); }
  fs::path home() const override { return w_.home(); }
  std::string url() override { return w_.server().url(); }

  bool ready(const LGame& game) override { return plan(game).ready; }
  bool sameFromAnywhere() const override { return false; }

  std::vector<std::string> whole() override {
    std::vector<std::string> out;
    for (const auto& rec : records(w_.data())) {
      // Mods are recorded in the order they were loaded: the last one that
      // lists a path wrote it last.
      std::map<std::string, std::string> writer;
      for (const auto& m : rec.mods) {
        for (const auto& f : m.files) writer[f] = m.key;
      }
      for (const auto& [path, key] : writer) {
        auto it = entries_.find(key);
        if (it == entries_.end()) {
          out.push_back("recorded mod never served: " + key);
          continue;
        }
        const auto& [entries, flat] = it->second;
        std::optional<std::string> want;
        for (const auto& e : entries) {
          std::string rel = flat ? e.name.substr(e.name.find('/') + 1) : e.name;
          if (endsWith(generic(path), "/" + rel)) want = e.content;
        }
        if (!want) {
          out.push_back("recorded file no entry of its mod names: " + path);
        } else if (!fs::exists(path) || contentOf(path) != *want) {
          out.push_back("recorded file without its mod's bytes: " + path);
        }
      }
    }
    return out;
  }

  std::vector<std::string> honest(const LGame&) override {
    std::vector<std::string> out;
    std::set<std::string> listed, backups;
    for (const auto& rec : records(w_.data())) {
      for (const auto& m : rec.mods) {
        // A mod cut short by a killed removal may miss files; the plan then
        // counts it as not installed (checked by the caller through ready).
        for (const auto& f : m.files) listed.insert(f);
        for (const auto& b : m.backup) backups.insert(b);
      }
    }
    // An unpack in flight is written down in the download folder before its
    // first file lands; its note names what it writes and backs up.
    for (const auto& f : filesBelow(w_.data() / "dl")) {
      if (!endsWith(f.filename().string(), ".unpack.json")) continue;
      auto j = json::parse(readFile(f).value_or(""), nullptr, false);
      if (!j.is_object()) {
        out.push_back("unreadable unpack note: " + f.string());
        continue;
      }
      for (const char* kind : {"fresh", "owned", "backup"}) {
        for (const auto& p : j.value(kind, std::vector<std::string>{})) listed.insert(p);
      }
      for (const auto& p : j.value("backup", std::vector<std::string>{})) backups.insert(p);
    }
    for (const auto& folder : modFolders()) {
      for (const auto& f : filesBelow(folder)) {
        std::string name = f.filename().string();
        if (originals_.count(f) || listed.count(f.string()) || name == "twk-mods.json") continue;
        if (endsWith(name, ".tmp")) continue;  // a record caught between its two writes
        out.push_back("file on disk that no record names: " + f.string());
      }
    }
    auto kept = originalsKept(backups);
    out.insert(out.end(), kept.begin(), kept.end());
    return out;
  }

 protected:
  virtual std::vector<fs::path> modFolders() const = 0;

  // A mod the scene's server serves; its entries are kept to check the
  // bytes on disk against.
  LMod mod(const std::string& folder, const std::string& target, const std::vector<ZipEntry>& entries) {
    LMod m = w_.mod(folder, target, entries);
    entries_[m.key] = {entries, target == "game"};
    return m;
  }

  ModWorld w_;
  // key -> the archive's entries and whether its first path level is dropped.
  std::map<std::string, std::pair<std::vector<ZipEntry>, bool>> entries_;
};

class PlainScene : public ModScene {
 public:
  PlainScene() : ModScene({{"4000", "game"}}) {
    const fs::path dir = w_.home() / "game";
    originals_[dir / "game.pak"] = "game data";
    original(dir / "data" / "x.cfg", "the player's x");
    original(dir / "Mods" / "keep" / "own.txt", "the player's own mod file");

    LMod a = mod("A", "game", {{"A/data/x.cfg", "A's x"}, {"A/a.bin", noise(1, 300000)}, {"A/sub/a2.txt", "a2"}});
    LMod b = mod("B", "game", {{"B/data/x.cfg", "B's x"}, {"B/b.bin", noise(2, 280000)}});
    LMod c = mod("C", "", {{"C/c.txt", "c"}, {"keep/own.txt", "C's own"}, {"C/c.bin", noise(3, 100000)}});
    LMod c2 = mod("C2", "", {{"C/c.txt", "c2"}, {"keep/own.txt", "C2's own"}});
    LMod d = mod("D", "game", {{"D/game.pak", "D's pak"}, {"D/d.bin", noise(4, 300000)}, {"D/data/x.cfg", "D's x"}});
    steps.push_back({game("one", {a, b, c}), [] {}});
    steps.push_back({game("one", {b, c2, d}), [] {}});
    steps.push_back({game("two", {}), [] {}});
  }

 private:
  static LGame game(const std::string& id, const std::vector<LMod>& mods) { return test::modGame(id, mods); }
  std::vector<fs::path> modFolders() const override { return {w_.home() / "game"}; }
};

class SevenScene : public ModScene {
 public:
  SevenScene() : ModScene({{"251570", "game7"}}) {
    const fs::path dir = w_.home() / "game7";
    originals_[dir / "game.pak"] = "game data";
    original(dir / "data" / "x.cfg", "the player's x7");

    LMod g1 = mod("G1", "game", {{"G1/data/x.cfg", "G1's x"}, {"G1/g.bin", noise(5, 300000)}});
    LMod g2 = mod("G2", "game", {{"G2/game.pak", "G2's pak"}});
    LMod p1 = mod("P1", "", {{"P1/p1.bin", noise(6, 300000)}, {"P1/ModInfo.xml", "p1"}});
    LMod p2 = mod("P2", "", {{"P2/p2.txt", "p2"}, {"P2/Config/p2.xml", "p2 config"}});
    LMod p3 = mod("P3", "appdata", {{"P3/p3.bin", noise(7, 200000)}, {"P3/ModInfo.xml", "p3"}});
    steps.push_back({game("seven", {g1, p1, p2}), [] {}});
    steps.push_back({game("seven", {g2, p1, p3}), [] {}});
    steps.push_back({game("bare", {}), [] {}});
  }

 private:
  static LGame game(const std::string& id, const std::vector<LMod>& mods) {
    LGame g;
    g.id = id;
    g.steam = "251570";
    g.mods = mods;
    return g;
  }
  std::vector<fs::path> modFolders() const override {
    return {w_.home() / "game7", w_.data() / "profiles7"};
  }
};

// A Valheim profile: the state file of package versions and config hashes.
class ValheimScene : public Scene {
 public:
  ValheimScene() {
    original(w_.valheim() / "valheim.exe", "game");
    LPkg pack = w_.pack("1");
    files_["denikson-BepInExPack_Valheim@1"] = {{"winhttp.dll", "doorstop-proxy"},
                                                {"BepInEx/core/BepInEx.Preloader.dll", "preloader 1"},
                                                {"unstripped_corlib/mscorlib.dll", "corlib"}};
    LPkg a1 = pkg("o", "A", "1", {{"plugins/A.dll", noise(8, 300000)}, {"config/a.cfg", "[A]\na = 1\n"}});
    LPkg a2 = pkg("o", "A", "2", {{"plugins/A.dll", noise(9, 300000)}, {"plugins/A2.dll", "a2"}});
    LPkg b1 = pkg("o", "B", "1", {{"patchers/B.dll", noise(10, 200000)}, {"B.dll", "b"}});
    LPkg c1 = pkg("o", "C", "1", {{"plugins/C.dll", noise(11, 260000)}});
    // The community's own package comes in one request into memory; large
    // enough that byte counts cut it, small enough for its 8 MiB limit.
    const std::string gDll = noise(12, 150000);
    LPkg g = w_.glim("g", "G", "1", {{"plugins/G.dll", gDll}});
    files_["g-G@1"] = {{"BepInEx/plugins/g-G/G.dll", gDll}};

    const std::string main1 = "[General]\nx = 1\n", main2 = "[General]\nx = 2\ny = 3\n";
    const std::string lock1 = "{\"v\":1}", lock2 = "{\"v\":2}";
    auto serve1 = [this, main1, lock1] {
      w_.cfg("main.cfg", main1, true);
      w_.cfg("locked.json", lock1);
    };
    auto serve2 = [this, main2, lock2] {
      w_.cfg("main.cfg", main2, true);
      w_.cfg("locked.json", lock2);
    };
    LGame one = game({pack, a1, b1, g});
    serve1();
    one.cfgs = {w_.cfg("main.cfg", main1, true), w_.cfg("locked.json", lock1)};
    LGame two = game({a2, g, c1, pack});
    two.cfgs = {w_.cfg("main.cfg", main2, true), w_.cfg("locked.json", lock2)};
    steps.push_back({one, serve1});
    steps.push_back({two, serve2});
    steps.push_back({game({pack}), [] {}});
  }

  fs::path base() const override { return w_.data().parent_path(); }
  fs::path home() const override { return w_.home(); }
  std::string url() override { return w_.server().url(); }
  bool ready(const LGame& game) override { return tsPlan(game).ready; }

  // Configs do not enter the plan; a ready plan vouches for the packages.
  bool plannedPath(const std::string& line) const override {
    return line.find("/BepInEx/config/") == std::string::npos && line.rfind("R/data/cfgbase", 0) != 0 &&
           line.find("/tidewick.json ") == std::string::npos;
  }

  std::vector<std::string> honest(const LGame& game) override {
    std::vector<std::string> out;
    const fs::path prof = w_.prof(id);
    profState st = loadProf(id);
    std::set<std::string> wanted;
    for (const auto& p : game.ts) wanted.insert(p.owner + "-" + p.name + "@" + p.version);
    for (const auto& [key, version] : st.pkgs) {
      auto it = files_.find(key + "@" + version);
      if (it == files_.end()) {
        out.push_back("state names a package version never served: " + key + " " + version);
        continue;
      }
      // A package the server no longer wants at this version may be cut
      // short by a killed removal; the plan counts it as still to do.
      for (const auto& [rel, content] : it->second) {
        if (wanted.count(key + "@" + version) && contentOf(prof / rel) != content) {
          out.push_back("recorded " + key + " " + version + " lacks " + rel);
        }
      }
      // Nothing of an older version is left beside it.
      for (const char* kind : {"plugins", "patchers"}) {
        for (const auto& f : filesBelow(prof / "BepInEx" / kind / key)) {
          std::string rel = f.lexically_relative(prof).generic_string();
          bool known = std::any_of(it->second.begin(), it->second.end(),
                                   [&](const auto& e) { return e.first == rel; });
          if (!known) out.push_back("file beside recorded " + key + " " + version + ": " + rel);
        }
      }
    }
    for (const char* kind : {"plugins", "patchers"}) {
      std::error_code ec;
      if (!fs::is_directory(prof / "BepInEx" / kind, ec)) continue;
      for (const auto& e : fs::directory_iterator(prof / "BepInEx" / kind, ec)) {
        std::string key = e.path().filename().string();
        // An install in flight keeps its archive in the download folder
        // until the state names it; the next run takes its folders out.
        bool inFlight = false;
        for (const auto& f : filesBelow(w_.data() / "dl")) {
          inFlight = inFlight || f.filename().string().rfind(key + "-", 0) == 0;
        }
        if (!st.pkgs.count(key) && !inFlight) {
          out.push_back(std::string("package folder no record names: ") + kind + "/" + key);
        }
      }
    }
    auto kept = originalsKept({});
    out.insert(out.end(), kept.begin(), kept.end());
    return out;
  }

 private:
  static constexpr const char* id = "vh-main";

  LPkg pkg(const std::string& owner, const std::string& name, const std::string& version,
           const std::vector<ZipEntry>& entries) {
    LPkg p = w_.pkg(owner, name, version, entries);
    std::string key = owner + "-" + name;
    auto& files = files_[key + "@" + version];
    for (const auto& e : entries) {
      // The install rule for these names: plug-ins and patchers go into
      // folders of the package, configs into the shared folder (and stay
      // there, so they are not the package's), anything else among the
      // plug-ins.
      if (e.name.rfind("plugins/", 0) == 0) {
        files.push_back({"BepInEx/plugins/" + key + "/" + e.name.substr(8), e.content});
      } else if (e.name.rfind("patchers/", 0) == 0) {
        files.push_back({"BepInEx/patchers/" + key + "/" + e.name.substr(9), e.content});
      } else if (e.name.rfind("config/", 0) != 0) {
        files.push_back({"BepInEx/plugins/" + key + "/" + e.name, e.content});
      }
    }
    return p;
  }

  LGame game(const std::vector<LPkg>& ts) const {
    LGame g;
    g.id = id;
    g.steam = "892970";
    g.ts = ts;
    return g;
  }

  ProfileWorld w_;
  // "<key>@<version>" -> the files it puts into the profile, relative to it.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> files_;
};

}  // namespace

std::unique_ptr<Scene> makeScene(SceneKind kind) {
  switch (kind) {
    case SceneKind::plain:
      return std::make_unique<PlainScene>();
    case SceneKind::seven:
      return std::make_unique<SevenScene>();
    case SceneKind::valheim:
      return std::make_unique<ValheimScene>();
  }
  return nullptr;
}

}  // namespace twk::test
