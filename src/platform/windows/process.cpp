// Program starts with CreateProcessW: the argument vector quoted into one
// command line by the Windows rules, never a shell.
#include "platform/windows/process.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/utf8.h"
#include "platform/platform.h"
#include "platform/windows/command_line.h"
#include "platform/windows/system_message.h"

namespace twk::platform {

namespace win {

namespace {

int count(std::wstring_view s) { return static_cast<int>(s.size()); }

// Windows compares environment names without regard to case.
bool sameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), count(a), b.data(), count(b), TRUE) == CSTR_EQUAL;
}

bool nameBefore(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), count(a), b.data(), count(b), TRUE) == CSTR_LESS_THAN;
}

// The name of "NAME=value". The hidden entries that keep each drive's
// current folder ("=C:=C:\games") begin with "=", so the name ends at the
// next one.
std::wstring_view nameOf(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

struct EnvFreer {
  void operator()(wchar_t* p) const { FreeEnvironmentStringsW(p); }
};

// The inherited environment with the run's variables added or replaced, as
// one block: NAME=value strings, each ending in NUL, and one more NUL.
std::wstring environmentBlock(const std::map<std::string, std::string>& extra) {
  std::vector<std::wstring> entries;
  std::unique_ptr<wchar_t, EnvFreer> inherited(GetEnvironmentStringsW());
  for (const wchar_t* p = inherited.get(); p && *p;) {
    std::wstring_view entry(p);
    entries.emplace_back(entry);
    p += entry.size() + 1;
  }
  for (const auto& [key, value] : extra) {
    // Such a name or value could not be written into the block.
    if (key.empty() || key.find_first_of(std::string("=\0", 2)) != std::string::npos) continue;
    if (value.find('\0') != std::string::npos) continue;
    std::wstring name = widen(key);
    std::erase_if(entries, [&](const std::wstring& e) { return sameName(nameOf(e), name); });
    entries.push_back(name + L"=" + widen(value));
  }
  // Windows keeps the block sorted by name, without regard to case, and
  // programs that look a name up may rely on it.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::wstring& a, const std::wstring& b) { return nameBefore(nameOf(a), nameOf(b)); });
  std::wstring block;
  for (const auto& e : entries) {
    block += e;
    block += L'\0';
  }
  if (entries.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// The list of handles a child may inherit, in an attribute list of its own.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~InheritList() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

Result<UniqueHandle> launch(const Launch& how) {
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  DWORD flags = 0;
  if (how.hidden) {
    si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    flags |= CREATE_NO_WINDOW;
  }
  std::wstring envBlock;
  if (!how.env.empty()) {
    envBlock = environmentBlock(how.env);
    flags |= CREATE_UNICODE_ENVIRONMENT;
  }

  BOOL inherit = FALSE;
  UniqueHandle nul;
  std::unique_ptr<InheritList> inheritList;
  if (how.output) {
    // Standard input reads from the NUL device, so a program that asks for
    // input ends instead of waiting for an answer that never comes.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    nul = ownHandle(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                                nullptr));
    si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nul.get();
    si.StartupInfo.hStdOutput = how.output;
    si.StartupInfo.hStdError = how.output;
    // Only these handles go to the child. Without the list it would inherit
    // every inheritable handle of this process, among them the pipes of
    // other runs started at the same moment, and hold them open.
    std::vector<HANDLE> handles{how.output};
    if (nul) handles.push_back(nul.get());
    inheritList = std::make_unique<InheritList>(std::move(handles));
    if (inheritList->get()) {
      si.lpAttributeList = inheritList->get();
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    inherit = TRUE;
  }

  // CreateProcessW may write into the command line, so it gets a copy.
  std::wstring line = how.commandLine;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(how.application.empty() ? nullptr : how.application.c_str(), line.data(), nullptr, nullptr,
                      inherit, flags, envBlock.empty() ? nullptr : envBlock.data(),
                      how.workDir.empty() ? nullptr : how.workDir.c_str(), &si.StartupInfo, &pi)) {
    return fail(systemMessage(GetLastError()));
  }
  CloseHandle(pi.hThread);
  return UniqueHandle(pi.hProcess);
}

}  // namespace win

namespace {

using win::UniqueHandle;

// The file to start. A program given with its folder is that file, and no
// search is made. A bare name is looked up on PATH first, as the Linux
// layer's posix_spawnp does, so that a name means the program the user's
// PATH names; CreateProcessW's own search, which follows when PATH has no
// such program (answer ""), would look in the launcher's folder, the
// current folder and the system folders before PATH.
std::wstring programFile(const std::wstring& program) {
  if (program.find_first_of(L"\\/:") != std::wstring::npos) return program;
  auto pathVar = envVar("PATH");
  if (!pathVar || pathVar->empty()) return {};
  const std::wstring path = widen(*pathVar);
  std::wstring found(MAX_PATH, L'\0');
  for (int tries = 0; tries < 3; ++tries) {
    DWORD n = SearchPathW(path.c_str(), program.c_str(), L".exe", static_cast<DWORD>(found.size()), found.data(),
                          nullptr);
    if (n == 0) return {};
    if (n < found.size()) {
      found.resize(n);
      return found;
    }
    found.resize(n);
  }
  return {};
}

Result<win::Launch> prepare(const ProgramRun& run) {
  std::vector<std::wstring> argv;
  for (const auto& arg : run.argv) argv.push_back(widen(arg));
  auto line = win::commandLine(argv);
  if (!line) return tl::unexpected(named(run.argv.empty() ? "" : run.argv[0], line.error()));
  win::Launch how;
  how.application = programFile(argv[0]);
  how.commandLine = *line;
  how.workDir = run.workDir.wstring();
  how.env = run.env;
  return how;
}

// Reads what the pipe holds now. False once every writer has closed it and
// nothing is left in it.
bool drain(HANDLE pipe, std::string& into) {
  for (;;) {
    DWORD ready = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &ready, nullptr)) return false;
    if (ready == 0) return true;
    size_t at = into.size();
    into.resize(at + ready);
    DWORD got = 0;
    if (!ReadFile(pipe, into.data() + at, ready, &got, nullptr)) {
      into.resize(at);
      return false;
    }
    into.resize(at + got);
  }
}

// Console tools write in the OEM code page when their output is no console
// (German messages of reg.exe hold umlauts in code page 850); our texts are
// UTF-8. Output that already is UTF-8, plain ASCII among it, stays as it is.
std::string utf8Output(std::string bytes) {
  if (validUtf8(bytes)) return bytes;
  int n = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return narrow(wide);
}

}  // namespace

