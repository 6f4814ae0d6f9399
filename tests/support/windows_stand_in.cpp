// The programs of a Windows-shaped fake Steam world, in one: the test copies
// this program under the names it needs, and each copy acts by its own file
// name.
//
//   steam.exe        records how it was started and marks Steam as running
//                    (steam.running beside it), then ends at once
//   tasklist.exe     answers like Windows' tasklist: steam.exe is listed
//                    once the steam.exe of the Steam folder named in the
//                    registry (HKCU\Software\Valve\Steam, SteamPath) has been
//                    started; records how it was asked
//   browser.exe      fetches the link it is given, following redirects, as
//                    a browser opening a page would; records the link and the
//                    last answer's status
//   any other name   a game, or a launcher version or starter of the
//                    installed layout: records how it was started
//
// A record is one line of JSON appended to "<own file name>.log" beside the
// program: the working folder, every argument after the program name as
// CommandLineToArgvW splits the command line, the values of SteamAppId and
// SteamGameId (null when unset), the moment it started (milliseconds of the
// system clock since 1970, for tests that see when a delayed start came)
// and the size of its own file (copies with bytes appended behind the
// program tell by it which of them ran). Nothing goes to standard output but
// tasklist's answer.
// httplib brings winsock2.h, which must come before windows.h.
#include <httplib.h>

#include <windows.h>
#include <shellapi.h>

#include <cwctype>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace {

using twk::narrow;

nlohmann::json variable(const wchar_t* name) {
  DWORD need = GetEnvironmentVariableW(name, nullptr, 0);
  if (need == 0) return nullptr;
  std::wstring value(need, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), need));
  return narrow(value);
}

std::wstring ownPath() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self;
}

// Milliseconds since 1970 by the system clock, as std::chrono::system_clock
// counts them in the tests.
long long nowMs() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  return static_cast<long long>((t.QuadPart - 116444736000000000ULL) / 10000);
}

long long fileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::wstring folderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

std::wstring lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// Appends one line in a single write, so that records of programs started
// close together never mix.
void append(const std::wstring& file, const std::string& line) {
  HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(h);
}

void touch(const std::wstring& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// Steam's folder as the registry names it, "" when it names none.
std::wstring steamFolder() {
  wchar_t value[4096];
  DWORD bytes = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath", RRF_RT_REG_SZ, nullptr, value, &bytes) !=
      ERROR_SUCCESS) {
    return L"";
  }
  return value;
}

// The page behind the link, through every redirect; the last status, or -1
// when nothing answered.
int fetch(const std::string& url) {
  auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return -1;
  auto pathAt = url.find('/', schemeEnd + 3);
  httplib::Client client(url.substr(0, pathAt));
  client.set_follow_location(true);
  client.set_connection_timeout(10);
  client.set_read_timeout(30);
  auto res = client.Get(pathAt == std::string::npos ? "/" : url.substr(pathAt));
  return res ? res->status : -1;
}

}  // namespace

int main() {
  const long long started = nowMs();
  const std::wstring self = ownPath();
  const std::wstring folder = folderOf(self);
  const std::wstring name = self.substr(folder.size() + 1);
  const std::wstring role = lower(name);

  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; argv && i < argc; ++i) args.push_back(narrow(argv[i]));
  if (argv) LocalFree(argv);

  std::wstring cwd(32768, L'\0');
  cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
  nlohmann::json record{{"cwd", narrow(cwd)},
                        {"args", args},
                        {"SteamAppId", variable(L"SteamAppId")},
                        {"SteamGameId", variable(L"SteamGameId")},
                        {"started", started},
                        {"size", fileSize(self)}};

  if (role == L"tasklist.exe") {
    std::wstring steam = steamFolder();
    bool running =
        !steam.empty() && GetFileAttributesW((steam + L"\\steam.running").c_str()) != INVALID_FILE_ATTRIBUTES;
    std::string answer = running ? "steam.exe                     4242 Console                    1    81.512 K\r\n"
                                 : "INFO: No tasks are running which match the specified criteria.\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr);
  } else if (role == L"browser.exe") {
    record["status"] = fetch(args.empty() ? "" : args[0]);
  }
  append(self + L".log", record.dump() + "\n");
  // Running from now on: the record is there before tasklist says so.
  if (role == L"steam.exe") touch(folder + L"\\steam.running");
  return 0;
}
