// The community's news: the list every member reads, and writing and
// deleting for team members with the right "news.write". Items live in
// memory for the run; the demo starts with one item of every kind.
#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "clock_text.h"
#include "routes.h"

namespace twk::dev {

namespace {

struct NewsItem {
  std::string id, tag, title, text, game, date, author;

  json toJson() const {
    return {{"id", id},     {"tag", tag},   {"title", title},   {"text", text},
            {"game", game}, {"date", date}, {"author", author}};
  }
};

struct NewsData {
  std::mutex mu;
  std::vector<NewsItem> items;  // newest first
  int nextId = 1;

  std::string newId() { return "n" + std::to_string(nextId++); }
};

const std::set<std::string> newsTags{"game", "maintenance", "community", "contest"};

// The demo's news, dated back from today so that the list looks current
// and its order by date is the order written here.
void seedNews(NewsData& d) {
  const int64_t day = 86400, now = nowSec();
  struct Seed {
    int daysAgo;
    const char *tag, *game, *author, *title, *text;
  };
  const Seed seeds[] = {
      {0, "game", "Valheim", "Maren Tide", "Ashlands open on Glimmerholm Valheim",
       "The Ashlands are open on our Valheim server.\nBring fire resistance mead and a sturdy ship – "
       "the first three crews to build a fortress get a banner from the team."},
      {2, "maintenance", "", "Ostwind", "Server maintenance on Thursday",
       "All game servers restart on Thursday at 06:00 for updates.\nExpect about 30 minutes of downtime."},
      {4, "game", "7 Days to Die", "Ostwind", "Blood moon every 5 days on the horde server",
       "From this week the blood moon on the 7 Days to Die horde server comes every fifth day.\n"
       "The trader's opening hours stay as they are."},
      {7, "community", "", "Maren Tide", "Game night in the voice channel",
       "Saturday from 20:00 we play together – everyone is welcome, no matter which game."},
      {11, "contest", "", "Maren Tide", "Picture contest: your best base",
       "Post a picture of your base in the contest channel until the end of the month.\n"
       "The three best pictures win 500, 300 and 200 Quidlets."},
  };
  for (const auto& s : seeds)
    d.items.push_back({d.newId(), s.tag, s.title, s.text, s.game, fmtDate(now - s.daysAgo * day), s.author});
}

// Reads one text field of a save body: missing counts as empty, any other
// type makes the item unusable.
bool textField(const json& body, const char* key, std::string& out) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

void addNewsRoutes(httplib::Server& srv, DevState& st) {
  auto data = std::make_shared<NewsData>();
  seedNews(*data);

  srv.Get("/api/launcher/news", [&st, data](const httplib::Request& req, httplib::Response& res) {
    if (!st.signedIn(req, res)) return;
    json out = json::array();
    std::lock_guard lock(data->mu);
    for (const auto& n : data->items) out.push_back(n.toJson());
    sendJson(res, out);
  });

  // Creates an item (empty or missing id) or replaces the texts of an
  // existing one; an edited item keeps its date and author. Answers the
  // item as stored.
  srv.Post("/api/launcher/news/save", [&st, data](const httplib::Request& req, httplib::Response& res) {
    auto m = st.withRight(req, res, "news.write");
    if (!m) return;
    json body = bodyJson(req);
    NewsItem n;
    if (!body.is_object() || !textField(body, "id", n.id) || !textField(body, "tag", n.tag) ||
        !textField(body, "title", n.title) || !textField(body, "text", n.text) || !textField(body, "game", n.game))
      return sendError(res, 400, "launcher.news_bad");
    n.title = trimmed(n.title);
    n.game = n.tag == "game" ? trimmed(n.game) : "";
    if (n.title.empty() || charCount(n.title) > 120 || trimmed(n.text).empty() || charCount(n.text) > 8000 ||
        charCount(n.game) > 60 || !newsTags.count(n.tag))
      return sendError(res, 400, "launcher.news_bad");

    std::lock_guard lock(data->mu);
    if (n.id.empty()) {
      n.id = data->newId();
      n.date = fmtDate(nowSec());
      n.author = m->name;
      data->items.insert(data->items.begin(), n);
      return sendJson(res, n.toJson());
    }
    auto it = std::find_if(data->items.begin(), data->items.end(), [&](const NewsItem& x) { return x.id == n.id; });
    if (it == data->items.end()) return sendError(res, 404, "launcher.news_gone");
    n.date = it->date;
    n.author = it->author;
    *it = n;
    sendJson(res, n.toJson());
  });

  srv.Post("/api/launcher/news/delete", [&st, data](const httplib::Request& req, httplib::Response& res) {
    if (!st.withRight(req, res, "news.write")) return;
    json body = bodyJson(req);
    std::string id;
    if (!body.is_object() || !textField(body, "id", id)) return sendError(res, 404, "launcher.news_gone");
    std::lock_guard lock(data->mu);
    auto it = std::find_if(data->items.begin(), data->items.end(), [&](const NewsItem& x) { return x.id == id; });
    if (id.empty() || it == data->items.end()) return sendError(res, 404, "launcher.news_gone");
    data->items.erase(it);
    sendJson(res, json::object());
  });
}

}  // namespace twk::dev
