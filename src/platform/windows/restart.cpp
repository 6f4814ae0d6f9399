// The restart after an update: the command interpreter waits while this
// process ends, then starts the program anew.
#include "platform/windows/restart.h"

#include "platform/platform.h"
#include "platform/windows/process.h"
#include "platform/windows/system_message.h"

namespace twk::platform {

namespace win {

std::wstring restartCommandLine(const std::filesystem::path& exe) {
  return L"cmd.exe /C ping -n 4 127.0.0.1 >nul & start \"\" \"" + exe.wstring() + L"\"";
}

}  // namespace win

Result<void> startAfterPause(const std::filesystem::path& exe) {
  // The interpreter is named by its full path: from the bare name the
  // system would look in the launcher's own folder first.
  wchar_t system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return fail(win::systemMessage(GetLastError()));
  win::Launch how;
  how.application = std::wstring(system, n) + L"\\cmd.exe";
  how.commandLine = win::restartCommandLine(exe);
  how.workDir = exe.parent_path().wstring();
  how.hidden = true;
  auto process = win::launch(how);
  if (!process) return tl::unexpected(process.error());
  return {};
}

}  // namespace twk::platform
