// The synchronisation of a Valheim profile.
#include "profiles/profile_sync.h"

#include <algorithm>
#include <deque>
#include <map>
#include <system_error>
#include <vector>

#include "base/files.h"
#include "base/folder_links.h"
#include "configs/cfg_sync.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "games/steam.h"
#include "net/resume.h"
#include "profiles/package_download.h"
#include "profiles/package_install.h"
#include "profiles/profile_state.h"

namespace twk {

const char* const doorstopOff =
    "# written by Tidewick: off here – Tidewick switches BepInEx on when it starts Valheim with a profile\n"
    "[General]\n"
    "enabled = false\n"
    "\n"
    "[UnityDoorstop]\n"
    "enabled=false\n";

namespace {

// A package whose install a killed run cut off has files in its folders
// that the state does not name. Its archive is still in the download folder
// (data/dl/<key>-<version>.zip goes only once the state names the package),
// and that is how it is found: the folders of such a key go before anything
// else, so that a package the server dropped meanwhile is not left to load
// with the game. A package the state names is never touched here.
void rollBackPackages(const fs::path& prof, const profState& st) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dataDir() / "dl", ec)) {
    if (e.path().extension() != ".zip") continue;
    const std::string stem = utf8OfPath(e.path().stem());
    size_t first = stem.find('-');
    size_t second = first == std::string::npos ? first : stem.find('-', first + 1);
    if (second == std::string::npos) continue;
    const std::string key = stem.substr(0, second);
    if (!pkgKeyOK(key) || st.pkgs.count(key)) continue;
    removeTree(prof / "BepInEx" / "plugins" / key);
    removeTree(prof / "BepInEx" / "patchers" / key);
  }
}

}  // namespace

