// Steam's values and the process check for Windows: Steam keeps its paths
// in the registry, and tasklist tells whether its process runs.
#include "platform/windows/win32.h"

#include <algorithm>
#include <cctype>

#include "base/utf8.h"
#include "platform/platform.h"
#include "platform/windows/registry.h"

namespace twk::platform {

namespace {

// A string value, "" when the key or the value is missing or is no string.
// Steam writes some of its paths with forward slashes (c:/program files
// (x86)/steam); they come back with the system's separator.
std::string stringValue(HKEY root, const wchar_t* path, const wchar_t* name) {
  std::wstring text = win::registryText(root, path, name).value_or(L"");
  std::replace(text.begin(), text.end(), L'/', L'\\');
  return narrow(text);
}

std::string lowerAscii(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

SteamValues steamValues() {
  SteamValues v;
  const wchar_t* user = L"Software\\Valve\\Steam";
  v.exe = stringValue(HKEY_CURRENT_USER, user, L"SteamExe");
  v.path = stringValue(HKEY_CURRENT_USER, user, L"SteamPath");
  v.installPath = stringValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Valve\\Steam", L"InstallPath");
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
