// The launcher's window on Windows without a web view runtime (Wine has
// none): the frame's loop, posting from other threads, its size and
// minimum size at the monitor's scaling; the search for the runtime with a
// stand-in client library registered the way the runtime registers; and the
// host's part with a stand-in runtime whose view keeps what the host does
// (built on the host's own declarations of the interfaces, so whether those
// match Microsoft's is seen only with the real runtime).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "test_support.h"
#include "window/win32_frame.h"
#include "window/window_host.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using test::textOf;

// Sizes are the system's pixels: the test asks to be told the monitor's
// scaling, as the launcher's manifest does.
void beDpiAware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  if (auto fn = reinterpret_cast<SetContextFn>(
          reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")))) {
    fn(reinterpret_cast<HANDLE>(-4));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  }
}

UINT dpiOf(HWND hwnd) {
  using DpiFn = UINT(WINAPI*)(HWND);
  if (auto fn = reinterpret_cast<DpiFn>(
          reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")))) {
    if (UINT dpi = fn(hwnd)) return dpi;
  }
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  return static_cast<UINT>(dpi);
}

void pumpWaiting() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST(WindowFrame, PostedWorkRunsOnTheWindowThreadInOrderAndQuitEndsTheLoop) {
  auto made = Win32Frame::create({.title = "Tidewick ä 日本", .width = 640, .height = 480});
  ASSERT_TRUE(made) << made.error().text;
  Win32Frame& frame = **made;
  frame.show();
  wchar_t title[64] = {};
  GetWindowTextW(frame.hwnd(), title, 64);
  EXPECT_EQ(narrow(title), "Tidewick ä 日本");

  // Four threads post 100 jobs each; the last of them to finish ends the
  // loop from its own thread. The jobs touch `seen` on the window thread
  // alone.
  const DWORD windowThread = GetCurrentThreadId();
  std::vector<std::pair<int, int>> seen;
  bool offThread = false;
  std::atomic<int> finished{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < 4; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < 100; ++i) {
        frame.post([&, p, i] {
          if (GetCurrentThreadId() != windowThread) offThread = true;
          seen.emplace_back(p, i);
        });
      }
      if (++finished == 4) frame.quit();
    });
  }
  frame.run();
  for (auto& t : posters) t.join();

  EXPECT_FALSE(offThread);
  ASSERT_EQ(seen.size(), 400u) << "every job posted before the quit runs";
  std::vector<int> next(4, 0);
  for (auto [p, i] : seen) EXPECT_EQ(i, next[p]++) << "poster " << p << "'s jobs out of order";

  // Once the loop has ended, work from any thread is dropped.
  bool late = false;
  frame.post([&] { late = true; });
  std::thread([&] { frame.post([&] { late = true; }); }).join();
  pumpWaiting();
  EXPECT_FALSE(late);
}

