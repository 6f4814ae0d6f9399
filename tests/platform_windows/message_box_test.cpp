// The message box: shown with its title and text, the error icon and one
// OK button, and closed by pressing OK, which ends the call. A watcher
// thread finds the box by its title and presses the button.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/utf8.h"
#include "test_support.h"

namespace twk::test {
namespace {

struct Seen {
  bool found = false;
  std::vector<std::wstring> buttons;  // the visible buttons' texts
  std::vector<std::wstring> texts;    // the visible static texts
  bool errorIcon = false;             // the system's error icon, shown
};

BOOL CALLBACK collect(HWND child, LPARAM param) {
  auto* seen = reinterpret_cast<Seen*>(param);
  if (!IsWindowVisible(child)) return TRUE;
  wchar_t cls[64] = {}, text[512] = {};
  GetClassNameW(child, cls, 64);
  GetWindowTextW(child, text, 512);
  LONG style = GetWindowLongW(child, GWL_STYLE);
  if (_wcsicmp(cls, L"Button") == 0) {
    seen->buttons.emplace_back(text);
  } else if (_wcsicmp(cls, L"Static") == 0) {
    if ((style & SS_TYPEMASK) == SS_ICON) {
      auto shown = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
      // 32513 is IDI_ERROR, which this file would get only in its narrow form.
      seen->errorIcon = shown && shown == LoadIconW(nullptr, MAKEINTRESOURCEW(32513));
    } else if (text[0]) {
      seen->texts.emplace_back(text);
    }
  }
  return TRUE;
}

TEST(ErrorMessageBox, ShowsTitleTextIconAndOk) {
  const std::string title = "Tidewick";
  const std::string text = "WebView2 konnte nicht gestartet werden (Microsoft Edge WebView2 Runtime fehlt?).";
  Seen seen;
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done) {
      // Past the deadline any dialog is closed, so that a box under another
      // title fails the test instead of hanging it.
      bool late = std::chrono::steady_clock::now() > end;
      HWND box = FindWindowW(L"#32770", late ? nullptr : twk::widen(title).c_str());
      if (box && IsWindowVisible(box)) {
        if (!late) {
          seen.found = true;
          EnumChildWindows(box, collect, reinterpret_cast<LPARAM>(&seen));
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  platform::messageBox(title, text);
  done = true;
  watcher.join();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_TRUE(seen.errorIcon);
  bool textShown = std::find(seen.texts.begin(), seen.texts.end(), twk::widen(text)) != seen.texts.end();
  EXPECT_TRUE(textShown);
  // For the log of the run: what was on the screen.
  std::printf("message box \"%s\": error icon %s, buttons %zu (%s), text %s\n", title.c_str(),
              seen.errorIcon ? "yes" : "no", seen.buttons.size(),
              seen.buttons.empty() ? "" : twk::narrow(seen.buttons[0]).c_str(), textShown ? "shown" : "missing");
}

}  // namespace
}  // namespace twk::test
