// The launch of a Valheim profile game.
#include "profiles/valheim_launch.h"

#include <array>
#include <system_error>

#include "base/base64.h"
#include "base/files.h"
#include "core/i18n.h"
#include "games/steam.h"
#include "profiles/profile_state.h"
#include "profiles/profile_sync.h"
#include "server/community.h"

namespace twk {

namespace {

constexpr fs::perms secretMode = fs::perms(0600);

// Trimmed, with tabs and line breaks inside turned into blanks, so that no
// value from the server can break a line or a field of the files.
std::string clean(std::string_view v) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  auto first = v.find_first_not_of(blanks);
  if (first == std::string_view::npos) return "";
  v = v.substr(first, v.find_last_not_of(blanks) - first + 1);
  std::string out(v);
  for (auto& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// Writes the game's banner as the server's icon; the icon path below the
// config folder, or "" when there is no usable picture.
std::string writeIcon(const fs::path& cfgDir, const LGame& game) {
  auto url = banner(game.id, game.banner);
  if (!url || url->rfind("data:image/", 0) != 0) return "";
  constexpr std::string_view marker = ";base64,";
  auto at = url->find(marker);
  if (at == std::string::npos) return "";
  auto bytes = unbase64(std::string_view(*url).substr(at + marker.size()));
  if (!bytes) return "";
  if (!makeDirs(cfgDir / "Harborcall-icons", profDirMode)) return "";
  static const std::array<std::pair<std::string_view, std::string_view>, 3> types{
      {{"data:image/png", ".png"}, {"data:image/jpeg", ".jpg"}, {"data:image/jpg", ".jpg"}}};
  std::string_view type = std::string_view(*url).substr(0, at);
  for (const auto& [prefix, ext] : types) {
    if (type != prefix) continue;
    std::string name = "server" + std::string(ext);
    if (!writeFileMode(cfgDir / "Harborcall-icons" / name, *bytes, fs::perms(0644))) return "";
    return "Harborcall-icons/" + name;
  }
  return "";
}

}  // namespace

Result<void> prepareConnect(const fs::path& profile, const LGame& game) {
  const fs::path cfgDir = profile / "BepInEx" / "config";
  std::error_code ec;
  fs::remove(cfgDir / "Harborcall.cfg", ec);
  fs::remove(cfgDir / "Harborcall-server.txt", ec);
  fs::remove_all(cfgDir / "Harborcall-icons", ec);
  if (!game.connect || game.address.empty()) return {};

  if (auto r = makeDirs(cfgDir, profDirMode); !r) return r;
  const std::string address = clean(game.address);
  const std::string password = clean(game.password);
  // The plug-in reads the password from here; the file is the player's
  // alone and is deleted again at the next start.
  std::string cfg = "# written by Tidewick at every start\r\nserver=" + address + "\r\npassword=" + password + "\r\n";
  if (auto r = writeFileMode(cfgDir / "Harborcall.cfg", cfg, secretMode); !r) return r;

  std::string icon = writeIcon(cfgDir, game);
  std::string label = clean(game.label.empty() ? game.id : game.label);
  std::string list = "# written by Tidewick at every start (Harborcall's server window)\r\nlang=" + lang() + "\r\n" +
                     label + "\t" + address + "\t" + password + "\t1\t" + icon + "\r\n";
  return writeFileMode(cfgDir / "Harborcall-server.txt", list, secretMode);
}

std::vector<std::string> doorstopArgs(const fs::path& prof) {
  const std::string target = utf8OfPath(prof / "BepInEx" / "core" / "BepInEx.Preloader.dll");
  std::vector<std::string> args{"-applaunch",          valheimApp, "--doorstop-enable",          "true",
                                "--doorstop-target",   target,     "--doorstop-enabled",         "true",
                                "--doorstop-target-assembly", target};
  std::error_code ec;
  if (fs::is_directory(prof / "unstripped_corlib", ec)) {
    const std::string corlib = utf8OfPath(prof / "unstripped_corlib");
    args.insert(args.end(), {"--mono-dll-search-path-override", corlib, "--doorstop-mono-dll-search-path-override", corlib});
  }
  return args;
}

Result<nlohmann::json> playTS(const LGame& game, const ModEvents& events) {
  if (auto r = syncTS(game, events); !r) {
    if (r.error().kind == ErrorKind::noGameDir) return nlohmann::json{{"noGame", true}};
    return tl::unexpected(r.error());
  }
  std::error_code ec;
  const fs::path prof = fs::absolute(profileDir(game.id), ec);
  if (ec) return tl::unexpected(fileError(profileDir(game.id), ec));
  auto args = doorstopArgs(prof);
  if (auto r = prepareConnect(prof, game); !r) return tl::unexpected(r.error());

  std::string steam = steamExe();
  if (steam.empty()) return fail(L("Steam wurde nicht gefunden – ist Steam installiert?", "Steam was not found – is Steam installed?"));
  if (auto r = startProgramEnv(steam, utf8OfPath(pathFromUtf8(steam).parent_path()), {}, args); !r) {
    return tl::unexpected(r.error());
  }
  return nlohmann::json{{"started", "profile"}};
}

}  // namespace twk
