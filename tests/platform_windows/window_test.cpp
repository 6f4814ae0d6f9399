// The launcher's window on Windows without a web view runtime (Wine has
// none): the frame's loop, posting from other threads, its size and
// minimum size at the monitor's scaling, and the search for the runtime
// with a stand-in client library registered the way the runtime registers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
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

}  // namespace
}  // namespace twk
