// Network faults against every call that fetches from the network: the JSON
// calls, the banner, the mod archive, the package from the package host, the
// community package and the config file. Each fault is played by a raw
// server on 127.0.0.1 that writes exactly the bytes, pauses and endings of
// the fault (a reset, a body shorter than its length, a header that comes
// late or stops after the status line). For each call the table holds the
// member's sentence; after each fault nothing half is kept and the next call
// with a good answer works.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/files.h"
#include "base/sha256.h"
#include "configs/cfg_sync.h"
#include "mods/download.h"
#include "profiles/package_download.h"
#include "server/api.h"
#include "server/community.h"
#include "server/conf.h"
#include "support/env.h"
#include "support/loopback_server.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The sockets of each system (on Windows, httplib.h, through
// loopback_server.h, brings Winsock and has started it).
#ifdef _WIN32
using Sock = SOCKET;
using SockLen = int;
const Sock noSock = INVALID_SOCKET;
constexpr int sendFlags = 0;
int pollIn(Sock s, int ms) {
  WSAPOLLFD p{s, POLLRDNORM, 0};
  return WSAPoll(&p, 1, ms);
}
int pollOut(Sock s, int ms) {
  WSAPOLLFD p{s, POLLWRNORM, 0};
  return WSAPoll(&p, 1, ms);
}
void noWait(Sock s) {
  u_long on = 1;
  ::ioctlsocket(s, FIONBIO, &on);
}
bool wouldWait() { return WSAGetLastError() == WSAEWOULDBLOCK; }
void closeSock(Sock s) { ::closesocket(s); }
#else
using Sock = int;
using SockLen = socklen_t;
const Sock noSock = -1;
constexpr int sendFlags = MSG_NOSIGNAL;  // a reset while writing is an error, not a signal
int pollIn(Sock s, int ms) {
  pollfd p{s, POLLIN, 0};
  return ::poll(&p, 1, ms);
}
int pollOut(Sock s, int ms) {
  pollfd p{s, POLLOUT, 0};
  return ::poll(&p, 1, ms);
}
void noWait(Sock s) { ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK); }
bool wouldWait() { return errno == EAGAIN || errno == EWOULDBLOCK; }
void closeSock(Sock s) { ::close(s); }
#endif

// What the server writes for one request: pieces with a pause after each,
// then the connection ends with a close, or with a reset when asked.
struct Script {
  struct Step {
    std::string bytes;
    std::chrono::milliseconds pause{0};
  };
  std::vector<Step> steps;
  bool reset = false;
};

// A server on 127.0.0.1 that speaks just enough HTTP to misbehave on
// purpose: each request's target picks its script. It stops with the
// object; pauses end early then.
class FaultServer {
 public:
  using Scripts = std::function<Script(const std::string& target)>;

  explicit FaultServer(Scripts scripts) : scripts_(std::move(scripts)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SockLen len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accepter_ = std::thread([this] { acceptAll(); });
  }

  ~FaultServer() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    wake_.notify_all();
    accepter_.join();
    for (auto& t : conns_) t.join();
    closeSock(fd_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<std::string> targets() {
    std::lock_guard lock(mu_);
    return targets_;
  }

 private:
  bool stopping() {
    std::lock_guard lock(mu_);
    return stop_;
  }

  // False when the server stops during the pause.
  bool pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mu_);
    return !wake_.wait_for(lock, d, [this] { return stop_; });
  }

  void acceptAll() {
    while (!stopping()) {
      if (pollIn(fd_, 20) <= 0) continue;
      Sock c = ::accept(fd_, nullptr, nullptr);
      if (c == noSock) continue;
      conns_.emplace_back([this, c] { serve(c); });
    }
  }

  void serve(Sock c) {
    std::string req;
    char buf[4096];
    while (req.find("\r\n\r\n") == std::string::npos && !stopping()) {
      if (pollIn(c, 20) <= 0) continue;
      auto n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
    }
    size_t from = req.find(' '), to = req.find(' ', from + 1);
    if (from == std::string::npos || to == std::string::npos) return closeSock(c);
    std::string target = req.substr(from + 1, to - from - 1);
    {
      std::lock_guard lock(mu_);
      targets_.push_back(target);
    }
    Script s = scripts_(target);
    // Writing never waits for a client that neither reads nor goes: the
    // server stops when asked.
    noWait(c);
    for (const auto& step : s.steps) {
      std::string_view rest = step.bytes;
      while (!rest.empty()) {
        if (stopping()) return closeSock(c);
        if (pollOut(c, 20) <= 0) continue;
        auto n = ::send(c, rest.data(), static_cast<int>(rest.size()), sendFlags);
        if (n < 0 && wouldWait()) continue;
        if (n <= 0) return closeSock(c);
        rest.remove_prefix(static_cast<size_t>(n));
      }
      if (step.pause.count() && !pause(step.pause)) break;
    }
    if (s.reset) {
      linger l{1, 0};  // closing with no linger time sends a reset instead of the end
      ::setsockopt(c, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    }
    closeSock(c);
  }

  Scripts scripts_;
  Sock fd_ = noSock;
  int port_ = 0;
  std::thread accepter_;
  std::vector<std::thread> conns_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::vector<std::string> targets_;
};

