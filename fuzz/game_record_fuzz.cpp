// The game record as the page passes it back with every game call. The
// input is the JSON text of the call's argument.
//
// Properties: decoding either gives a record or throws nlohmann's error
// (which the bridge answers as an undecodable argument), never anything
// else and never undefined behaviour; the decoded record holds exactly the
// listed keys' values; the kind follows from the record alone.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "games/game.h"

namespace {

using nlohmann::json;
using twk::fuzz::check;

std::string text(const json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() || it->is_null() ? std::string() : it->get<std::string>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  json j = json::parse(input, nullptr, false);
  if (j.is_discarded()) return 0;
  twk::LGame g;
  try {
    g = j.get<twk::LGame>();
  } catch (const json::exception&) {
    return 0;
  }
  check(j.is_object(), "only an object decodes");
  for (const char* key : {"id", "label", "steam", "join", "address", "connectFolder", "password", "banner"}) {
    std::string want = text(j, key);
    const std::string& got = std::string_view(key) == "id"              ? g.id
                             : std::string_view(key) == "label"         ? g.label
                             : std::string_view(key) == "steam"         ? g.steam
                             : std::string_view(key) == "join"          ? g.join
                             : std::string_view(key) == "address"       ? g.address
                             : std::string_view(key) == "connectFolder" ? g.connectFolder
                             : std::string_view(key) == "password"      ? g.password
                                                                        : g.banner;
    check(got == want, "a text key decodes to its value", key);
  }
  auto count = [&](const char* key) {
    auto it = j.find(key);
    return it == j.end() || it->is_null() ? size_t{0} : it->size();
  };
  check(g.mods.size() == count("mods") && g.ts.size() == count("ts") && g.cfgs.size() == count("cfgs"),
        "every list entry decodes");
  for (size_t i = 0; i < g.mods.size(); ++i) {
    const json& m = j["mods"][i];
    check(g.mods[i].key == text(m, "key") && g.mods[i].sha256 == text(m, "sha256") &&
              g.mods[i].folder == text(m, "folder") && g.mods[i].target == text(m, "target"),
          "a mod's texts decode");
  }
  twk::GameKind kind = twk::gameKind(g);
  twk::GameKind want = !g.ts.empty()                                ? twk::GameKind::thunderstore
                       : g.steam == "251570" && !g.mods.empty()     ? twk::GameKind::sevenDays
                                                                    : twk::GameKind::plain;
  check(kind == want, "the kind follows the record");
  return 0;
}
