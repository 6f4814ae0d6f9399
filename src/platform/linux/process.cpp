// Program starts with posix_spawn: an argument vector, never a shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/files.h"
#include "base/unique_fd.h"
#include "platform/platform.h"

extern char** environ;

namespace twk::platform {

namespace {

// The inherited environment with the run's variables added or replaced.
std::vector<std::string> mergedEnv(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string_view::npos && extra.count(std::string(kv.substr(0, eq)))) continue;
    out.emplace_back(kv);
  }
  for (const auto& [k, v] : extra) out.push_back(k + "=" + v);
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& strs) {
  std::vector<char*> out;
  for (auto& s : strs) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&a_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&a_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &a_; }

 private:
  posix_spawn_file_actions_t a_;
};

class SpawnAttr {
 public:
  SpawnAttr() { posix_spawnattr_init(&a_); }
  ~SpawnAttr() { posix_spawnattr_destroy(&a_); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  posix_spawnattr_t* get() { return &a_; }

 private:
  posix_spawnattr_t a_;
};

// Starts the run; the caller owns the child. outFd, when valid, receives
// standard output and error.
Result<pid_t> spawn(const ProgramRun& run, int outFd, bool newSession) {
  if (run.argv.empty()) return fail(sysError(EINVAL));
  std::vector<std::string> args = run.argv;
  std::vector<std::string> env = mergedEnv(run.env);
  auto argp = pointers(args);
  auto envp = pointers(env);

  SpawnActions actions;
  if (!run.workDir.empty()) posix_spawn_file_actions_addchdir_np(actions.get(), run.workDir.c_str());
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(actions.get(), outFd, 1);
    posix_spawn_file_actions_adddup2(actions.get(), outFd, 2);
  }
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  SpawnAttr attr;
  if (newSession) posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSID);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0].c_str(), actions.get(), attr.get(), argp.data(), envp.data());
  if (rc != 0) return fail(args[0] + ": " + sysError(rc));
  return pid;
}

int waitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::filesystem::path exePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

// The output goes to an anonymous file rather than a pipe: a program that
// starts others (xdg-open starting a browser or Steam) hands them its output,
// and reading a pipe to its end would wait until the last of them ends. The
// wait is for the program alone; what it wrote is whole once it has ended.
CapturedRun runCaptured(const ProgramRun& run) {
  CapturedRun out;
  UniqueFd file(::memfd_create("tidewick-run", MFD_CLOEXEC));
  if (!file) {
    out.output = sysError(errno);
    return out;
  }
  auto pid = spawn(run, file.get(), false);
  if (!pid) {
    out.output = pid.error().text;
    return out;
  }
  out.exitCode = waitExit(*pid);
  char buf[4096];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(file.get(), buf, sizeof buf, at);
    if (n > 0) {
      out.output.append(buf, static_cast<size_t>(n));
      at += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return out;
}

Result<void> startProgram(const ProgramRun& run) {
  auto pid = spawn(run, -1, true);
  if (!pid) return tl::unexpected(pid.error());
  // Reap the child whenever it ends so it never lingers as a zombie.
  std::thread([p = *pid] { waitExit(p); }).detach();
  return {};
}

}  // namespace twk::platform
