#include "platform/windows/registry.h"

#include "platform/windows/handles.h"

namespace twk::platform::win {

std::optional<std::wstring> registryText(HKEY root, const wchar_t* path, const wchar_t* name, REGSAM view) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) return std::nullopt;
  UniqueKey key(opened);
  std::wstring text;
  DWORD bytes = 0;
  LSTATUS rc = RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
  // The value may grow between asking for its size and reading it.
  for (int tries = 0; tries < 3 && (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA); ++tries) {
    text.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    rc = RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes);
    if (rc == ERROR_SUCCESS) {
      // The size counts the terminating zero, which RegGetValueW makes sure of.
      text.resize(bytes / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      return text;
    }
  }
  return std::nullopt;
}

}  // namespace twk::platform::win
