#include "support/folder_link.h"

#include <chrono>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "base/utf8.h"
#include "platform/windows/win32.h"
#endif

namespace twk::test {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

// The Unix path Wine maps a Windows path to; empty outside Wine.
std::string unixPath(const fs::path& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return "";
  char* out = convert(path.c_str());
  if (!out) return "";
  std::string text = out;
  HeapFree(GetProcessHeap(), 0, out);
  return text;
}

// Runs a Unix program of Wine's host, which Wine starts by its path on the
// Z: drive. Its process cannot be waited for; the caller waits for what it
// does.
bool runUnix(const wchar_t* program, const std::vector<std::string>& args) {
  std::wstring line = program;
  for (const auto& a : args) line += L" \"" + widen(a) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

bool present(const fs::path& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Waits up to 5 s for the path to be a link (or, with gone, to be nothing).
bool waitFor(const fs::path& path, bool gone) {
  for (int i = 0; i < 200; ++i) {
    if (gone ? !present(path) : isFolderLink(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// Makes a junction as a member would, with cmd's mklink, and waits for it.
bool junction(const fs::path& target, const fs::path& link) {
  std::wstring line = L"cmd.exe /c mklink /J \"" + link.native() + L"\" \"" + target.native() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    return false;
  }
  CloseHandle(pi.hThread);
  DWORD code = 1;
  if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return code == 0 && isFolderLink(link);
}

}  // namespace

FolderLink::FolderLink(const fs::path& target, const fs::path& link) : link_(link), wine_(!unixPath(link).empty()) {
  if (!wine_) {
    if (!junction(target, link)) why_ = "mklink /J made no junction";
  } else if (!runUnix(L"Z:\\bin\\ln", {"-s", unixPath(target), unixPath(link)})) {
    why_ = "Wine did not start /bin/ln";
  } else if (!waitFor(link, false)) {
    why_ = "/bin/ln made no link within 5 s";
  }
}

FolderLink::~FolderLink() {
  if (!isFolderLink(link_)) return;
  // Windows removes a junction itself with RemoveDirectoryW; Wine would
  // remove the folder its link points to, so there the Unix side does it.
  if (!wine_) {
    RemoveDirectoryW(link_.c_str());
  } else if (runUnix(L"Z:\\bin\\rm", {unixPath(link_)})) {
    waitFor(link_, true);
  }
}

bool isFolderLink(const fs::path& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

#else

FolderLink::FolderLink(const fs::path& target, const fs::path& link) : link_(link) {
  std::error_code ec;
  fs::create_directory_symlink(target, link, ec);
  if (ec) why_ = ec.message();
}

FolderLink::~FolderLink() {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(link_, ec))) fs::remove(link_, ec);
}

bool isFolderLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec)) && fs::is_directory(fs::status(path, ec));
}

#endif

}  // namespace twk::test
