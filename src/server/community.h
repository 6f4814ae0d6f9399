#pragma once
// The community calls the page relays: games, news, the shop and coin
// functions, and the games' banner pictures.
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace twk {

// GET /api/launcher/games and /news: the answers as JSON text.
Result<std::string> games();
Result<std::string> news();
// POST /api/launcher/news/save with the item; the answer as JSON text.
Result<std::string> newsSave(const std::string& itemJson);
// POST /api/launcher/news/delete with the id.
Result<void> newsDelete(const std::string& id);

// goShop: one of the relay calls by name with the page's argument map.
// GET sends the text values as a sorted query, POST the whole map.
Result<std::string> shop(const std::string& name, const nlohmann::json& args);

// goBanner: the game's banner as a data URL, kept per game and banner
// version; "" when the server has no picture.
Result<std::string> banner(const std::string& game, const std::string& version);

}  // namespace twk
