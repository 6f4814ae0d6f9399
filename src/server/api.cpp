#include "server/api.h"

#include <map>

#include "core/i18n.h"
#include "server/conf.h"

namespace twk {

Error errSignedOut() { return Error{"signed_out", ErrorKind::signedOut}; }

Error pageError(Error e) {
  e.kind = ErrorKind::plain;
  return e;
}

namespace {

std::string unreachable() {
  return L("GLIMMERHOLM ist gerade nicht erreichbar – Internet da? Später noch einmal versuchen.",
           "GLIMMERHOLM cannot be reached right now – internet working? Try again later.");
}

}  // namespace

std::string errorCode(const std::string& body) {
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) return "";
  auto it = j.find("error");
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

Result<std::string> apiWith(const HttpClient& client, const std::string& method, const std::string& path,
                            const std::optional<nlohmann::json>& in, Decode out) {
  std::string base = server();
  if (base.empty()) return fail(L("Noch kein Server eingetragen", "No server set yet"));
  HttpRequest req{method, base + path, {{"Content-Type", "application/json"}}, std::nullopt};
  if (in) req.body = in->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (std::string token = currentToken(); !token.empty()) req.headers["Authorization"] = "Bearer " + token;

  auto answer = client.fetch(req, apiMaxBody);
  if (!answer) return fail(unreachable());
  if (answer->head.status == 200) {
    // A body that broke off is cut, even where its start happens to read as
    // JSON (a number cut after its first digits).
    if (out == Decode::json && (answer->brokenOff || !nlohmann::json::accept(answer->body))) {
      return fail(L("Unverständliche Antwort vom Server", "Unclear answer from the server"));
    }
    return std::move(answer->body);
  }
  std::string code = errorCode(answer->body);
  if (code == "launcher.signed_out") {
    (void)setToken("");
    return tl::unexpected(errSignedOut());
  }
  return fail(errText(code, answer->head.status));
}

Result<HttpHead> apiGetRaw(const std::string& path, const HttpSink& sink) {
  HttpRequest req{"GET", server() + path, {{"Authorization", "Bearer " + currentToken()}}, std::nullopt};
  auto head = httpCli().send(req, sink);
  if (!head) return fail(L("Server nicht erreichbar – Internet da?", "Server not reachable – internet working?"));
  return head;
}

std::string errText(const std::string& code, long status) {
  struct Texts {
    const char* de;
    const char* en;
  };
  static const std::map<std::string, Texts> table{
      {"launcher.locked",
       {"Dein Zugang ist gesperrt – bitte beim Team auf dem Discord melden.",
        "Your access is locked – please contact the team on Discord."}},
      {"launcher.denied", {"Das darf nur das Team.", "Only the team may do that."}},
      {"launcher.code", {"Die Anmeldung ist abgelaufen – bitte noch einmal.", "The sign-in has expired – please try again."}},
      {"launcher.agent", {"Die Spielserver antworten gerade nicht.", "The game servers do not answer right now."}},
      {"launcher.news_bad",
       {"Bitte Titel (höchstens 120 Zeichen) und Text eingeben.",
        "Please enter a title (at most 120 characters) and text."}},
      {"launcher.mod_gone",
       {"Eine Mod fehlt gerade auf dem Server – bitte später noch einmal.",
        "A mod is missing on the server right now – please try again later."}},
      {"launcher.cfg_gone",
       {"Eine Config fehlt gerade auf dem Server – bitte gleich noch einmal.",
        "A config is missing on the server right now – please try again shortly."}},
      {"launcher.news_gone", {"Diese Neuigkeit gibt es nicht mehr.", "This news item no longer exists."}},
      {"shop.name_locked",
       {"Dein Name für diesen Server steht schon fest – ändern kann ihn nur das Team.",
        "Your name for this server is fixed already – only the team can change it."}},
      {"shop.name_taken",
       {"Diesen Namen hat schon jemand anderes eingetragen – wende dich ans Team.",
        "Someone else entered this name already – please ask the team."}},
      {"shop.name_offline",
       {"Diesen Spieler finde ich gerade nicht auf dem Server – geh ins Spiel und versuch es dann nochmal (Name "
        "genau wie im Spiel).",
        "I can't find this player on the server right now – join the game and try again (name exactly as in the "
        "game)."}},
      {"shop.name_twice",
       {"Gerade sind zwei Spieler mit diesem Namen online – bitte später nochmal.",
        "Two players with this name are online right now – please try later."}},
      {"shop.code_bad", {"Der Code stimmt nicht.", "The code is wrong."}},
      {"shop.code_old",
       {"Der Code ist abgelaufen – bitte einen neuen schicken lassen.", "The code expired – please have a new one sent."}},
      {"shop.code_wait", {"Einen Moment – ein Code ist gerade erst rausgegangen.", "One moment – a code was sent just now."}},
      {"shop.noname", {"Bitte zuerst deinen Namen im Spiel angeben.", "Please give your name in the game first."}},
      {"shop.name", {"Der Name im Spiel muss 2 bis 40 Zeichen haben.", "The name in the game needs 2 to 40 characters."}},
      {"shop.coins", {"Nicht genug Quidlets.", "Not enough Quidlets."}},
      {"shop.cooldown",
       {"Diesen Artikel kannst du gerade noch nicht wieder bestellen.", "You cannot order this item again yet."}},
      {"shop.soldout", {"Leider ausverkauft.", "Sorry, sold out."}},
      {"shop.gone",
       {"Diesen Artikel gibt es nicht mehr – bitte neu laden.", "This item no longer exists – please reload."}},
      {"shop.reason",
       {"Bitte einen Grund angeben (2 bis 200 Zeichen) und einen Betrag.",
        "Please give a reason (2 to 200 characters) and an amount."}},
      {"shop.text", {"Text zu lang oder ungültig.", "Text too long or invalid."}},
      {"wd.noclaim", {"Stakewell läuft auf dem Server gerade nicht.", "Stakewell isn't running on the server right now."}},
      {"door.ipv6",
       {"Dein Internet hat Wickling nur über IPv6 erreicht – die Spielserver gehen nur über IPv4. Bitte dem Team "
        "Bescheid geben.",
        "Your internet reached Wickling only over IPv6 – the game servers only work over IPv4. Please tell the "
        "team."}},
      {"map.none", {"Für diesen Server gibt es (noch) keine Karte.", "There is no map for this server (yet)."}},
      {"map.off", {"Der Server ist gerade aus.", "The server is off right now."}},
  };
  if (auto it = table.find(code); it != table.end()) return L(it->second.de, it->second.en);
  if (!code.empty()) return L("Fehler: ", "Error: ") + code;
  return L("Fehler vom Server", "Error from the server") + " (" + reasonPhrase(status) + ")";
}

std::string reasonPhrase(long status) {
  static const std::map<long, const char*> phrases{
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"},
      {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
      {208, "Already Reported"}, {226, "IM Used"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Request Entity Too Large"},
      {414, "Request URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
      {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {425, "Too Early"},
      {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
      {510, "Not Extended"}, {511, "Network Authentication Required"},
  };
  auto it = phrases.find(status);
  return it == phrases.end() ? "" : it->second;
}

}  // namespace twk
