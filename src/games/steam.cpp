#include "games/steam.h"

#include <re2/re2.h>

#include <thread>

#include "base/files.h"
#include "base/safe_join.h"
#include "core/i18n.h"
#include "games/game.h"
#include "platform/platform.h"

namespace twk {

namespace {

// The name of Steam's program inside its root folder, for systems that keep
// the root but no program path.
#ifdef _WIN32
constexpr const char* steamProgram = "steam.exe";
#else
constexpr const char* steamProgram = "steam";
#endif

// Steam's text files are read with two patterns rather than parsed: only the
// library paths and the install folder name matter here.
const RE2& vdfPathRe() {
  static const RE2 re(R"re("path"\s+"([^"]+)")re");
  return re;
}

const RE2& acfDirRe() {
  static const RE2 re(R"re("installdir"\s+"([^"]+)")re");
  return re;
}

// Library paths in libraryfolders.vdf are written with their backslashes
// doubled; each pair stands for one.
std::string undoubleBackslashes(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
  }
  return out;
}

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

// A folder pasted from the file manager often comes with quotes around it.
std::string cleanFolder(std::string_view dir) {
  dir = trimSpace(dir);
  while (!dir.empty() && dir.front() == '"') dir.remove_prefix(1);
  while (!dir.empty() && dir.back() == '"') dir.remove_suffix(1);
  return std::string(trimSpace(dir));
}

std::string replaceFirst(std::string text, std::string_view what, std::string_view with) {
  if (auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

}  // namespace

std::string steamExe() {
  auto v = platform::steamValues();
  if (!v.exe.empty()) return v.exe;
  if (!v.path.empty()) return utf8OfPath(pathFromUtf8(v.path) / steamProgram);
  return "";
}

std::string steamGameDir(const std::string& app) {
  auto v = platform::steamValues();
  return steamLibGameDir(pathFromUtf8(v.path.empty() ? v.installPath : v.path), app);
}

std::string steamLibGameDir(const std::filesystem::path& steamRoot, const std::string& app) {
  if (steamRoot.empty()) return "";
  // Steam lists its root among the libraries again; trying it twice is
  // cheaper than comparing paths that may be spelled differently.
  std::vector<std::filesystem::path> libs{steamRoot};
  if (auto vdf = readFile(steamRoot / "steamapps" / "libraryfolders.vdf")) {
    re2::StringPiece rest(*vdf);
    std::string lib;
    while (RE2::FindAndConsume(&rest, vdfPathRe(), &lib)) libs.push_back(pathFromUtf8(undoubleBackslashes(lib)));
  }
  for (const auto& lib : libs) {
    auto acf = readFile(lib / "steamapps" / pathFromUtf8("appmanifest_" + app + ".acf"));
    if (!acf) continue;
    std::string installDir;
    if (!RE2::PartialMatch(*acf, acfDirRe(), &installDir)) continue;
    // The game folder is where mods are unpacked and removed, so a manifest
    // must not name a folder outside its library's "common" folder (a rooted
    // path, a drive or ".." climbing out).
    auto dir = safeJoin(lib / "steamapps" / "common", installDir);
    if (!dir) continue;
    std::error_code ec;
    if (std::filesystem::is_directory(*dir, ec)) return utf8OfPath(*dir);
  }
  return "";
}

bool steamRunning() { return platform::processRunning("steam"); }

Result<void> ensureSteam(const SteamWait& wait) {
  if (steamRunning()) return {};
  std::string path = steamExe();
  if (path.empty()) {
    return fail(L("Steam wurde nicht gefunden – ist Steam installiert?", "Steam was not found – is Steam installed?"));
  }
  const std::string folder = utf8OfPath(pathFromUtf8(path).parent_path());
  if (auto r = startProgramEnv(path, folder, {}, {"-silent"}); !r) return r;
  for (int i = 0; i < wait.polls; ++i) {
    if (steamRunning()) break;
    std::this_thread::sleep_for(wait.interval);
  }
  // Steam answers as a process long before it takes links and launch
  // requests; the settling wait keeps the game start that follows from
  // getting lost. A Steam that never showed up is left to that start.
  std::this_thread::sleep_for(wait.settle);
  return {};
}

Result<void> startProgramEnv(const std::string& path, const std::string& dir, const std::vector<std::string>& env,
                             const std::vector<std::string>& args) {
  platform::ProgramRun run;
  run.argv.reserve(args.size() + 1);
  run.argv.push_back(path);
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.workDir = pathFromUtf8(dir);
  // A later entry for the same name wins, as it would at the end of an
  // environment block; an entry without "=" names no value and is dropped.
  for (const auto& entry : env) {
    auto eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    run.env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return platform::startProgram(run);
}

Result<void> startSteamGame(const std::filesystem::path& game, const std::string& exe, const std::string& steam,
                            const std::vector<std::string>& args) {
  // Started outside Steam, the game finds its id here; without it, it asks
  // Steam to start it again and ends.
  //
  // The program's path is absolute: a relative one would be looked up again
  // from inside the working folder the program starts in.
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(game, ec);
  if (ec) dir = game;
  (void)writeFileMode(dir / "steam_appid.txt", steam, std::filesystem::perms(0644));
  return startProgramEnv(utf8OfPath(dir / pathFromUtf8(exe)), utf8OfPath(dir),
                         {"SteamAppId=" + steam, "SteamGameId=" + steam}, args);
}

Result<void> setGameDir(const std::string& app, const std::string& dir) {
  static const RE2 appRe(R"(\d{1,10})");
  std::string folder = cleanFolder(dir);
  if (!RE2::FullMatch(app, appRe)) return fail("?");
  if (!folder.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(pathFromUtf8(folder), ec)) {
      return fail(L("Diesen Ordner gibt es nicht", "This folder does not exist"));
    }
    const auto& games = knownGames();
    if (auto it = games.find(app); it != games.end()) {
      if (!std::filesystem::exists(pathFromUtf8(folder) / pathFromUtf8(it->second.exe), ec)) {
        return fail(replaceFirst(L("In diesem Ordner liegt kein %s", "There is no %s in this folder"), "%s",
                                 it->second.exe));
      }
    }
  }
  // The folder is kept as the user wrote it; an empty one hands the game
  // back to Steam discovery.
  return changeSettings([&](settings& s) {
           if (folder.empty()) {
             s.gameDirs.erase(app);
           } else {
             s.gameDirs[app] = folder;
           }
         })
      .err;
}

bool steamIdOK(const std::string& steam) {
  if (steam.size() > 10) return false;
  for (char c : steam) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Error errNoGD() { return Error{"game.not_found", ErrorKind::noGameDir}; }

Result<fs::path> gameDir(const std::string& steam) {
  settings s = getSettings();
  if (auto it = s.gameDirs.find(steam); it != s.gameDirs.end() && !it->second.empty()) {
    // A folder the user named and later deleted falls back to discovery
    // without a word; the page asks again only when nothing is found.
    // A folder written into the settings by hand may be relative; the game
    // is started from inside it, so the folder is made absolute here, once.
    std::error_code ec;
    if (const fs::path named = pathFromUtf8(it->second); fs::is_directory(named, ec)) {
      fs::path dir = fs::absolute(named, ec);
      if (!ec) return dir.lexically_normal();
    }
  }
  if (std::string dir = steamGameDir(steam); !dir.empty()) return pathFromUtf8(dir);
  return tl::unexpected(errNoGD());
}

}  // namespace twk