std::string headOf(int status, const std::string& reason, const std::string& type, size_t length,
                   const std::string& extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n" + extra + "\r\n";
}

Script whole(int status, const std::string& reason, const std::string& type, const std::string& body,
             const std::string& extra = "") {
  return Script{{{headOf(status, reason, type, body.size(), extra) + body}}};
}

// Bytes that differ along the way, so a lost or repeated piece shows.
std::string bytes(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 1021 + static_cast<size_t>(seed)) & 0xFF);
  return s;
}

enum class Fault {
  refused,        // nothing listens
  resetMidBody,   // half the announced body, then a reset
  lateHeader,     // nothing for longer than the call's time limit
  stalledHeader,  // the status line, then nothing for that long
  shortBody,      // half the announced body, then the connection ends
  overLimit,      // a body beyond what the call reads
  badGateway,     // 502 with an HTML page
  signedOut,      // 401 with "launcher.signed_out"
  htmlPage,       // 200 with an HTML page instead of the expected bytes
  redirect,       // 302 to the same target on this server
  slowDrip,       // the body in six pieces, 100 ms apart: slower than a header limit, within every limit
};

const char* nameOf(Fault f) {
  static const char* names[] = {"refused",  "reset mid-body", "late header", "stalled header", "short body",  "over limit",
                                "502 HTML", "signed out",     "HTML page",   "redirect",       "slow drip"};
  return names[static_cast<int>(f)];
}

// What one call answers: "ok" (success with the good answer), "empty" (the
// banner's empty text), "*" (an error whose text is the platform's), "-"
// (not applicable, see the note at the table), or the error text.
struct Row {
  Fault fault;
  std::string page, banner, mod, package, plugin, config;
};

const std::string unreachable = "GLIMMERHOLM cannot be reached right now – internet working? Try again later.";
const std::string stopped = "Download stopped – internet working?";
const std::string notReachable = "Server not reachable – internet working?";
const std::string modGone = "A mod is missing on the server right now – please try again later.";
const std::string unclear = "Unclear answer from the server";
const std::string cfg = "free.cfg: ";

// The JSON call runs on a client of 2 s in all and the downloads on
// clients that want the header within 300 ms, so that a late header costs
// the test a second or two instead of the real 20 and 30 s. The banner, the
// community package and the config file use the shared 20 s client, which a
// test cannot shorten: their late header is "-" here; the limit itself is
// the client's and is tested with the JSON call, and a failed send takes the
// same way as "refused". The JSON call's answer over 8 MiB, the banner's
// over 2 MiB and the config's over 2 MiB have tests of their own
// (api_test, community_test, cfg_sync_test).
const Row rows[] = {
    {Fault::refused, unreachable, "*", stopped, stopped, notReachable, cfg + notReachable},
    {Fault::resetMidBody, unclear, "empty", stopped, stopped, notReachable, cfg + notReachable},
    {Fault::lateHeader, unreachable, "-", stopped, stopped, "-", "-"},
    {Fault::stalledHeader, unreachable, "-", stopped, stopped, "-", "-"},
    {Fault::shortBody, unclear, "empty", stopped, stopped, notReachable, cfg + notReachable},
    {Fault::overLimit, "-", "-", "-", "-", "A module arrived changed – please try again", "-"},
    {Fault::badGateway, "Error from the server (Bad Gateway)", "empty", "Error from the server (Bad Gateway)",
     "Download not possible (502 Bad Gateway)", modGone, cfg + "Error from the server (Bad Gateway)"},
    {Fault::signedOut, "signed_out", "empty", "Error: launcher.signed_out", "Download not possible (401 Unauthorized)",
     modGone, cfg + "Error: launcher.signed_out"},
    {Fault::htmlPage, unclear, "empty", "Better Lamps arrived damaged – please try again",
     "arrived incomplete – please try again", "A module arrived changed – please try again",
     cfg + "A config arrived changed – please try again"},
    // Only the package follows a redirect (its host sends it on to the file
    // host); the community server's calls carry the session and stay where
    // they were sent.
    {Fault::redirect, "Error from the server (Found)", "empty", "Error from the server (Found)", "ok", modGone,
     cfg + "Error from the server (Found)"},
    {Fault::slowDrip, "ok", "ok", "ok", "ok", "ok", "ok"},
};