// Windows starts programs through their real path, so the path the system
// reports is the program's own; the layout test resolves links itself where
// one was made by hand.
std::filesystem::path exePath() {
  // Long-path aware programs may lie under paths of up to 32,767 characters.
  for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
    std::wstring buf(size, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), size);
    if (n == 0) return {};
    // A path that does not fit is cut to the buffer's size.
    if (n < size) {
      buf.resize(n);
      return std::filesystem::path(buf);
    }
  }
  return {};
}

// Every captured run is a console tool (reg.exe, tasklist) that runs with
// its window hidden and without a console window. The output comes through
// a pipe that is read while the program runs, so a program that writes more
// than the pipe holds never blocks. The wait is for the program alone: once
// it has ended, what the pipe holds is read and the run is over, even while
// a program it started keeps its own copy of the pipe open.
CapturedRun runCaptured(const ProgramRun& run) {
  CapturedRun out;
  auto how = prepare(run);
  if (!how) {
    out.output = how.error().text;
    return out;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readRaw = nullptr, writeRaw = nullptr;
  if (!CreatePipe(&readRaw, &writeRaw, &sa, 1 << 16)) {
    out.output = win::systemMessage(GetLastError());
    return out;
  }
  UniqueHandle readEnd(readRaw), writeEnd(writeRaw);
  SetHandleInformation(readRaw, HANDLE_FLAG_INHERIT, 0);
  how->hidden = true;
  how->output = writeRaw;
  auto process = win::launch(*how);
  // The child has its own copy; this one would keep the pipe open.
  writeEnd.reset();
  if (!process) {
    out.output = named(run.argv[0], process.error()).text;
    return out;
  }

  std::string bytes;
  bool open = true;
  for (;;) {
    DWORD waited = WaitForSingleObject(process->get(), open ? 10 : INFINITE);
    // Everything the program wrote before it ended is in the pipe by now.
    if (open) open = drain(readEnd.get(), bytes);
    if (waited != WAIT_TIMEOUT) break;
  }
  DWORD code = 0;
  if (GetExitCodeProcess(process->get(), &code)) out.exitCode = static_cast<int>(code);
  out.output = utf8Output(std::move(bytes));
  return out;
}

// The programs started here (Steam, the games, the newest launcher version)
// show their own windows, so no window flags are given; the process handle
// is closed at once and the program runs on by itself.
Result<void> startProgram(const ProgramRun& run) {
  auto how = prepare(run);
  if (!how) return tl::unexpected(how.error());
  auto process = win::launch(*how);
  if (!process) return tl::unexpected(named(run.argv[0], process.error()));
  return {};
}

}  // namespace twk::platform
