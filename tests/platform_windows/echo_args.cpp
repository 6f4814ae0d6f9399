// A child for the platform tests: it records how it was started, so that a
// test can compare what it meant to hand over with what arrived. Its output
// goes to a file, never only to a pipe: under Wine a pipe to the Linux side
// may stay open after the program has ended.
//
// The record goes to the file named by TWK_ECHO_OUT, written beside it and
// renamed so that a reader never sees half of it: UTF-8 fields, each ending
// in NUL, namely the current folder, the show state its starter asked for
// ("-" when none), the value of TWK_ECHO_VAR ("-" when unset), and then
// every argument after the program name as CommandLineToArgvW splits the
// command line.
//
// Further variables:
//   TWK_ECHO_SAY       writes "out:<text>\n" to standard output and
//                      "err:<text>\n" to standard error
//   TWK_ECHO_REPEAT    writes those lines that many times (default once)
//   TWK_ECHO_EXIT      the exit code (default 0)
//   TWK_ECHO_SLEEP_MS  waits that long before it records
//   TWK_ECHO_LINGER    starts a copy of itself that inherits its standard
//                      output and error, waits this many milliseconds and
//                      records to TWK_ECHO_OUT + ".late"; it does not wait
//                      for the copy
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::wstring variable(const wchar_t* name, bool& set) {
  DWORD need = GetEnvironmentVariableW(name, nullptr, 0);
  set = need > 0;
  if (!set) return L"";
  std::wstring value(need, L'\0');
  DWORD got = GetEnvironmentVariableW(name, value.data(), need);
  value.resize(got < need ? got : 0);
  return value;
}

std::wstring variable(const wchar_t* name) {
  bool set = false;
  return variable(name, set);
}

std::string utf8(const std::wstring& w) {
  if (w.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void writeAll(HANDLE h, const std::string& bytes) {
  DWORD written = 0;
  if (h && h != INVALID_HANDLE_VALUE) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool record(const std::wstring& file, const std::string& bytes) {
  std::wstring part = file + L".part";
  HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && MoveFileExW(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Starts this program again with the same standard output and error, to
// linger after this one has ended.
bool startLingering(const std::wstring& out, const std::wstring& ms) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  SetEnvironmentVariableW(L"TWK_ECHO_LINGER", nullptr);
  SetEnvironmentVariableW(L"TWK_ECHO_SAY", nullptr);
  SetEnvironmentVariableW(L"TWK_ECHO_SLEEP_MS", ms.c_str());
  SetEnvironmentVariableW(L"TWK_ECHO_OUT", (out + L".late").c_str());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {si.hStdOutput, si.hStdError}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  std::wstring line = L"\"" + std::wstring(self) + L"\"";
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(L"TWK_ECHO_OUT", out.c_str());
  if (!ok) return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace

int main() {
  std::wstring out = variable(L"TWK_ECHO_OUT");
  std::wstring say = variable(L"TWK_ECHO_SAY");
  std::wstring linger = variable(L"TWK_ECHO_LINGER");
  if (!linger.empty() && !startLingering(out, linger)) return 90;
  std::wstring repeat = variable(L"TWK_ECHO_REPEAT");
  for (unsigned long i = 0, n = repeat.empty() ? 1 : std::stoul(repeat); !say.empty() && i < n; ++i) {
    writeAll(GetStdHandle(STD_OUTPUT_HANDLE), "out:" + utf8(say) + "\n");
    writeAll(GetStdHandle(STD_ERROR_HANDLE), "err:" + utf8(say) + "\n");
  }
  if (std::wstring ms = variable(L"TWK_ECHO_SLEEP_MS"); !ms.empty()) Sleep(static_cast<DWORD>(std::stoul(ms)));

  std::string bytes;
  wchar_t cwd[MAX_PATH * 4];
  DWORD cwdLen = GetCurrentDirectoryW(MAX_PATH * 4, cwd);
  bytes += utf8(std::wstring(cwd, cwdLen < MAX_PATH * 4 ? cwdLen : 0)) + '\0';
  STARTUPINFOW si{};
  si.cb = sizeof si;
  GetStartupInfoW(&si);
  bytes += ((si.dwFlags & STARTF_USESHOWWINDOW) ? std::to_string(si.wShowWindow) : std::string("-")) + '\0';
  bool varSet = false;
  std::wstring var = variable(L"TWK_ECHO_VAR", varSet);
  bytes += (varSet ? utf8(var) : std::string("-")) + '\0';
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; argv && i < argc; ++i) bytes += utf8(argv[i]) + '\0';
  if (argv) LocalFree(argv);
  if (!out.empty() && !record(out, bytes)) return 91;

  std::wstring code = variable(L"TWK_ECHO_EXIT");
  return code.empty() ? 0 : std::stoi(code);
}
