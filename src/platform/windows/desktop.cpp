// Desktop services of the Windows layer: language, link opening, autostart.
#include "platform/windows/win32.h"

#include <objbase.h>
#include <shellapi.h>

#include "base/utf8.h"
#include "platform/platform.h"
#include "platform/windows/system_message.h"

namespace twk::platform {

bool uiLanguageIsGerman() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN; }

namespace {

// The shell's own error numbers (32 and below) in the system's words.
DWORD shellError(INT_PTR code) {
  switch (code) {
    case 0:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    default:
      // The rest are the system's numbers (file not found, access denied).
      return static_cast<DWORD>(code);
  }
}

// COM for the calling thread while it lives: the handler of a link may be a
// shell extension that the shell reaches through COM (the browsers of
// Windows 10 and 11 are). A thread that has COM already keeps it as it is.
class ComForCall {
 public:
  ComForCall() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComForCall() {
    if (ok_) CoUninitialize();
  }
  ComForCall(const ComForCall&) = delete;
  ComForCall& operator=(const ComForCall&) = delete;

 private:
  bool ok_;
};

constexpr const char* runKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n\v\f";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// The shell hands the link to its handler and returns; it does not wait for
// the program the handler starts. Success is a value above 32.
Result<void> openLink(const std::string& url) {
  ComForCall com;
  auto rc = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc > 32) return {};
  return fail(win::systemMessage(shellError(rc)));
}

// The value is a command line that Windows runs at sign-in, so the path is
// stored in double quotes: a path with a blank would otherwise be read as a
// program and its arguments.
Result<void> autostartOn(const std::filesystem::path& exe) {
  std::string quoted = "\"";
  quoted += narrow(exe.wstring());
  quoted += '"';
  auto r = runCaptured({{"reg.exe", "add", runKey, "/v", "Tidewick", "/t", "REG_SZ", "/d", quoted, "/f"}, {}, {}});
  if (r.exitCode != 0) return fail(trimmed(r.output));
  return {};
}

// A value that is not there is fine. reg.exe fails the same way then as
// when it cannot delete the value, and words it in the system's language,
// so a failed delete counts only while the value is still there.
Result<void> autostartOff() {
  auto r = runCaptured({{"reg.exe", "delete", runKey, "/v", "Tidewick", "/f"}, {}, {}});
  if (r.exitCode == 0) return {};
  if (r.exitCode > 0 && runCaptured({{"reg.exe", "query", runKey, "/v", "Tidewick"}, {}, {}}).exitCode != 0) return {};
  return fail(trimmed(r.output));
}

}  // namespace twk::platform