TEST(WindowFrame, OpensCentredAndHoldsItsMinimumSizeAtTheMonitorsScaling) {
  beDpiAware();
  auto made = Win32Frame::create({.title = "Tidewick", .width = 1000, .height = 700, .iconId = 2});
  ASSERT_TRUE(made) << made.error().text;
  Win32Frame& frame = **made;
  frame.show();
  pumpWaiting();
  HWND hwnd = frame.hwnd();
  UINT dpi = dpiOf(hwnd);
  std::printf("window scaling: %u pixels per inch\n", dpi);
  if (auto expected = platform::envVar("TWK_EXPECT_DPI"); expected && !expected->empty()) {
    EXPECT_EQ(dpi, static_cast<UINT>(std::stoi(*expected))) << "the run's scaling did not reach the window";
  }
  EXPECT_TRUE(IsWindowVisible(hwnd));

  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, MulDiv(1000, dpi, 96));
  EXPECT_EQ(client.bottom, MulDiv(700, dpi, 96));
  RECT outer, work;
  GetWindowRect(hwnd, &outer);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_NEAR((outer.left + outer.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((outer.top + outer.bottom) / 2, (work.top + work.bottom) / 2, 1);

  // Made smaller than the minimum by the program and by the user's drag
  // (the same path: the system asks the window for its limits).
  frame.setMinSize(900, 600);
  SetWindowPos(hwnd, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
  pumpWaiting();
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, MulDiv(900, dpi, 96));
  EXPECT_EQ(client.bottom, MulDiv(600, dpi, 96));
  // Larger stays possible.
  SetWindowPos(hwnd, nullptr, 0, 0, MulDiv(1100, dpi, 96), MulDiv(800, dpi, 96), SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(hwnd, &client);
  EXPECT_GT(client.right, MulDiv(900, dpi, 96));
}

// The Edge Update keys of the runtime, written for this user and removed
// again.
constexpr char kClients[] = "HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr char kClientState[] =
    "HKCU\\Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct RuntimeKeys {
  ~RuntimeKeys() {
    test::reg({"delete", kClients, "/f"});
    test::reg({"delete", kClientState, "/f"});
  }
};

bool runtimeInstalled() {
  for (const char* key : {"HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
                          kClients}) {
    if (test::reg({"query", key}).exitCode == 0) return true;
  }
  return false;
}

TEST(WebView2Runtime, NoneInstalledFailsWithTheReason) {
  if (runtimeInstalled()) GTEST_SKIP() << "a WebView2 runtime is installed here";
  test::TempDir dir;
  auto host = WindowHost::create({.title = "Tidewick", .width = 800, .height = 600, .dataDir = dir.path / "webview"});
  ASSERT_FALSE(host);
  EXPECT_NE(host.error().text.find("no WebView2 runtime is installed"), std::string::npos) << host.error().text;
  EXPECT_STREQ(WindowHost::pageAddress(), "https://tidewick.invalid/");
}

TEST(WebView2Runtime, FoundThroughEdgeUpdatesKeysAndStartedThroughItsEntry) {
  if (runtimeInstalled()) GTEST_SKIP() << "a WebView2 runtime is installed here";
  test::TempDir dir;
  RuntimeKeys cleanup;
  // Two versions of the stand-in runtime: one too old for the interfaces
  // the host uses, named by the Clients key, and a current one named by the
  // ClientState key.
  auto application = dir.path / "Application";
  auto fake = test::echoExe().parent_path() / "EmbeddedBrowserWebView.dll";
  for (const char* version : {"80.0.361.111", "120.0.2210.91"}) {
    auto client = application / version / "EBWebView" / "x64";
    fs::create_directories(client);
    fs::copy_file(fake, client / "EmbeddedBrowserWebView.dll");
  }
  ASSERT_EQ(test::reg({"add", kClients, "/v", "location", "/t", "REG_SZ", "/d", textOf(application), "/f"}).exitCode, 0);
  ASSERT_EQ(test::reg({"add", kClients, "/v", "pv", "/t", "REG_SZ", "/d", "80.0.361.111", "/f"}).exitCode, 0);
  ASSERT_EQ(test::reg({"add", kClientState, "/v", "EBWebView", "/t", "REG_SZ", "/d",
                       textOf(application / "120.0.2210.91"), "/f"})
                .exitCode,
            0);

  auto log = dir.path / "started.txt";
  test::ScopedEnv logVar("TWK_FAKE_WEBVIEW2_LOG", textOf(log));
  auto profile = dir.path / test::pathOf("data ä") / "webview";
  auto host = WindowHost::create({.title = "Tidewick", .width = 800, .height = 600, .dataDir = profile});

  // The stand-in refuses with "device not ready", which the host passes on.
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error().text.rfind("WebView2: ", 0), 0u) << host.error().text;
  std::ifstream in(log);
  std::string profileLine, argsLine, moduleLine;
  ASSERT_TRUE(std::getline(in, profileLine)) << "the runtime's entry was not called";
  std::getline(in, argsLine);
  std::getline(in, moduleLine);
  EXPECT_EQ(profileLine, textOf(profile));
  EXPECT_EQ(argsLine, "1 0 no-options");
  EXPECT_NE(moduleLine.find("120.0.2210.91"), std::string::npos) << "loaded " << moduleLine;
}