// One call of the table: its column, its route and its good answer.
struct Call {
  const char* name;
  std::string Row::*expect;
  std::string path;
  std::string type;
  std::string good;
};

class NetworkFaults : public testing::Test {
 protected:
  void SetUp() override {
    loadConf();
    ASSERT_TRUE(setServer(srv_.url()));
    ASSERT_TRUE(setToken(token_));
    writeBefore();
  }

  void TearDown() override { (void)setToken(""); }

  const Call* callFor(const std::string& target) const {
    for (const Call& c : calls_) {
      if (target.rfind(c.path, 0) == 0) return &c;
    }
    return nullptr;
  }

  // The good answer, or the fault played on it.
  Script scriptFor(const std::string& target) {
    // A number announced with ten bytes of which five come: its start still
    // reads as JSON.
    if (target == "/number") return Script{{{headOf(200, "OK", "application/json", 10) + "12345"}}};
    const Call* c = callFor(target);
    if (!c) return whole(404, "Not Found", "text/plain", "");
    Fault f;
    bool faulty;
    {
      std::lock_guard lock(mu_);
      f = fault_;
      faulty = faulty_;
    }
    // A redirect that never ends: each hop points one further.
    if (target.find("loop") != std::string::npos) {
      return whole(302, "Found", "text/plain", "", "Location: " + target + "p\r\n");
    }
    if (!faulty || target.find("moved=1") != std::string::npos) return whole(200, "OK", c->type, c->good);
    const std::string& g = c->good;
    const std::string html = "<!doctype html><html><body>Maintenance</body></html>";
    switch (f) {
      case Fault::refused:
        break;
      case Fault::resetMidBody:
        // The pause lets the half arrive before the reset, which would
        // otherwise throw away what the client has not read yet.
        return Script{{{headOf(200, "OK", c->type, g.size()) + g.substr(0, g.size() / 2), 300ms}}, true};
      case Fault::lateHeader:
        return Script{{{"", 4s}, {headOf(200, "OK", c->type, g.size()) + g}}};
      case Fault::stalledHeader:
        return Script{{{"HTTP/1.1 200 OK\r\n", 4s}, {headOf(200, "OK", c->type, g.size()).substr(17) + g}}};
      case Fault::shortBody:
        return Script{{{headOf(200, "OK", c->type, g.size()) + g.substr(0, g.size() / 2)}}};
      case Fault::overLimit:
        return whole(200, "OK", c->type, g + std::string(8u << 20, 'x'));
      case Fault::badGateway:
        return whole(502, "Bad Gateway", "text/html", html);
      case Fault::signedOut:
        return whole(401, "Unauthorized", "application/json", R"({"error":"launcher.signed_out"})");
      case Fault::htmlPage:
        return whole(200, "OK", "text/html; charset=utf-8", html);
      case Fault::redirect: {
        std::string to = target + (target.find('?') == std::string::npos ? "?" : "&") + "moved=1";
        return whole(302, "Found", "text/plain", "", "Location: " + to + "\r\n");
      }
      case Fault::slowDrip: {
        Script s{{{headOf(200, "OK", c->type, g.size())}}};
        const size_t piece = g.size() / 6 + 1;
        for (size_t at = 0; at < g.size(); at += piece) s.steps.push_back({g.substr(at, piece), 100ms});
        return s;
      }
    }
    return whole(500, "Internal Server Error", "text/plain", "");
  }

  // The state each call starts from: a free config at its first version
  // with its base and record; no archives.
  void play(Fault f, bool on) {
    std::lock_guard lock(mu_);
    fault_ = f;
    faulty_ = on;
  }

  void writeBefore() {
    test::writeText(cfgPath(game_, "free.cfg"), cfgV1_);
    test::writeText(cfgBasePath(game_, "free.cfg"), cfgV1_);
    applied_ = {{"free.cfg", sha256Hex(cfgV1_)}};
    for (const fs::path& p : {modDest(), pkgDest(), pluginDest()}) fs::remove(p);
  }

  fs::path modDest() const { return root_.data() / "dl" / "m.zip"; }
  fs::path pkgDest() const { return root_.data() / "dl" / "p.zip"; }
  fs::path pluginDest() const { return root_.data() / "dl" / "h.zip"; }

