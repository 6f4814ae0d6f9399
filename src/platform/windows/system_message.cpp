/*
 * Turns a Windows error code into UTF-8 text by way of a wide message that the system allocates.
 */
#include "platform/windows/system_message.h"

#include "base/utf8.h"
#include "platform/windows/handles.h"

namespace twk::platform::win {

std::string systemMessage(DWORD code) {
  wchar_t* raw = nullptr;
  // The system allocates the buffer and stores its address in raw, hence the cast; inserts such as
  // %1 stay unexpanded, since no arguments are passed.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  LocalBuffer<wchar_t> text(raw);
  // A failed lookup leaves n at 0, so the view is empty and the numeric fallback answers.
  std::wstring_view view(text ? text.get() : L"", n);
  while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n' || view.back() == L' ')) view.remove_suffix(1);
  if (view.empty()) return "error " + std::to_string(code);
  return narrow(view);
}

}  // namespace twk::platform::win