// The stand-in runtime registered for this user (ClientState) in a current
// version folder; answers its client library. One copy serves the whole
// run: a host keeps the runtime's library loaded for the life of the
// process, as the runtime wants.
fs::path registerStandInRuntime() {
  static test::TempDir runtimes;
  auto folder = runtimes.path / "Application" / "120.0.2210.91";
  auto client = folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll";
  if (!fs::exists(client)) {
    fs::create_directories(client.parent_path());
    fs::copy_file(test::echoExe().parent_path() / "EmbeddedBrowserWebView.dll", client);
  }
  EXPECT_EQ(test::reg({"add", kClientState, "/v", "EBWebView", "/t", "REG_SZ", "/d", textOf(folder), "/f"}).exitCode, 0);
  return client;
}

TEST(WebView2Runtime, AViewThatCannotBeMadeFailsTheStartAndTheWindowGoes) {
  if (runtimeInstalled()) GTEST_SKIP() << "a WebView2 runtime is installed here";
  test::TempDir dir;
  RuntimeKeys cleanup;
  registerStandInRuntime();
  test::ScopedEnv mode("TWK_FAKE_WEBVIEW2_MODE", std::string("no-view"));
  auto host = WindowHost::create({.title = "Tidewick", .width = 800, .height = 600, .dataDir = dir.path / "webview"});
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error().text.rfind("WebView2: ", 0), 0u) << host.error().text;
  EXPECT_EQ(FindWindowW(L"TidewickWindow", nullptr), nullptr) << "the window outlived a failed start";
}

// The stand-in runtime registered for this user in a current version
// folder, and the host started on it.
class WebView2Host : public ::testing::Test {
 protected:
  void SetUp() override {
    if (runtimeInstalled()) GTEST_SKIP() << "a WebView2 runtime is installed here";
    auto client = registerStandInRuntime();
    // A library an earlier test's host loaded forgets what that host did.
    if (HMODULE loaded = GetModuleHandleW(client.c_str())) entry<void (*)()>(loaded, "fakeReset")();
    auto made = WindowHost::create({.title = "Tidewick 0.14.0", .width = 1320, .height = 860, .dataDir = dir_.path / "webview"});
    ASSERT_TRUE(made) << made.error().text;
    host_ = std::move(*made);
    HMODULE fake = GetModuleHandleW(client.c_str());
    ASSERT_NE(fake, nullptr);
    navigate_ = entry<int (*)(const wchar_t*)>(fake, "fakeNavigate");
    newWindow_ = entry<int (*)()>(fake, "fakeNewWindow");
    key_ = entry<int (*)(int, unsigned)>(fake, "fakeKey");
    message_ = entry<void (*)(const wchar_t*, const wchar_t*)>(fake, "fakeMessage");
    request_ = entry<int (*)(const wchar_t*, wchar_t*, int, char*, int, int*)>(fake, "fakeRequest");
    log_ = entry<int (*)(wchar_t*, int)>(fake, "fakeLog");
  }

  template <typename Fn>
  static Fn entry(HMODULE m, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
  }

