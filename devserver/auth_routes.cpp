// Sign-in through the browser, the token exchange, sign-out and /me.
#include "routes.h"

namespace twk::dev {

namespace {

// The launcher's callback for a member, or the locked answer.
std::string callbackFor(DevState& st, const Member& m, const std::string& port, const std::string& state) {
  // Callers check the port first, so it goes in as it stands. The state arrives decoded and has to
  // be encoded again: "a&b" becomes "a%26b" and comes back as one parameter.
  std::string url = "http://127.0.0.1:" + port + "/done?state=" + httplib::detail::encode_query_param(state);
  // A locked member leaves here without newCode being called, so there is nothing to exchange.
  if (m.locked) return url + "&error=locked";
  return url + "&code=" + st.newCode(m.id);
}

// "locked" picks the first member with the lock set, whatever the role. Any other word is compared
// with the role and passes over locked members, so "player" finds the first player who is not
// locked.
std::optional<Member> byRole(DevState& st, const std::string& who) {
  for (const auto& m : st.members()) {
    if (who == "locked" ? m.locked : (!m.locked && (m.role == who))) return m;
  }
  return std::nullopt;
}

bool validPort(const std::string& p) {
  // These checks must come before std::stoi, which throws on text without digits and on numbers
  // too large for an int. Five digits give at most 99999, so "65536" gets as far as the range
  // check and fails there.
  if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
  int n = std::stoi(p);
  return n > 0 && n < 65536;
}

std::string esc(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// The handlers keep a reference to st, so it must outlive srv. A sign-in runs from the page over
// /as to the launcher's local callback with a code, which the token route then turns into a
// session.
void addAuthRoutes(httplib::Server& srv, DevState& st) {
  // The sign-in page: the demo's stand-in for the community's chat sign-in.
  srv.Get("/login/launcher", [&st](const httplib::Request& req, httplib::Response& res) {
    std::string port = req.get_param_value("port"), state = req.get_param_value("state");
    if (!validPort(port) || state.empty()) {
      res.status = 400;
      return res.set_content("port and state are needed", "text/plain");
    }
    if (!st.options().autoLogin.empty()) {
      // If no member fits the configured role, the request falls through to the page.
      if (auto m = byRole(st, st.options().autoLogin)) return res.set_redirect(callbackFor(st, *m, port, state));
    }
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>GLIMMERHOLM sign-in</title><style>"
        "body{font:16px system-ui,sans-serif;background:#0b1118;color:#e9f1f8;display:flex;justify-content:center;"
        "padding:48px}a{display:block;margin:10px 0;padding:12px 18px;border:1px solid #24364b;border-radius:12px;"
        "color:#e9f1f8;text-decoration:none}a:hover{border-color:#39c6f4}small{color:#a9b9ca}</style></head><body>"
        "<div><h1>GLIMMERHOLM demo sign-in</h1><p>Sign in as:</p>";
    // Roles without a member get no link. The words are fixed and the port holds digits only, so
    // just the state and the name need escaping.
    for (const auto& who : {"owner", "moderator", "player", "locked"}) {
      auto m = byRole(st, who);
      if (!m) continue;
      page += "<a href=\"/login/launcher/as?who=" + std::string(who) + "&port=" + port +
              "&state=" + httplib::detail::encode_query_param(state) + "\">" + esc(m->name) + " <small>(" + who +
              ")</small></a>";
    }
    res.set_content(page + "</div></body></html>", "text/html; charset=utf-8");
  });

  srv.Get("/login/launcher/as", [&st](const httplib::Request& req, httplib::Response& res) {
    std::string port = req.get_param_value("port"), state = req.get_param_value("state");
    auto m = byRole(st, req.get_param_value("who"));
    // The query is checked again because this address can be opened without the page.
    if (!validPort(port) || state.empty() || !m) {
      res.status = 400;
      return res.set_content("unknown member", "text/plain");
    }
    res.set_redirect(callbackFor(st, *m, port, state));
  });

  srv.Post("/api/launcher/token", [&st](const httplib::Request& req, httplib::Response& res) {
    json in = bodyJson(req);
    // The is_object test must come first, since value() throws on any other JSON type. A missing
    // code or one that is not a string becomes "".
    std::string code = in.is_object() && in.value("code", json()).is_string() ? in["code"].get<std::string>() : "";
    auto id = st.takeCode(code);
    // An unaccepted code and a code whose member is gone get the same 400 answer.
    auto m = id ? st.memberById(*id) : std::nullopt;
    if (!m) return sendError(res, 400, "launcher.code");
    // callbackFor already refuses locked members; the lock is looked at again at the exchange
    // itself.
    if (m->locked) return sendError(res, 403, "launcher.locked");
    sendJson(res, {{"token", st.newSession(m->id)}, {"me", m->me()}});
  });

  srv.Post("/api/launcher/logout", [&st](const httplib::Request& req, httplib::Response& res) {
    std::string auth = req.get_header_value("Authorization");
    // Searching from position 0 matches a prefix only, and 7 is the length of "Bearer ". Without
    // such a header nothing is ended, but the answer is still an empty object.
    if (auth.rfind("Bearer ", 0) == 0) st.endSession(auth.substr(7));
    sendJson(res, json::object());
  });

  srv.Get("/api/launcher/me", [&st](const httplib::Request& req, httplib::Response& res) {
    // When signedIn returns no member, this handler adds nothing to res.
    if (auto m = st.signedIn(req, res)) sendJson(res, m->me());
  });
}

}  // namespace twk::dev
