// The server's config files in a Valheim profile, kept in line with the
// catalogue while the member's own values survive new server versions.
#include "configs/cfg_sync.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/files.h"
#include "base/safe_join.h"
#include "base/sha256.h"
#include "configs/bep_cfg.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "net/http_client.h"
#include "server/api.h"

namespace twk {

namespace {

// The most of a config file that is read from the server; a longer file
// fails its hash check.
constexpr size_t cfgMaxBytes = 2u << 20;

constexpr std::filesystem::perms gameDirMode = std::filesystem::perms(0755);

std::string errCfgList() { return L("Unverständliche Config-Liste vom Server", "Unclear config list from the server"); }

// A member's file worth merging: not blank and no binary content.
bool mergeable(const std::string& text) {
  return text.find('\0') == std::string::npos &&
         text.find_first_not_of(" \t\n\v\f\r") != std::string::npos;
}

// identity -> value; later duplicates win.
std::map<std::string, std::string> valuesOf(const std::string& text) {
  std::map<std::string, std::string> vals;
  for (const CfgEntry& e : parseBepCfg(text)) vals[cfgIdentity(e.section, e.key)] = e.value;
  return vals;
}

// The server's new version with the member's own values written into the
// settings it still has. A value counts as the member's own when the base
// (the server version last written) lacks the setting or holds another
// value; without a base every value counts.
std::string mergeCfg(const std::string& mine, const std::string& theirs, const std::optional<std::string>& base) {
  std::map<std::string, std::string> theirVals = valuesOf(theirs);
  std::map<std::string, std::string> baseVals;
  if (base) baseVals = valuesOf(*base);
  std::map<std::string, std::string> carried;
  for (const CfgEntry& e : parseBepCfg(mine)) {
    std::string id = cfgIdentity(e.section, e.key);
    if (!theirVals.contains(id)) continue;
    auto b = baseVals.find(id);
    if (b != baseVals.end() && b->second == e.value) continue;
    carried[id] = e.value;
  }
  return setBepCfg(theirs, carried);
}

// While a free config is written, its new base waits beside the old one as
// "<hash of the text written into the profile>\n<the server's bytes>": a run
// cut off between the two writes would otherwise leave a file the launcher
// wrote beside a base that does not match it, and the next run would take
// the launcher's own values for the member's.
fs::path pendingBasePath(const std::string& id, const std::string& name) {
  return withSuffix(cfgBasePath(id, name), ".next");
}

// Finishes what a cut-off run left: when the profile's file is the text the
// pending base was written for, that base becomes the base; otherwise the
// file was never written and the old base still holds.
void settlePendingBase(const std::string& id, const cfgItem& c, const fs::path& path) {
  const fs::path pending = pendingBasePath(id, c.name);
  std::error_code ec;
  if (!fs::exists(pending, ec)) return;
  auto text = readFile(pending);
  if (!text) return;
  if (text->size() > 64 && (*text)[64] == '\n' && fileSHA(path) == text->substr(0, 64)) {
    if (!writeFileAtomic(cfgBasePath(id, c.name), std::string_view(*text).substr(65))) return;
  }
  fs::remove(pending, ec);
}

// One config of the catalogue into the profile.
Result<void> syncOne(const std::string& id, const cfgItem& c, cfgShas& applied) {
  fs::path path = cfgPath(id, c.name);
  // A write that a killed run staged and never renamed is dropped: a file
  // that stays current is not written again, so nothing else would.
  dropStaging(path);
  if (c.free) {
    dropStaging(cfgBasePath(id, c.name));
    dropStaging(pendingBasePath(id, c.name));
    settlePendingBase(id, c, path);
  }
  std::string have = fileSHA(path);
  auto rec = applied.find(c.name);
  std::string recorded = rec == applied.end() ? "" : rec->second;

  if (have == c.sha) {
    // Current, but not recorded as applied: the run that wrote it was cut
    // off, maybe before its base copy was renewed. The file is exactly the
    // server's version, so it is the base.
    if (c.free && recorded != c.sha) {
      if (auto bytes = readFile(path)) keepCfgBase(id, c.name, *bytes, c);
    }
    applied[c.name] = c.sha;
    return {};
  }

  // A free file that differs from what was last recorded is the member's,
  // unless it is exactly the base: the server's version as the launcher last
  // wrote it, recorded or not.
  std::optional<std::string> mine;
  if (c.free && !have.empty() && have != recorded && have != fileSHA(cfgBasePath(id, c.name))) {
    if (c.sha == recorded) return {};
    // Only BepInEx's own format can be merged; any other edited file
    // waits for the member to reset it.
    if (!isBepCfgName(c.name)) return {};
    if (auto text = readFile(path); text && mergeable(*text)) mine = std::move(*text);
  }

  // The download comes before any write, so a failed one leaves the
  // member's file as it was.
  auto fresh = fetchCfg(id, c);
  if (!fresh) return tl::unexpected(named(c.name, fresh.error()));

  std::string out = *fresh;
  if (mine) {
    std::optional<std::string> base;
    if (auto b = readFile(cfgBasePath(id, c.name))) base = std::move(*b);
    out = mergeCfg(*mine, *fresh, base);
  }

  if (c.free) {
    const fs::path pending = pendingBasePath(id, c.name);
    if (auto made = makeDirs(pending.parent_path(), dataDirMode); !made) return made;
    if (auto noted = writeFileAtomic(pending, sha256Hex(out) + "\n" + *fresh); !noted) return noted;
  }
  if (auto made = makeDirs(path.parent_path(), gameDirMode); !made) return made;
  if (auto written = writeFileAtomic(path, out); !written) return written;
  if (c.free) settlePendingBase(id, c, path);
  applied[c.name] = c.sha;
  return {};
}

}  // namespace

std::string fileSHA(const fs::path& path) {
  // A folder opens like a file and reads as empty; it is no file at all.
  std::error_code ec;
  if (fs::is_directory(path, ec)) return "";
  auto bytes = readFile(path);
  return bytes ? sha256Hex(*bytes) : "";
}

bool cfgNameOK(const std::string& name) {
  static const RE2 cfgNameRe(R"(^[A-Za-z0-9_.+@() ,'&-]{1,120}(/[A-Za-z0-9_.+@() ,'&-]{1,120}){0,4}$)");
  // Names Windows reads otherwise ("aux.cfg" is a device, "x.cfg." is
  // "x.cfg") are refused on every system, as an archive's entries are.
  if (!RE2::FullMatch(name, cfgNameRe) || !portableName(name)) return false;
  size_t from = 0;
  while (true) {
    size_t at = name.find('/', from);
    std::string seg = name.substr(from, at == std::string::npos ? at : at - from);
    if (seg == "." || seg == "..") return false;
    if (at == std::string::npos) return true;
    from = at + 1;
  }
}

bool isBepCfgName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return tail == ".cfg";
}

