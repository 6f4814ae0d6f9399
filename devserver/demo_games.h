#pragma once
// The demo community's game servers: the games answer and every file it
// points at (mod archives, packages, community plug-ins, config files and
// banner pictures), all made in memory at start. Fixed after construction,
// so it is read from any thread without a lock.
#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace twk::dev {

struct Picture {
  std::string type;  // content type
  std::string bytes;
};

struct DemoGames {
  nlohmann::ordered_json games;  // the games answer, in the library's order
  std::map<std::pair<std::string, std::string>, std::string> modFiles;  // (game, key) → archive
  std::map<std::pair<std::string, std::string>, std::string> cfgFiles;  // (game, name) → file
  std::map<std::pair<std::string, std::string>, std::string> plugins;   // (name, version) → archive
  std::map<std::string, std::string> packages;  // path on the package host → archive
  std::map<std::string, Picture> banners;       // game id → picture
};

// Builds everything; package addresses point at packageHost.
DemoGames buildDemoGames(const std::string& packageHost);

}  // namespace twk::dev
