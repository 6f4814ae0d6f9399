// The message box of start-up failures.
#include <cstdio>

#include "base/utf8.h"
#include "platform/platform.h"
#include "platform/windows/win32.h"

namespace twk::platform {

void messageBox(const std::string& title, const std::string& text) {
  // Style 16: the error icon and an OK button. There is no owner window:
  // the box is shown when the launcher's window could not be made.
  constexpr UINT style = MB_OK | MB_ICONERROR;
  static_assert(style == 16);
  if (MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(), style) == 0) {
    // Without a desktop to show it on, the text is not lost.
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  }
}

}  // namespace twk::platform