  // Runs one call; "ok"/"empty" or the error's text.
  std::string run(const Call& c) {
    auto outcome = [](const Result<void>& r) { return r ? std::string("ok") : r.error().text; };
    std::string name = c.name;
    if (name == "page") {
      auto r = apiWith(quick_, "GET", c.path, std::nullopt, Decode::json);
      if (!r) return r.error().text;
      return *r == c.good ? "ok" : "wrong answer: " + *r;
    }
    if (name == "banner") {
      // One key per case, shared by the case's retry: what a failed call
      // kept would come back there.
      auto r = banner("vh", std::to_string(bannerVersion_));
      if (!r) return "*";
      if (r->empty()) return "empty";
      return *r == "data:image/png;base64," + base64(c.good) ? "ok" : "wrong answer";
    }
    if (name == "mod") {
      LMod m{"Better Lamps", "", "k1", sha256Hex(c.good), static_cast<int64_t>(c.good.size())};
      return outcome(download("vh", modDest(), nullptr, m, dl_));
    }
    if (name == "package") {
      return outcome(downloadURL(host_ + c.path, pkgDest(), static_cast<int64_t>(c.good.size()), nullptr, dl_));
    }
    if (name == "plugin") return outcome(downloadTW(c.path, pluginDest(), sha256Hex(c.good)));
    return outcome(syncCfgs(game_, {cfgItem{"free.cfg", sha256Hex(c.good), true}}, applied_));
  }

  // After a failed call: nothing half is kept.
  void expectNothingHalf(const Call& c) {
    std::string name = c.name;
    auto absentOrPrefix = [&](const fs::path& p) {
      if (!fs::exists(p)) return;
      std::string have = test::contentOf(p);
      // A broken-off archive stays for the next try to overwrite; it is
      // never taken for the whole file.
      EXPECT_LT(have.size(), c.good.size()) << p;
      EXPECT_TRUE(have == c.good.substr(0, have.size())) << p;
    };
    if (name == "mod") absentOrPrefix(modDest());
    if (name == "package") absentOrPrefix(pkgDest());
    if (name == "plugin") {
      EXPECT_FALSE(fs::exists(pluginDest()));
    }
    if (name == "config") {
      EXPECT_EQ(test::contentOf(cfgPath(game_, "free.cfg")), cfgV1_);
      EXPECT_EQ(test::contentOf(cfgBasePath(game_, "free.cfg")), cfgV1_);
      EXPECT_EQ(applied_, (cfgShas{{"free.cfg", sha256Hex(cfgV1_)}}));
      EXPECT_EQ(test::namesIn(cfgPath(game_, "free.cfg").parent_path()), std::set<std::string>{"free.cfg"});
    }
  }

  // After a good call: the whole answer is where it belongs.
  void expectWhole(const Call& c) {
    std::string name = c.name;
    if (name == "mod") {
      EXPECT_TRUE(test::contentOf(modDest()) == c.good);
    }
    if (name == "package") {
      EXPECT_TRUE(test::contentOf(pkgDest()) == c.good);
    }
    if (name == "plugin") {
      EXPECT_TRUE(test::contentOf(pluginDest()) == c.good);
    }
    if (name == "config") {
      EXPECT_EQ(test::contentOf(cfgPath(game_, "free.cfg")), c.good);
      EXPECT_EQ(test::contentOf(cfgBasePath(game_, "free.cfg")), c.good);
      EXPECT_EQ(applied_, (cfgShas{{"free.cfg", sha256Hex(c.good)}}));
    }
  }

