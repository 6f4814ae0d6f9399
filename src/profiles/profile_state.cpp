// The profile's state file, the package rules and the plan of a Valheim game.
#include "profiles/profile_state.h"

#include <re2/re2.h>

#include <cctype>
#include <system_error>

#include "base/files.h"
#include "base/safe_join.h"
#include "build_config.h"
#include "core/paths.h"
#include "net/url_parts.h"
#include "platform/platform.h"

namespace twk {

namespace {

const RE2& pkgNameRe() {
  static const RE2 re("^[A-Za-z0-9_]{1,80}-[A-Za-z0-9_]{1,120}$");
  return re;
}

std::string lowerAscii(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool onHost(const std::string& host, const std::string& allowed) {
  if (allowed.empty()) return false;
  if (host == allowed) return true;
  return host.size() > allowed.size() + 1 && host.compare(host.size() - allowed.size(), allowed.size(), allowed) == 0 &&
         host[host.size() - allowed.size() - 1] == '.';
}

std::map<std::string, std::string> textMap(const nlohmann::json& j) {
  std::map<std::string, std::string> out;
  if (!j.is_object()) return out;
  for (const auto& [k, v] : j.items()) {
    if (v.is_string()) out[k] = v.get<std::string>();
  }
  return out;
}

}  // namespace

std::vector<cfgItem> cfgItems(const std::vector<LCfg>& cfgs) {
  std::vector<cfgItem> out;
  out.reserve(cfgs.size());
  for (const auto& c : cfgs) out.push_back(cfgItem{c.name, c.sha, c.free});
  return out;
}

fs::path profileDir(const std::string& id) { return dataDir() / "profiles" / id; }

profState loadProf(const std::string& id) {
  profState st;
  if (!profileIdOK(id)) return st;
  auto text = readFile(profileDir(id) / "tidewick.json");
  if (!text) return st;
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object()) return st;
  if (auto it = j.find("pkgs"); it != j.end()) st.pkgs = textMap(*it);
  if (auto it = j.find("cfgs"); it != j.end()) st.cfgs = textMap(*it);
  return st;
}

Result<void> saveProf(const std::string& id, const profState& state) {
  if (!profileIdOK(id)) return fail("?");
  // nlohmann's object keeps its keys sorted, which is the file's order.
  nlohmann::json j = nlohmann::json::object();
  j["pkgs"] = state.pkgs;
  if (!state.cfgs.empty()) j["cfgs"] = state.cfgs;
  return writeFileAtomic(profileDir(id) / "tidewick.json", j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string full(const LPkg& pkg) { return pkg.owner + "-" + pkg.name; }

bool pkgKeyOK(const std::string& key) { return RE2::FullMatch(key, pkgNameRe()); }

bool pkgVersionOK(const std::string& version) {
  if (version.empty() || version.size() > 100 || version == "." || version == "..") return false;
  for (char c : version) {
    if (c < 0x20 || c > 0x7e || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

std::optional<fs::path> pkgArchivePath(const std::string& key, const std::string& version) {
  const fs::path dl = dataDir() / "dl";
  auto file = safeJoin(dl, key + "-" + version + ".zip");
  if (!file || file->parent_path() != dl) return std::nullopt;
  return file;
}

bool pkgURLOK(const LPkg& pkg) {
  if (pkg.src == "glim") return pkg.url.rfind("/api/launcher/plugin?", 0) == 0 && pkg.sha.size() == 64;
  auto parts = parseUrl(pkg.url);
  if (parts && parts->scheme == "https") {
    std::string host = lowerAscii(parts->host);
    return onHost(host, lowerAscii(TWK_PACKAGE_HOST)) || onHost(host, lowerAscii(TWK_PACKAGE_HOST2));
  }
  // The test switch lets plain addresses of a local test server through; it
  // never widens the host list for https.
  return parts && platform::envVar("TWK_TEST_ANYURL") == "1";
}

bool doorstopInGame(const fs::path& gameDir) {
  if (gameDir.empty()) return false;
  std::error_code ec;
  return fs::exists(gameDir / "winhttp.dll", ec);
}

fs::path pkgRemovalNote(const std::string& key) { return dataDir() / "dl" / (key + ".remove"); }

std::vector<std::string> cutRemovals(const std::string& id) {
  const std::string state = utf8OfPath(profileDir(id) / "tidewick.json");
  std::vector<std::string> keys;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dataDir() / "dl", ec)) {
    const fs::path& p = e.path();
    if (p.extension() != ".remove") continue;
    const std::string key = utf8OfPath(p.stem());
    if (pkgKeyOK(key) && readFile(p).value_or("") == state) keys.push_back(key);
  }
  return keys;
}

ModsPlan tsPlan(const LGame& game) {
  ModsPlan p;
  p.needed = true;
  if (auto dir = gameDir(valheimApp)) {
    p.gameDir = utf8OfPath(*dir);
  } else {
    p.noGame = true;
  }

  profState st = loadProf(game.id);
  // A package whose removal was cut off is loaded again.
  for (const auto& key : cutRemovals(game.id)) st.pkgs.erase(key);
  std::map<std::string, bool> listed;
  for (const auto& pkg : game.ts) {
    std::string key = full(pkg);
    listed[key] = true;
    auto it = st.pkgs.find(key);
    if (it == st.pkgs.end() || it->second != pkg.version) {
      ++p.load;
      p.bytes += pkg.size;
    }
  }
  for (const auto& [key, version] : st.pkgs) {
    if (!listed.count(key)) ++p.remove;
  }
  p.ready = p.load == 0 && p.remove == 0 && !p.noGame && doorstopInGame(pathFromUtf8(p.gameDir));
  return p;
}

}  // namespace twk
