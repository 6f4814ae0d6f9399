#include "server/login.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/files.h"
#include "base/hex.h"
#include "base/random.h"
#include "core/desktop.h"
#include "core/i18n.h"
#include "net/http_client.h"
#include "platform/platform.h"
#include "server/api.h"
#include "server/conf.h"

namespace twk {

namespace {

// What the browser brought back.
struct result {
  std::string code;
  std::string fail;
};

// The wait of one sign-in: a queue of one result, and its end.
struct LoginWait {
  std::mutex mu;
  std::condition_variable cv;
  bool cancelled = false;
  std::optional<result> got;

  void cancel() {
    std::lock_guard lock(mu);
    cancelled = true;
    cv.notify_all();
  }
  // A second result is dropped: the first one decides.
  void offer(result r) {
    std::lock_guard lock(mu);
    if (got) return;
    got = std::move(r);
    cv.notify_all();
  }
};

std::mutex loginMu;
std::function<void()> loginCancel;

// The callback server on its own task, stopped and joined on every way out.
class CallbackServer {
 public:
  CallbackServer() = default;
  CallbackServer(const CallbackServer&) = delete;
  CallbackServer& operator=(const CallbackServer&) = delete;
  ~CallbackServer() {
    if (thread_.joinable()) {
      // stop() only takes effect once the loop runs; keep asking until it ends.
      while (!done_) {
        svr_.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      thread_.join();
    }
  }

  httplib::Server& server() { return svr_; }

  Result<int> bind() {
    int port = svr_.bind_to_any_port("127.0.0.1");
    if (port <= 0) return fail(sysError(errno));
    return port;
  }

  void start() {
    thread_ = std::thread([this] {
      svr_.listen_after_bind();
      done_ = true;
    });
  }

 private:
  httplib::Server svr_;
  std::thread thread_;
  std::atomic<bool> done_{false};
};

std::string signInCancelled() { return L("Anmeldung abgebrochen", "Sign-in cancelled"); }

}  // namespace

std::string randomState() {
  const std::string b = randomBytes(16);
  return hexLower(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

std::string donePage(bool ok) {
  std::string msg = ok ? L("Angemeldet – du kannst dieses Fenster schließen und zu Tidewick zurückkehren.",
                           "Signed in – you can close this window and go back to Tidewick.")
                       : L("Die Anmeldung hat nicht geklappt – bitte in Tidewick noch einmal versuchen.",
                           "Sign-in did not work – please try again in Tidewick.");
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tidewick</title><style>"
         "*{box-sizing:border-box}"
         "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
         "background:#0b1118;color:#e9f1f8;font:18px system-ui,sans-serif;padding:24px}"
         ".box{max-width:520px;text-align:center}"
         ".name{font-size:26px;font-weight:bold;margin-bottom:12px}.name span{color:#39c6f4}"
         "</style></head><body><div class=\"box\"><div class=\"name\">Tide<span>wick</span></div><div>" +
         msg + "</div></div></body></html>";
}

Result<std::string> login(std::chrono::milliseconds deadline) {
  std::string base = server();
  if (base.empty()) return fail(L("Noch kein Server eingetragen", "No server set yet"));

  CallbackServer cb;
  auto port = cb.bind();
  if (!port) return tl::unexpected(port.error());
  std::string state = randomState();
  auto wait = std::make_shared<LoginWait>();
  {
    std::lock_guard lock(loginMu);
    if (loginCancel) loginCancel();
    loginCancel = [wait] { wait->cancel(); };
  }
  auto& svr = cb.server();
  svr.set_read_timeout(10, 0);
  // One answer per connection: a browser keeps its connection open after the
  // page, and the server's end would wait for that idle connection (up to
  // its keep-alive time, whatever stop() says) before the sign-in can go on.
  svr.set_keep_alive_max_count(1);
  auto done = [wait, state](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("state") != state) {
      res.status = 400;
      res.set_content("?", "text/plain; charset=utf-8");
      return;
    }
    std::string code = req.get_param_value("code");
    res.set_content(donePage(!code.empty()), "text/html; charset=utf-8");
    wait->offer({code, req.get_param_value("error")});
  };
  svr.Get("/done", done);
  svr.Post("/done", done);
  svr.Put("/done", done);
  svr.Delete("/done", done);
  svr.Patch("/done", done);
  svr.Options("/done", done);
  cb.start();

  std::string url = base + "/login/launcher?port=" + std::to_string(*port) + "&state=" + queryEscape(state);
  if (auto r = openURL(url); !r) return tl::unexpected(r.error());

  std::optional<result> got;
  {
    std::unique_lock lock(wait->mu);
    wait->cv.wait_for(lock, deadline, [&] { return wait->cancelled || wait->got.has_value(); });
    if (!wait->cancelled) got = wait->got;
  }
  if (!got) return fail(signInCancelled());
  // The address changed while the browser was open: the code was given by
  // the server the sign-in began with and goes to no other.
  if (server() != base) return fail(signInCancelled());
  if (got->fail == "locked") return fail(errText("launcher.locked", 0));
  if (!got->code.empty()) {
    std::string device = platform::hostName();
    (void)setToken("");
    auto answer = apiWith(httpCli(), "POST", "/api/launcher/token",
                          nlohmann::json{{"code", got->code}, {"device", device}}, Decode::json);
    if (!answer) return tl::unexpected(answer.error());
    auto j = nlohmann::ordered_json::parse(*answer, nullptr, false);
    auto tok = j.is_object() ? j.find("token") : j.end();
    if (tok != j.end() && tok->is_string() && tok->get<std::string>().size() == 64) {
      if (auto r = setToken(tok->get<std::string>()); !r) return tl::unexpected(r.error());
      auto m = j.find("me");
      return m == j.end() ? std::string("null") : m->dump();
    }
  }
  return fail(L("Anmeldung fehlgeschlagen", "Sign-in failed"));
}

void loginAbort() {
  std::lock_guard lock(loginMu);
  if (loginCancel) loginCancel();
}

Result<void> logout() {
  if (!currentToken().empty()) (void)apiWith(httpCli(), "POST", "/api/launcher/logout", std::nullopt, Decode::none);
  return setToken("");
}

Result<std::string> me() {
  auto r = apiWith(httpCli(), "GET", "/api/launcher/me", std::nullopt, Decode::json);
  if (!r) return tl::unexpected(pageError(r.error()));
  return r;
}

}  // namespace twk
