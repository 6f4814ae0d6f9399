// The clipboard of the Windows layer: Unicode text (CF_UNICODETEXT).
//
// The clipboard is opened without an owner window. There is no window
// thread to post the work to before the launcher's window exists, and the
// clipboard needs none: the whole operation runs on the calling thread,
// which opens, fills and closes the clipboard without leaving it in between
// (Windows ties an open clipboard to the thread that opened it).
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "base/utf8.h"
#include "platform/platform.h"
#include "platform/windows/win32.h"

namespace twk::platform {

namespace {

struct GlobalFreer {
  void operator()(void* mem) const { GlobalFree(mem); }
};
using GlobalMemory = std::unique_ptr<void, GlobalFreer>;

// Closes the clipboard on every way out once it is open.
struct OpenClipboardGuard {
  OpenClipboardGuard() = default;
  OpenClipboardGuard(const OpenClipboardGuard&) = delete;
  OpenClipboardGuard& operator=(const OpenClipboardGuard&) = delete;
  ~OpenClipboardGuard() { CloseClipboard(); }
};

// Another program may hold the clipboard for a moment; ten tries 20 ms
// apart outlast the usual copy of another program.
bool openClipboard() {
  for (int attempt = 1; attempt <= 10; ++attempt) {
    if (OpenClipboard(nullptr)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

Result<void> clipboardSetText(const std::string& text) {
  // The clipboard's text ends at its first NUL, so such a text cannot be put there whole.
  if (text.find('\0') != std::string::npos) return fail("invalid argument");
  std::wstring wide = widen(text);
  if (!openClipboard()) return fail("Clipboard is busy");
  OpenClipboardGuard guard;
  EmptyClipboard();
  size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  GlobalMemory mem(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!mem) return fail("No memory for the clipboard");
  void* at = GlobalLock(mem.get());
  if (!at) return fail("Could not write to the clipboard");
  std::memcpy(at, wide.c_str(), bytes);
  GlobalUnlock(mem.get());
  if (!SetClipboardData(CF_UNICODETEXT, mem.get())) return fail("Could not write to the clipboard");
  // The clipboard owns the memory now.
  (void)mem.release();
  return {};
}

}  // namespace twk::platform
