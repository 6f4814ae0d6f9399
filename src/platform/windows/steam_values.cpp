// Steam's values and the process check for Windows: Steam keeps its paths
// in the registry, and tasklist tells whether its process runs.
#include "platform/windows/win32.h"

#include <algorithm>
#include <cctype>

#include "base/utf8.h"
#include "platform/platform.h"
#include "platform/windows/handles.h"

namespace twk::platform {

namespace {

win::UniqueKey openForReading(HKEY root, const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  return win::UniqueKey(key);
}

// A string value of the key, "" when the key or the value is missing or is
// no string. Steam writes some of its paths with forward slashes
// (c:/program files (x86)/steam); they come back with the system's
// separator.
std::string stringValue(const win::UniqueKey& key, const wchar_t* name) {
  if (!key) return "";
  std::wstring text;
  DWORD bytes = 0;
  LSTATUS rc = RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
  // The value may grow between asking for its size and reading it.
  for (int tries = 0; tries < 3 && (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA); ++tries) {
    text.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    rc = RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes);
    if (rc == ERROR_SUCCESS) {
      // The size counts the terminating NUL, which RegGetValueW makes sure of.
      text.resize(bytes / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      std::replace(text.begin(), text.end(), L'/', L'\\');
      return narrow(text);
    }
  }
  return "";
}

std::string lowerAscii(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

SteamValues steamValues() {
  SteamValues v;
  auto user = openForReading(HKEY_CURRENT_USER, L"Software\\Valve\\Steam");
  v.exe = stringValue(user, L"SteamExe");
  v.path = stringValue(user, L"SteamPath");
  v.installPath = stringValue(openForReading(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Valve\\Steam"),
                              L"InstallPath");
  return v;
}

// tasklist names a process by its image, "steam.exe"; callers name the
// program as on Linux, "steam", so the ending is added where it is missing.
// A tasklist that cannot run or fails counts as "not running".
bool processRunning(const std::string& name) {
  std::string image = lowerAscii(name);
  if (image.size() < 4 || image.compare(image.size() - 4, 4, ".exe") != 0) image += ".exe";
  auto r = runCaptured({{"tasklist", "/FI", "IMAGENAME eq " + image, "/NH"}, {}, {}});
  if (r.exitCode != 0) return false;
  return lowerAscii(r.output).find(image) != std::string::npos;
}

}  // namespace twk::platform
