#include "mods/mod_pass.h"

#include <re2/re2.h>

#include <set>
#include <system_error>

#include "base/files.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "mods/download.h"

namespace twk {

int loadPercent(int64_t part, int64_t whole) {
  if (whole < 1) return 100;
  return static_cast<int>(part * 100 / whole);
}

Error errModList() {
  return Error{L("Unverständliche Mod-Liste vom Server", "Unclear mod list from the server")};
}

Result<void> checkKeys(const std::vector<LMod>& mods) {
  static const RE2 keyRe("[a-f0-9]{32}");
  for (const auto& m : mods) {
    if (!RE2::FullMatch(m.key, keyRe)) return tl::unexpected(errModList());
  }
  return {};
}

std::vector<instMod> removePass(const std::vector<instMod>& mods, const std::function<bool(const instMod&)>& keep,
                                const ModEvents& events) {
  std::vector<instMod> rec = mods;
  std::vector<bool> stays(rec.size());
  std::vector<bool> gone(rec.size(), false);
  for (size_t i = 0; i < rec.size(); ++i) stays[i] = keep(rec[i]) && modOnDisk(rec[i]);
  for (;;) {
    // Latest first: a mod recorded later wrote over the earlier ones, and
    // the earliest writer of a path holds the player's original.
    for (size_t i = rec.size(); i-- > 0;) {
      if (stays[i] || gone[i]) continue;
      events({{"step", "remove"}, {"name", rec[i].folder}});
      removeModAt(rec, i, stays);
      gone[i] = true;
    }
    // A removal takes a file that an earlier staying mod shared; that mod is
    // no longer whole and goes as well, to be loaded again.
    bool more = false;
    for (size_t i = 0; i < rec.size(); ++i) {
      if (stays[i] && !modOnDisk(rec[i])) {
        stays[i] = false;
        more = true;
      }
    }
    if (!more) break;
  }
  std::vector<instMod> kept;
  for (size_t i = 0; i < rec.size(); ++i) {
    if (stays[i]) kept.push_back(std::move(rec[i]));
  }
  return kept;
}

LoadList announcePlan(const std::vector<LMod>& mods, const std::vector<instMod>& kept, const ModEvents& events) {
  std::set<std::string> have;
  for (const auto& m : kept) have.insert(m.key);
  LoadList list;
  auto rows = nlohmann::json::array();
  for (const auto& m : mods) {
    bool there = have.count(m.key) > 0;
    rows.push_back({{"key", m.key}, {"name", m.folder}, {"size", m.size}, {"have", there}});
    if (!there) {
      list.mods.push_back(m);
      list.total += m.size;
    }
  }
  events({{"step", "plan"}, {"mods", rows}, {"total", list.total}});
  return list;
}

Result<void> loadMods(const LoadList& list, ModLoad& run, const ModEvents& events) {
  const int of = static_cast<int>(list.mods.size());
  int64_t loaded = 0;
  for (int n = 1; n <= of; ++n) {
    const LMod& mod = list.mods[n - 1];
    auto target = run.target(mod);
    if (!target) return tl::unexpected(target.error());

    fs::path archive = dataDir() / "dl" / (mod.key + ".zip");
    auto progress = [&](int64_t got) {
      events({{"step", "load"},
              {"key", mod.key},
              {"name", mod.folder},
              {"pct", loadPercent(got + loaded, list.total)},
              {"one", loadPercent(got, mod.size)},
              {"n", n},
              {"of", of}});
    };
    if (auto r = download(run.kept.server, archive, progress, mod); !r) return r;

    events({{"step", "unpack"}, {"key", mod.key}, {"name", mod.folder}, {"n", n}, {"of", of}});
    Unpacked out = unpack(archive, target->dir, target->flat, run.kept);
    std::error_code ec;
    fs::remove(archive, ec);
    out.mod.key = mod.key;
    out.mod.folder = mod.folder;
    if (!out.err) {
      removeMod(out.mod);
      return out.err;
    }

    loaded += mod.size;
    run.kept.mods.push_back(std::move(out.mod));
    if (auto r = run.save(run.kept.mods); !r) {
      // The record still lists only the mods before this one; the disk
      // must match it.
      removeMod(run.kept.mods.back());
      run.kept.mods.pop_back();
      return r;
    }
    events({{"step", "done"}, {"key", mod.key}, {"name", mod.folder}});
  }
  return {};
}

}  // namespace twk