  // The lines of what the host did with the view, in order.
  std::vector<std::string> log() {
    std::wstring text(1 << 20, L'\0');
    int n = log_(text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::min(n, static_cast<int>(text.size()) - 1)));
    std::vector<std::string> lines;
    std::istringstream in(narrow(text));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  bool logged(const std::string& line) {
    auto lines = log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  test::TempDir dir_;
  RuntimeKeys cleanup_;
  test::ScopedEnv mode_{"TWK_FAKE_WEBVIEW2_MODE", std::string("serve")};
  std::unique_ptr<WindowHost> host_;
  int (*navigate_)(const wchar_t*) = nullptr;
  int (*newWindow_)() = nullptr;
  int (*key_)(int, unsigned) = nullptr;
  void (*message_)(const wchar_t*, const wchar_t*) = nullptr;
  int (*request_)(const wchar_t*, wchar_t*, int, char*, int, int*) = nullptr;
  int (*log_)(wchar_t*, int) = nullptr;
};

TEST_F(WebView2Host, ServesItsPageAndTakesCallsFromItAlone) {
  // Set up as the start-up does: the view fills the shown window, without
  // developer tools.
  EXPECT_TRUE(logged("controller for a window yes"));
  EXPECT_TRUE(logged("dev tools 0"));
  EXPECT_TRUE(logged("visible 1"));

  std::vector<std::string> calls;
  host_->bind("__goCall", [&](const std::string& args) { calls.push_back(args); });
  const std::string page = "<!DOCTYPE html><html><head></head><body>Tidewick ä 日本</body></html>";
  host_->loadHtml(page, WindowHost::pageAddress());
  const std::wstring address = widen(WindowHost::pageAddress());
  auto lines = log();
  auto script = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("document script ", 0) == 0; });
  ASSERT_NE(script, lines.end()) << "no script before the page's own";
  EXPECT_NE(script->find("window[\"__goCall\"]=function(){window.chrome.webview.postMessage("), std::string::npos)
      << *script;
  EXPECT_TRUE(logged("filter https://tidewick.invalid/* 0"));
  EXPECT_EQ(lines.back(), "navigate https://tidewick.invalid/");

  // The page at its address from memory; nothing else is there.
  wchar_t headers[256];
  std::string body(1 << 16, '\0');
  int len = 0;
  EXPECT_EQ(request_(address.c_str(), headers, 256, body.data(), static_cast<int>(body.size()), &len), 200);
  EXPECT_EQ(body.substr(0, static_cast<size_t>(len)), page);
  EXPECT_EQ(narrow(headers), "Content-Type: text/html; charset=utf-8");
  EXPECT_EQ(request_((address + L"app.js").c_str(), headers, 256, body.data(), static_cast<int>(body.size()), &len),
            404);
  EXPECT_EQ(len, 0);

  // The view stays on its document and opens no other windows.
  EXPECT_EQ(navigate_(address.c_str()), 0);
  EXPECT_EQ(navigate_(L"https://example.com/"), 1);
  EXPECT_EQ(navigate_((address + L"elsewhere").c_str()), 1);
  EXPECT_EQ(newWindow_(), 1);

  // Calls come from our own document alone, each to its bound function.
  message_(address.c_str(), L"__goCall\n[\"goState\",1,[\"ä\"]]");
  message_(L"https://example.com/", L"__goCall\n[\"goLogout\",2,[]]");
  message_(address.c_str(), L"__other\n[]");
  message_(address.c_str(), L"__goCall");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "[\"goState\",1,[\"ä\"]]");
}

// The modifiers held while a key is pressed: this thread's keyboard state,
// where the host reads them. Let go when it ends.
struct HeldKeys {
  explicit HeldKeys(const std::vector<int>& keys) {
    BYTE state[256] = {};
    for (int k : keys) state[k] = 0x80;
    SetKeyboardState(state);
  }
  ~HeldKeys() {
    BYTE state[256] = {};
    SetKeyboardState(state);
  }
};