int64_t fileSize(const fs::path& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

Result<void> putDoorstop(const fs::path& profile, const fs::path& gameDir) {
  std::error_code ec;
  const fs::path lib = profile / "winhttp.dll";
  if (!fs::exists(lib, ec)) {
    return fail(L("BepInEx fehlt im Profil – bitte noch einmal installieren",
                  "BepInEx is missing in the profile – please install again"));
  }
  // The switched-off settings go first: a proxy library that a kill left
  // without them would load BepInEx into every start of Valheim.
  if (auto r = writeFileMode(gameDir / "doorstop_config.ini", doorstopOff, fs::perms(0644)); !r) return r;
  if (fileSize(lib) != fileSize(gameDir / "winhttp.dll")) {
    if (auto r = copyFile(lib, gameDir / "winhttp.dll"); !r) {
      std::string text = L("Konnte nicht in den Valheim-Ordner schreiben: %s",
                            "Could not write into the Valheim folder: %s");
      return fail(text.replace(text.find("%s"), 2, r.error().text));
    }
  }
  return {};
}

Result<void> syncTS(const LGame& game, const ModEvents& events) {
  std::lock_guard lock(modsMu);
  if (!profileIdOK(game.id)) return fail("?");
  auto valheim = gameDir(valheimApp);
  if (!valheim) return tl::unexpected(valheim.error());

  const fs::path prof = profileDir(game.id);
  if (auto r = makeDirs(prof / "BepInEx" / "plugins", profDirMode); !r) return r;
  // What a killed run staged and never renamed goes first.
  dropStagedNotes();
  dropLoneNotes(dataDir() / "dl");
  dropStaging(prof / "tidewick.json");
  profState st = loadProf(game.id);

  std::map<std::string, const LPkg*> wanted;
  for (const auto& pkg : game.ts) {
    std::string key = full(pkg);
    if (!pkgKeyOK(key) || !pkgVersionOK(pkg.version) || !pkgURLOK(pkg)) return tl::unexpected(errModList());
    wanted[key] = &pkg;
  }
  rollBackPackages(prof, st);

  // A package whose removal was cut off is not whole, whatever the state
  // says: it goes again, and is installed anew if it is still wanted.
  const fs::path state = prof / "tidewick.json";
  const std::vector<std::string> cut = cutRemovals(game.id);
  for (auto it = st.pkgs.begin(); it != st.pkgs.end();) {
    auto w = wanted.find(it->first);
    const bool whole = std::find(cut.begin(), cut.end(), it->first) == cut.end();
    if (whole && w != wanted.end() && w->second->version == it->second) {
      ++it;
      continue;
    }
    // Only a damaged state file holds a key that could not name a folder;
    // it is forgotten without touching anything.
    if (pkgKeyOK(it->first)) {
      events({{"step", "remove"}, {"name", it->first}});
      if (auto made = makeDirs(pkgRemovalNote(it->first).parent_path(), dataDirMode); !made) {
        return tl::unexpected(made.error());
      }
      if (auto noted = writeFileAtomic(pkgRemovalNote(it->first), utf8OfPath(state)); !noted) {
        return tl::unexpected(noted.error());
      }
      removeTree(prof / "BepInEx" / "plugins" / it->first);
      removeTree(prof / "BepInEx" / "patchers" / it->first);
    }
    it = st.pkgs.erase(it);
  }
  if (auto r = saveProf(game.id, st); !r) return r;
  // The state names none of them now.
  for (const auto& key : cutRemovals(game.id)) {
    std::error_code ec;
    fs::remove(pkgRemovalNote(key), ec);
  }

  // The pack goes first: every other package needs BepInEx beneath it.
  std::deque<const LPkg*> work;
  int64_t total = 0;
  auto rows = nlohmann::json::array();
  for (const auto& pkg : game.ts) {
    std::string key = full(pkg);
    auto have = st.pkgs.find(key);
    bool there = have != st.pkgs.end() && have->second == pkg.version;
    rows.push_back({{"key", key}, {"name", pkg.name + " " + pkg.version}, {"size", pkg.size}, {"have", there}});
    if (there) continue;
    if (pkg.pack) {
      work.push_front(&pkg);
    } else {
      work.push_back(&pkg);
    }
    total += pkg.size;
  }
  events({{"step", "plan"}, {"mods", rows}, {"total", total}});

  const int of = static_cast<int>(work.size());
  int64_t done = 0;
  for (int n = 1; n <= of; ++n) {
    const LPkg& pkg = *work[n - 1];
    const std::string key = full(pkg);
    const auto archive = pkgArchivePath(key, pkg.version);
    if (!archive) return tl::unexpected(errModList());
    const fs::path& file = *archive;

    Result<void> got;
    if (pkg.src == "glim") {
      got = downloadTW(pkg.url, file, pkg.sha);
    } else {
      got = downloadURL(pkg.url, file, pkg.size, [&](int64_t bytes) {
        events({{"step", "load"},
                {"key", key},
                {"name", pkg.name},
                {"pct", loadPercent(done + bytes, total)},
                {"one", std::min(100, loadPercent(bytes, pkg.size))},
                {"n", n},
                {"of", of}});
      });
    }
    if (!got) return tl::unexpected(named(pkg.name, got.error()));

    events({{"step", "unpack"}, {"key", key}, {"name", pkg.name}, {"n", n}, {"of", of}});
    Result<void> put = pkg.pack ? installPack(file, prof) : installPkg(file, prof, key);
    if (!put) {
      dropPartial(file);
      return tl::unexpected(named(pkg.name, put.error()));
    }

    done += pkg.size;
    st.pkgs[key] = pkg.version;
    if (auto r = saveProf(game.id, st); !r) return r;
    // Only now: until the state names the package, its archive marks the
    // install as unfinished for a run after a kill.
    dropPartial(file);
    events({{"step", "done"}, {"key", key}});
  }

  if (!game.cfgs.empty()) {
    events({{"step", "cfgs"}});
    if (auto r = syncCfgs(game.id, cfgItems(game.cfgs), st.cfgs); !r) return r;
    if (auto r = saveProf(game.id, st); !r) return r;
  }

  return putDoorstop(prof, *valheim);
}

}  // namespace twk