fs::path cfgPath(const std::string& id, const std::string& name) {
  return dataDir() / "profiles" / id / "BepInEx" / "config" / name;
}

fs::path cfgBasePath(const std::string& id, const std::string& name) { return dataDir() / "cfgbase" / id / name; }

Result<std::string> fetchCfg(const std::string& id, const cfgItem& cfg) {
  std::string body;
  HttpSink sink{nullptr, [&](std::string_view piece) {
                  body.append(piece.substr(0, cfgMaxBytes - body.size()));
                  return body.size() < cfgMaxBytes;
                }};
  auto head = apiGetRaw("/api/launcher/cfgfile?game=" + queryEscape(id) + "&name=" + queryEscape(cfg.name), sink);
  if (!head) return tl::unexpected(head.error());
  if (head->status != 200) return fail(errText(errorCode(body), head->status));
  if (sha256Hex(body) != cfg.sha) {
    return fail(L("Config kam verändert an – bitte noch einmal", "A config arrived changed – please try again"));
  }
  return body;
}

void keepCfgBase(const std::string& id, const std::string& name, const std::string& bytes, const cfgItem& cfg) {
  if (!cfg.free || !profileIdOK(id) || !cfgNameOK(name)) return;
  fs::path path = cfgBasePath(id, name);
  if (!makeDirs(path.parent_path(), dataDirMode)) return;
  (void)writeFileAtomic(path, bytes);
}

Result<void> syncCfgs(const std::string& id, const std::vector<cfgItem>& cfgs, cfgShas& applied) {
  if (!profileIdOK(id)) return fail("?");
  for (const cfgItem& c : cfgs) {
    if (!cfgNameOK(c.name)) return fail(errCfgList());
    if (auto done = syncOne(id, c, applied); !done) return done;
  }
  return {};
}

void to_json(nlohmann::json& j, const CfgRow& r) {
  j = nlohmann::json{{"name", r.name}, {"free", r.free}, {"have", r.have}, {"changed", r.changed}};
}

std::vector<CfgRow> cfgList(const std::string& id, const std::vector<cfgItem>& cfgs) {
  bool idOK = profileIdOK(id);
  std::vector<CfgRow> rows;
  for (const cfgItem& c : cfgs) {
    if (!cfgNameOK(c.name)) continue;
    std::string h = idOK ? fileSHA(cfgPath(id, c.name)) : "";
    rows.push_back(CfgRow{c.name, c.free, !h.empty(), !h.empty() && h != c.sha});
  }
  return rows;
}

Result<cfgItem> findCfg(const std::string& name, const std::vector<cfgItem>& cfgs) {
  for (const cfgItem& c : cfgs) {
    if (c.name == name && cfgNameOK(c.name)) return c;
  }
  return fail(L("Diese Config gibt es auf dem Server nicht (mehr)", "This config does not exist on the server (any more)"));
}

}  // namespace twk
