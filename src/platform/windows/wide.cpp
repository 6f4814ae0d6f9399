#include "platform/windows/wide.h"

#include "platform/windows/win32.h"

#include <algorithm>
#include <climits>

namespace twk::platform::win {

// The counts of both calls are int; texts beyond that are no text the
// launcher hands to the system, and they are cut rather than overflowing.
std::wstring widen(std::string_view utf8) {
  int len = static_cast<int>(std::min<size_t>(utf8.size(), INT_MAX));
  if (len == 0) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, out.data(), n);
  return out;
}

std::string narrow(std::wstring_view wide) {
  int len = static_cast<int>(std::min<size_t>(wide.size(), INT_MAX));
  if (len == 0) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace twk::platform::win