  test::DataRoot root_;
  test::ScopedEnv anyUrl_{"TWK_TEST_ANYURL", "1"};
  const std::string token_ = std::string(64, 't');
  const std::string game_ = "vh-main";
  const std::string cfgV1_ = "[General]\nGlow = Amber\n";
  std::vector<Call> calls_{
      {"page", &Row::page, "/api/launcher/games", "application/json", R"([{"id":"vh-main","name":"Valheim"}])"},
      {"banner", &Row::banner, "/api/launcher/banner", "image/png", bytes(96 * 1024, 1)},
      {"mod", &Row::mod, "/api/launcher/modfile", "application/zip", bytes(700 * 1024, 2)},
      {"package", &Row::package, "/pkg/o-p-1.0.0.zip", "application/zip", bytes(700 * 1024, 3)},
      {"plugin", &Row::plugin, "/api/launcher/plugin?id=glim-Harborcall", "application/zip", bytes(300 * 1024, 4)},
      {"config", &Row::config, "/api/launcher/cfgfile", "text/plain",
       "[General]\n## The portal's light\nGlow = Violet\n" + std::string(40 * 1024, '#') + "\n"},
  };
  std::mutex mu_;
  Fault fault_ = Fault::refused;
  bool faulty_ = false;
  int bannerVersion_ = 0;
  cfgShas applied_;
  FaultServer srv_{[this](const std::string& target) { return scriptFor(target); }};
  std::string host_ = srv_.url();
  // The clients go before the server (members go in the reverse order of
  // their declaration), so no connection they keep open holds it: a server
  // still writing an answer nobody reads would wait for ever.
  HttpClient quick_{HttpLimits{.total = 2000ms}};
  HttpClient dl_{HttpLimits{.headerWithin = 300ms, .idleClose = std::chrono::seconds(60)}};
};

TEST_F(NetworkFaults, EachCallAnswersItsSentenceKeepsNothingHalfAndWorksAgain) {
  const std::string goodServer = srv_.url();
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closedPort());
  for (const Row& row : rows) {
    for (const Call& call : calls_) {
      const std::string& expect = row.*call.expect;
      if (expect == "-") continue;
      SCOPED_TRACE(std::string(nameOf(row.fault)) + " / " + call.name);
      writeBefore();
      play(row.fault, true);
      ++bannerVersion_;
      if (row.fault == Fault::refused) {
        // Another address ends the session; the member signs in there anew.
        ASSERT_TRUE(setServer(closed));
        ASSERT_TRUE(setToken(token_));
        host_ = closed;
      }
      size_t before = srv_.targets().size();

      std::string got = run(call);
      if (expect == "*") {
        EXPECT_NE(got, "ok");
        EXPECT_NE(got, "empty");
      } else {
        EXPECT_EQ(got, expect);
      }
      if (got != "ok") expectNothingHalf(call);
      if (got == "ok") expectWhole(call);

      // Only the session's own end clears it.
      if (row.fault == Fault::signedOut && std::string(call.name) == "page") {
        EXPECT_EQ(currentToken(), "");
        EXPECT_FALSE(fs::exists(root_.data() / "session.bin"));
        ASSERT_TRUE(setToken(token_));
      }
      EXPECT_EQ(currentToken(), token_);

      // A redirect that is not followed sends nothing on.
      auto seen = srv_.targets();
      if (row.fault == Fault::redirect) {
        size_t moved = 0;
        for (size_t i = before; i < seen.size(); ++i) moved += seen[i].find("moved=1") != std::string::npos;
        EXPECT_EQ(moved, std::string(call.name) == "package" ? 1u : 0u);
      }

      // The next call, with the fault gone, works and leaves the whole answer.
      play(row.fault, false);
      if (host_ != goodServer) {
        ASSERT_TRUE(setServer(goodServer));
        ASSERT_TRUE(setToken(token_));
      }
      host_ = goodServer;
      writeBefore();
      EXPECT_EQ(run(call), "ok");
      expectWhole(call);
    }
  }
}

TEST_F(NetworkFaults, CutAnswerIsUnclearEvenWhereItsStartReadsAsJson) {
  auto r = apiWith(quick_, "GET", "/number", std::nullopt, Decode::json);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Unclear answer from the server");
}

// The package follows its host's redirects only to addresses the package
// list itself could name, and not for ever.
TEST_F(NetworkFaults, PackageRedirectsStayOnAllowedHostsAndEnd) {
  play(Fault::redirect, true);
  const Call& pkg = calls_[3];
  const auto size = static_cast<int64_t>(pkg.good.size());
  {
    // Plain http on the loopback host is no package host: the redirect is
    // answered as it stands, and its target is never asked.
    test::ScopedEnv strict("TWK_TEST_ANYURL", std::nullopt);
    auto r = downloadURL(host_ + pkg.path, pkgDest(), size, nullptr, dl_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Download not possible (302 Found)");
    EXPECT_EQ(srv_.targets(), std::vector<std::string>{pkg.path});
    EXPECT_FALSE(fs::exists(pkgDest()));
  }
  // Ten hops are followed, the eleventh redirect is the answer.
  auto r = downloadURL(host_ + pkg.path + "?loop", pkgDest(), size, nullptr, dl_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Download not possible (302 Found)");
  EXPECT_EQ(srv_.targets().size(), 1u + 11u);
  EXPECT_FALSE(fs::exists(pkgDest()));
}

}  // namespace
}  // namespace twk