TEST_F(WebView2Host, KeepsTheBrowsersMenuZoomAndKeysFromThePageAndPassesThePagesKeys) {
  EXPECT_TRUE(logged("context menus 0"));
  EXPECT_TRUE(logged("zoom control 0"));

  // COREWEBVIEW2_KEY_EVENT_KIND: a press, a release, a press with Alt held.
  constexpr int down = 0, up = 1, altDown = 2;
  struct Case {
    const char* name;
    int kind;
    unsigned key;
    std::vector<int> held;
    int handled;
  };
  const Case cases[] = {
      // The browser would reload, go through its history, or open a view of
      // its own.
      {"F5", down, VK_F5, {}, 1},
      {"Shift+F5", down, VK_F5, {VK_SHIFT}, 1},
      {"Ctrl+F5", down, VK_F5, {VK_CONTROL}, 1},
      {"Ctrl+R", down, 'R', {VK_CONTROL}, 1},
      {"Ctrl+Shift+R", down, 'R', {VK_CONTROL, VK_SHIFT}, 1},
      {"the refresh key", down, VK_BROWSER_REFRESH, {}, 1},
      {"Alt+Left", altDown, VK_LEFT, {VK_MENU}, 1},
      {"Alt+Right", altDown, VK_RIGHT, {VK_MENU}, 1},
      {"Alt+Home", altDown, VK_HOME, {VK_MENU}, 1},
      {"the back key", down, VK_BROWSER_BACK, {}, 1},
      {"the forward key", down, VK_BROWSER_FORWARD, {}, 1},
      {"Ctrl+P", down, 'P', {VK_CONTROL}, 1},
      {"Ctrl+F", down, 'F', {VK_CONTROL}, 1},
      {"F3", down, VK_F3, {}, 1},
      {"Ctrl+G", down, 'G', {VK_CONTROL}, 1},
      {"Ctrl+S", down, 'S', {VK_CONTROL}, 1},
      {"Ctrl+U", down, 'U', {VK_CONTROL}, 1},
      // The page's own keys: its tabs, lists, dialogs and map, the fields'
      // editing, what AltGr types, and zoom, which the settings turn off.
      {"Left", down, VK_LEFT, {}, 0},
      {"Right", down, VK_RIGHT, {}, 0},
      {"Up", down, VK_UP, {}, 0},
      {"Down", down, VK_DOWN, {}, 0},
      {"Home", down, VK_HOME, {}, 0},
      {"End", down, VK_END, {}, 0},
      {"Escape", down, VK_ESCAPE, {}, 0},
      {"Tab", down, VK_TAB, {}, 0},
      {"Enter", down, VK_RETURN, {}, 0},
      {"plus on the number pad", down, VK_ADD, {}, 0},
      {"Ctrl+C", down, 'C', {VK_CONTROL}, 0},
      {"Ctrl+V", down, 'V', {VK_CONTROL}, 0},
      {"Ctrl+A", down, 'A', {VK_CONTROL}, 0},
      {"Ctrl+Z", down, 'Z', {VK_CONTROL}, 0},
      {"Ctrl+Left", down, VK_LEFT, {VK_CONTROL}, 0},
      {"AltGr+Q", down, 'Q', {VK_CONTROL, VK_MENU}, 0},
      {"AltGr+R", down, 'R', {VK_CONTROL, VK_MENU}, 0},
      {"Ctrl+Plus", down, VK_OEM_PLUS, {VK_CONTROL}, 0},
      {"F5 let go", up, VK_F5, {}, 0},
  };
  for (const auto& c : cases) {
    HeldKeys held(c.held);
    EXPECT_EQ(key_(c.kind, c.key), c.handled) << c.name << (c.handled ? " reached the browser" : " was kept from the page");
  }
}

TEST_F(WebView2Host, RunsScriptsFromAnyThreadInOrderUntilItsLoopEnds) {
  host_->loadHtml("<html></html>", WindowHost::pageAddress());
  // Two tasks send answers while the window runs; the second ends the loop
  // after its last one.
  std::thread first([&] {
    for (int i = 0; i < 50; ++i) host_->eval("a" + std::to_string(i));
  });
  first.join();
  std::thread second([&] {
    for (int i = 0; i < 50; ++i) host_->eval("b" + std::to_string(i));
    host_->terminate();
  });
  host_->run();
  second.join();
  host_->eval("late");
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

  std::vector<std::string> ran;
  for (const auto& line : log()) {
    if (line.rfind("run ", 0) == 0) ran.push_back(line.substr(4));
  }
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(ran[static_cast<size_t>(i)], "a" + std::to_string(i));
    EXPECT_EQ(ran[static_cast<size_t>(50 + i)], "b" + std::to_string(i));
  }
  host_.reset();
  EXPECT_TRUE(logged("close")) << "the view was not closed with the window";
}

}  // namespace
}  // namespace twk
