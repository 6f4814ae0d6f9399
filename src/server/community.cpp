#include "server/community.h"

#include <map>
#include <mutex>

#include "base/base64.h"
#include "net/http_client.h"
#include "server/api.h"
#include "server/conf.h"

namespace twk {

namespace {

// A call of the page: signed_out reaches the page as plain text.
Result<std::string> pageCall(const std::string& method, const std::string& path,
                             const std::optional<nlohmann::json>& in, Decode out) {
  auto r = apiWith(httpCli(), method, path, in, out);
  if (!r) return tl::unexpected(pageError(r.error()));
  return r;
}

struct shopCall {
  const char* method;
  const char* path;
};

const std::map<std::string, shopCall>& shopCalls() {
  static const std::map<std::string, shopCall> calls{
      {"wallet", {"GET", "/api/launcher/shop/wallet"}},
      {"items", {"GET", "/api/launcher/shop/items"}},
      {"name", {"POST", "/api/launcher/shop/name"}},
      {"buy", {"POST", "/api/launcher/shop/buy"}},
      {"review", {"GET", "/api/launcher/shop/review"}},
      {"release", {"POST", "/api/launcher/shop/release"}},
      {"coins", {"GET", "/api/launcher/coins"}},
      {"book", {"POST", "/api/launcher/coins/book"}},
      {"history", {"GET", "/api/launcher/coins/history"}},
      {"team", {"GET", "/api/launcher/team"}},
      {"teamset", {"POST", "/api/launcher/team/set"}},
      {"nameconfirm", {"POST", "/api/launcher/shop/nameconfirm"}},
      {"bases", {"POST", "/api/launcher/bases"}},
      {"basesclaim", {"POST", "/api/launcher/bases/claim"}},
      {"mapstate", {"POST", "/api/launcher/map/state"}},
      {"mappic", {"POST", "/api/launcher/map/pic"}},
      {"maptiles", {"POST", "/api/launcher/map/tiles"}},
  };
  return calls;
}

std::mutex bannerMu;
std::map<std::string, std::string> bannerCache;

constexpr size_t bannerMax = 2u << 20;

}  // namespace

Result<std::string> games() { return pageCall("GET", "/api/launcher/games", std::nullopt, Decode::json); }

Result<std::string> news() { return pageCall("GET", "/api/launcher/news", std::nullopt, Decode::json); }

Result<std::string> newsSave(const std::string& itemJson) {
  // The item goes to the server as the page wrote it; only its form is checked.
  auto item = nlohmann::json::parse(itemJson.empty() ? "null" : itemJson, nullptr, false);
  return pageCall("POST", "/api/launcher/news/save", item.is_discarded() ? nlohmann::json() : item, Decode::json);
}

Result<void> newsDelete(const std::string& id) {
  auto r = pageCall("POST", "/api/launcher/news/delete", nlohmann::json{{"id", id}}, Decode::none);
  if (!r) return tl::unexpected(r.error());
  return {};
}

Result<std::string> shop(const std::string& name, const nlohmann::json& args) {
  auto it = shopCalls().find(name);
  if (it == shopCalls().end()) return fail("?");
  const shopCall& call = it->second;
  if (std::string(call.method) == "GET") {
    // nlohmann's objects keep their keys sorted, as the query wants them.
    std::string query;
    if (args.is_object()) {
      for (const auto& [k, v] : args.items()) {
        if (!v.is_string()) continue;
        if (!query.empty()) query += "&";
        query += queryEscape(k) + "=" + queryEscape(v.get<std::string>());
      }
    }
    return pageCall("GET", std::string(call.path) + (query.empty() ? "" : "?" + query), std::nullopt, Decode::json);
  }
  return pageCall("POST", call.path, args, Decode::json);
}

Result<std::string> banner(const std::string& game, const std::string& version) {
  std::string key = game + "/" + version;
  {
    std::lock_guard lock(bannerMu);
    if (auto it = bannerCache.find(key); it != bannerCache.end()) return it->second;
  }
  HttpRequest req{"GET", server() + "/api/launcher/banner?game=" + queryEscape(game),
                  {{"Authorization", "Bearer " + currentToken()}}, std::nullopt};
  auto answer = httpCli().fetch(req, bannerMax);
  if (!answer) return tl::unexpected(answer.error());
  const auto& type = answer->head.contentType;
  // A picture whose body broke off is damaged: it is neither shown nor kept,
  // so that the next call asks again instead of keeping half a banner for
  // the rest of the run.
  if (answer->head.status != 200 || type.rfind("image/", 0) != 0 || answer->brokenOff) return std::string();
  std::string url = "data:" + type + ";base64," + base64(answer->body);
  std::lock_guard lock(bannerMu);
  bannerCache[key] = url;
  return url;
}

}  // namespace twk
