// The clipboard holds the text as Unicode text afterwards; a clipboard that
// another holds open is reported as busy.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/utf8.h"
#include "test_support.h"

namespace twk::test {
namespace {

std::optional<std::string> clipboardText() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::string> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = twk::narrow(wide);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

TEST(Clipboard, HoldsTheTextAsUnicode) {
  for (const std::string& text : {std::string("Grüße 日本 🎮"), std::string("line\r\nline"), std::string()}) {
    SCOPED_TRACE(text);
    auto set = platform::clipboardSetText(text);
    ASSERT_TRUE(set) << set.error().text;
    EXPECT_EQ(clipboardText(), text);
  }
}

TEST(Clipboard, RefusesATextWithNul) {
  ASSERT_TRUE(platform::clipboardSetText("before"));
  EXPECT_FALSE(platform::clipboardSetText(std::string("a\0b", 3)));
  EXPECT_EQ(clipboardText(), "before");
}

// Another thread holds the clipboard open through every attempt, with a
// window of its own as a program would (Wine lets two openers without a
// window share it).
TEST(Clipboard, BusyWhileAnotherHoldsIt) {
  std::mutex mu;
  std::condition_variable cv;
  bool holding = false, opened = false, release = false;
  std::thread holder([&] {
    HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    bool mine = window && OpenClipboard(window);
    {
      std::lock_guard lock(mu);
      opened = mine;
      holding = true;
    }
    cv.notify_all();
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return release; });
    if (mine) CloseClipboard();
    if (window) DestroyWindow(window);
  });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return holding; });
  }
  auto busy = platform::clipboardSetText("later");
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  holder.join();
  ASSERT_TRUE(opened) << "the other thread could not open the clipboard";
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().text, "Clipboard is busy");
  ASSERT_TRUE(platform::clipboardSetText("later"));
  EXPECT_EQ(clipboardText(), "later");
}

}  // namespace
}  // namespace twk::test
