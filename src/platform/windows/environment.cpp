// The program's arguments and its environment, read in their wide form so
// that no text passes through the ANSI code page.
#include "base/utf8.h"
#include "platform/platform.h"
#include "platform/windows/handles.h"
#include "platform/windows/win32.h"

#include <shellapi.h>

namespace twk::platform {

// Split by the same rules the C runtime uses for argv, so both agree on
// what the arguments are.
std::vector<std::string> programArgs(int, char**) {
  int count = 0;
  win::LocalBuffer<wchar_t*> args(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> out;
  if (!args) return out;
  for (int i = 1; i < count; ++i) out.push_back(narrow(args.get()[i]));
  return out;
}

std::optional<std::string> envVar(const std::string& name) {
  std::wstring wname = widen(name);
  // The value may change between the two calls; the loop asks again then.
  for (int tries = 0; tries < 3; ++tries) {
    SetLastError(ERROR_SUCCESS);
    DWORD need = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (need == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    std::wstring value(need, L'\0');
    DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), need);
    if (got < need) {
      value.resize(got);
      return narrow(value);
    }
  }
  return std::nullopt;
}

}  // namespace twk::platform
