// The fake Steam world: a home with a Steam root and a second library, game
// folders with stand-in executables, a steam stand-in on a PATH folder, an
// APPDATA folder and a data root, all under one folder.
#include "steam_world.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

namespace twk::dev {

namespace fs = std::filesystem;

namespace {

struct FakeGame {
  const char* app;
  const char* installdir;
  std::vector<const char*> exes;
  bool secondLibrary;
};

// The games of the demo server: Valheim, 7 Days to Die, and the plain-mod game.
const FakeGame fakeGames[] = {
    {"892970", "Valheim", {"valheim.exe"}, false},
    {"251570", "7 Days To Die", {"7DaysToDie.exe", "7DaysToDie_EAC.exe"}, true},
    {"440900", "Conan Exiles", {"ConanSandbox.exe"}, true},
};

void write(const fs::path& p, const std::string& text, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  fs::permissions(p, mode);
}

// A single-quoted shell word.
std::string sq(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A stand-in that appends its name, arguments and Steam ids to a log.
std::string standIn(const fs::path& log) {
  return "#!/bin/sh\n"
         "printf '%s' \"$(basename \"$0\")\" >> " + sq(log.string()) + "\n"
         "for a in \"$@\"; do printf ' [%s]' \"$a\" >> " + sq(log.string()) + "; done\n"
         "printf ' SteamAppId=%s SteamGameId=%s cwd=%s\\n' \"$SteamAppId\" \"$SteamGameId\" \"$(pwd)\" >> " +
         sq(log.string()) + "\n";
}

std::string acf(const FakeGame& g) {
  return std::string("\"AppState\"\n{\n\t\"appid\"\t\t\"") + g.app + "\"\n\t\"name\"\t\t\"" + g.installdir +
         "\"\n\t\"installdir\"\t\t\"" + g.installdir + "\"\n}\n";
}

}  // namespace

int steamWorldMain(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    std::cerr << "usage: tidewick-devserver world <folder> [--server URL]\n";
    return 2;
  }
  fs::path top = fs::absolute(args[1]);
  std::string serverUrl;
  for (size_t i = 2; i + 1 < args.size(); ++i)
    if (args[i] == "--server") serverUrl = args[++i];

  fs::path home = top / "home";
  fs::path root = home / ".local" / "share" / "Steam";
  fs::path lib2 = top / "SteamLibrary";
  fs::path bin = top / "bin";
  fs::path appdata = top / "appdata";
  fs::path base = top / "root";
  fs::path log = top / "games.log";
  for (const auto& d : {root / "steamapps" / "common", lib2 / "steamapps" / "common", bin, appdata, base / "data", home / ".config"})
    fs::create_directories(d);

  // Steam lists its own root again as the first library.
  write(root / "steamapps" / "libraryfolders.vdf",
        "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + root.string() + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
            lib2.string() + "\"\n\t}\n}\n");
  std::error_code ec;
  fs::create_directories(home / ".steam", ec);
  fs::remove(home / ".steam" / "steam", ec);
  fs::create_directory_symlink(root, home / ".steam" / "steam", ec);

  for (const auto& g : fakeGames) {
    fs::path lib = g.secondLibrary ? lib2 : root;
    write(lib / "steamapps" / ("appmanifest_" + std::string(g.app) + ".acf"), acf(g));
    for (const char* exe : g.exes) write(lib / "steamapps" / "common" / g.installdir / exe, standIn(log), fs::perms(0755));
  }
  fs::create_directories(appdata / "7DaysToDie" / "Mods");
  // Like the real client, the steam stand-in stays running once started, so
  // the launcher finds Steam up and does not wait for it; it gives up after
  // ten minutes so that a demo left alone cleans up after itself.
  write(bin / "steam",
        standIn(top / "steam.log") + "i=0\nwhile [ \"$i\" -lt 600 ]; do sleep 1; i=$((i + 1)); done\n",
        fs::perms(0755));

  if (!serverUrl.empty()) write(base / "data" / "server.json", nlohmann::json{{"server", serverUrl}}.dump(), fs::perms(0600));

  std::cout << "export HOME=" << sq(home.string()) << "\n"
            << "export XDG_CONFIG_HOME=" << sq((home / ".config").string()) << "\n"
            << "export PATH=" << sq(bin.string()) << ":\"$PATH\"\n"
            << "export APPDATA=" << sq(appdata.string()) << "\n"
            << "export TWK_BASE=" << sq(base.string()) << "\n"
            << "export TWK_TEST_ANYURL=1\n";
  return 0;
}

}  // namespace twk::dev
