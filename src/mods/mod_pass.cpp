#include "mods/mod_pass.h"

#include <re2/re2.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "base/files.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "mods/download.h"
#include "net/resume.h"

namespace twk {

namespace {

fs::path unpackNote(const std::string& key) { return dataDir() / "dl" / (key + ".unpack.json"); }

// Written before the first file of a removal goes, and dropped once the
// record no longer names the mod (or names a fresh copy of it): a removal
// cut off after it put a player's file back leaves every listed path on
// disk, so only this note tells that the mod is no longer whole.
fs::path removalNote(const std::string& key) { return dataDir() / "dl" / (key + ".remove"); }

// Size and change time of a file, to tell later whether it was written
// since; "" when it cannot be examined.
std::string stamp(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(pathFromUtf8(path), ec);
  if (ec) return "";
  const auto changed = fs::last_write_time(pathFromUtf8(path), ec);
  if (ec) return "";
  return std::to_string(size) + ":" + std::to_string(changed.time_since_epoch().count());
}

// Writes down, before its first file lands, what an unpack is about to do,
// so that the files of one cut off by a killed process are not left behind
// unnamed: the next run would take them for the player's, back them up and
// put them back when the mod goes.
Result<void> noteUnpack(const fs::path& note, const fs::path& record, const std::string& key,
                        const UnpackPaths& paths) {
  // A kept mod's file is overwritten without a backup; its stamp tells the
  // roll-back whether this unpack got to it.
  std::vector<std::string> stamps;
  for (const auto& p : paths.owned) stamps.push_back(stamp(p));
  nlohmann::json j{{"record", utf8OfPath(record)}, {"key", key},        {"fresh", paths.fresh},
                   {"owned", paths.owned},      {"stamps", stamps}, {"backup", paths.backup}};
  return writeFileAtomic(note, j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void dropNote(const fs::path& note) {
  std::error_code ec;
  fs::remove(note, ec);
}

}  // namespace

bool modWhole(const instMod& mod) {
  std::error_code ec;
  return !fs::exists(removalNote(mod.key), ec) && modOnDisk(mod);
}

void rollBackUnpacks() {
  const fs::path dl = dataDir() / "dl";
  std::error_code ec;
  std::vector<fs::path> notes;
  for (const auto& e : fs::directory_iterator(dl, ec)) {
    const std::string name = utf8OfPath(e.path().filename());
    const std::string tail = ".unpack.json";
    if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
      notes.push_back(e.path());
    }
  }
  for (const auto& note : notes) {
    auto j = nlohmann::json::parse(readFile(note).value_or(""), nullptr, false);
    try {
      if (j.is_object()) {
        const fs::path record = pathFromUtf8(j.at("record").get<std::string>());
        const std::string key = j.at("key").get<std::string>();
        const installed rec = readInstalled(record);
        bool recorded = std::any_of(rec.mods.begin(), rec.mods.end(), [&](const instMod& m) { return m.key == key; });
        if (!recorded) {
          // Everything it wrote goes, a kept mod's file it overwrote included
          // (that mod is then not whole and is loaded again); a kept mod's
          // file it did not get to stays; what it backed up comes back.
          instMod cut;
          cut.backup = j.at("backup").get<std::vector<std::string>>();
          cut.files = j.at("fresh").get<std::vector<std::string>>();
          const auto owned = j.at("owned").get<std::vector<std::string>>();
          const auto stamps = j.at("stamps").get<std::vector<std::string>>();
          for (size_t i = 0; i < owned.size(); ++i) {
            if (i >= stamps.size() || stamp(owned[i]) != stamps[i]) cut.files.push_back(owned[i]);
          }
          cut.files.insert(cut.files.end(), cut.backup.begin(), cut.backup.end());
          // What could not be taken out yet (a file held open) is tried
          // again by the next run, which finds the note still there.
          if (!removeMod(cut)) continue;
        }
      }
    } catch (const nlohmann::json::exception&) {
      // A note that cannot be read names nothing to take out.
    }
    dropNote(note);
  }
}

Result<void> checkKeys(const std::vector<LMod>& mods) {
  static const RE2 keyRe("[a-f0-9]{32}");
  for (const auto& m : mods) {
    if (!RE2::FullMatch(m.key, keyRe)) return tl::unexpected(errModList());
  }
  return {};
}

Result<std::vector<instMod>> removePass(const std::vector<instMod>& mods,
                                        const std::function<bool(const instMod&)>& keep, const ModEvents& events,
                                        const fs::path& record,
                                        const std::function<Result<void>(const std::vector<instMod>&)>& save) {
  // A run killed after the record was saved but before its notes went
  // leaves notes of mods this record no longer names.
  std::set<std::string> named;
  for (const auto& m : mods) named.insert(m.key);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dataDir() / "dl", ec)) {
    const fs::path p = e.path();
    if (p.extension() != ".remove" || named.count(utf8OfPath(p.stem()))) continue;
    if (readFile(p).value_or("") == utf8OfPath(record)) dropNote(p);
  }

  std::vector<instMod> rec = mods;
  std::vector<bool> stays(rec.size());
  std::vector<bool> gone(rec.size(), false);
  for (size_t i = 0; i < rec.size(); ++i) stays[i] = keep(rec[i]) && modWhole(rec[i]);
  std::vector<fs::path> notes;
  for (;;) {
    // Latest first: a mod recorded later wrote over the earlier ones, and
    // the earliest writer of a path holds the player's original.
    for (size_t i = rec.size(); i-- > 0;) {
      if (stays[i] || gone[i]) continue;
      const fs::path note = removalNote(rec[i].key);
      if (auto made = makeDirs(note.parent_path(), dataDirMode); !made) return tl::unexpected(made.error());
      if (auto noted = writeFileAtomic(note, utf8OfPath(record)); !noted) return tl::unexpected(noted.error());
      notes.push_back(note);
      events({{"step", "remove"}, {"name", rec[i].folder}});
      // A removal that cannot finish (a file held open by the running game)
      // ends the pass as a kill would: the record on disk still names every
      // mod, the notes stay, and the next run finishes what is left.
      if (auto removed = removeModAt(rec, i, stays); !removed) return tl::unexpected(removed.error());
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
  if (auto saved = save(kept); !saved) return tl::unexpected(saved.error());
  for (const auto& note : notes) dropNote(note);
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
    const fs::path note = unpackNote(mod.key);
    if (auto r = noteUnpack(note, run.record, mod.key, unpackPaths(archive, target->dir, target->flat, run.kept));
        !r) {
      dropPartial(archive);
      return r;
    }
    Unpacked out = unpack(archive, target->dir, target->flat, run.kept);
    dropPartial(archive);
    out.mod.key = mod.key;
    out.mod.folder = mod.folder;
    if (!out.err) {
      // The note stays while a file of the partial mod cannot go yet.
      if (removeMod(out.mod)) dropNote(note);
      return out.err;
    }

    loaded += mod.size;
    run.kept.mods.push_back(std::move(out.mod));
    if (auto r = run.save(run.kept.mods); !r) {
      // The record still lists only the mods before this one; the disk
      // must match it.
      if (removeMod(run.kept.mods.back())) dropNote(note);
      run.kept.mods.pop_back();
      return r;
    }
    // The record names a whole fresh copy: an older removal's note, left by
    // a run killed before it could drop it, no longer speaks of this mod.
    dropNote(removalNote(mod.key));
    dropNote(note);
    events({{"step", "done"}, {"key", mod.key}, {"name", mod.folder}});
  }
  return {};
}

}  // namespace twk
