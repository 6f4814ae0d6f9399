/*
 * Runs a program as a separate process that a test can watch and kill, with one version for
 * Windows and one for POSIX. The constructor starts it, waitStopOrEnd polls it about every
 * millisecond, and kill ends it and waits for that. Both do nothing unless started_ is set and
 * gone_ is not. On Windows the child reports its stop through a file whose path it gets in an
 * environment variable; on POSIX the parent sees the stop through waitpid.
 */
#include "support/child.h"

#include <thread>

#ifdef _WIN32
#include <fstream>
#include <random>

#include "base/files.h"
#include "base/utf8.h"
#include "platform/platform.h"
#include "platform/windows/command_line.h"
#include "platform/windows/process.h"
#include "platform/windows/win32.h"
#else
#include <signal.h>
#include <spawn.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace twk::test {

#ifdef _WIN32

namespace {

constexpr const char* stopFileVar = "TWK_STOP_FILE";

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  std::random_device seed;
  stopFile_ = std::filesystem::temp_directory_path() / ("twk-stop-" + std::to_string(seed()) + std::to_string(seed()));
  std::vector<std::wstring> wide;
  for (const auto& a : argv) wide.push_back(widen(a));
  auto line = platform::win::commandLine(wide);
  // A failure here or at launch leaves started_ false, so waiting reports ended at once and kill
  // returns false.
  if (!line) return;
  auto withStop = env;
  withStop[stopFileVar] = utf8OfPath(stopFile_);
  auto process = platform::win::launch({.application = wide.at(0), .commandLine = *line, .workDir = {}, .env = withStop});
  if (!process) return;
  process_ = process->release();
  started_ = true;
}

Child::~Child() {
  // kill comes first because it returns only when the process is gone: the child can no longer
  // create the stop file after its removal below.
  kill();
  if (process_) CloseHandle(static_cast<HANDLE>(process_));
  std::error_code ec;
  std::filesystem::remove(stopFile_, ec);
}

Child::State Child::waitStopOrEnd(std::chrono::milliseconds limit) {
  if (!started_ || gone_) return State::ended;
  auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The end is checked before the file, so a child that wrote the file and has since ended
    // counts as ended, not stopped.
    if (WaitForSingleObject(static_cast<HANDLE>(process_), 0) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(static_cast<HANDLE>(process_), &code);
      code_ = static_cast<int>(code);
      gone_ = true;
      return State::ended;
    }
    std::error_code ec;
    if (std::filesystem::exists(stopFile_, ec)) return State::stopped;
    if (std::chrono::steady_clock::now() > until) return State::timedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool Child::kill() {
  if (!started_ || gone_) return false;
  bool alive = WaitForSingleObject(static_cast<HANDLE>(process_), 0) == WAIT_TIMEOUT;
  if (alive) TerminateProcess(static_cast<HANDLE>(process_), 137);
  // TerminateProcess returns before the process is fully gone, so gone_ may be set only after this
  // wait.
  WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
  gone_ = true;
  return alive;
}

void stopHere() {
  if (auto file = platform::envVar(stopFileVar)) std::ofstream(pathFromUtf8(*file)) << "stopped\n";
  for (;;) Sleep(INFINITE);
}

#else

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // An inherited entry that env overrides is dropped, so its name appears once: with A=1
    // inherited and A set to 2 in env, only A=2 is passed on.
    if (!env.count(entry.substr(0, entry.find('=')))) envText.push_back(entry);
  }
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
  // Pointers are taken once envText is complete, since a growing vector would move its strings and
  // leave them dangling.
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  started_ = posix_spawn(&pid, argp[0], nullptr, nullptr, argp.data(), envp.data()) == 0;
  pid_ = pid;
}

Child::~Child() { kill(); }

Child::State Child::waitStopOrEnd(std::chrono::milliseconds limit) {
  if (!started_ || gone_) return State::ended;
  auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    // WUNTRACED makes a stop visible as well as an end; WNOHANG returns 0 when nothing has
    // changed, so the limit is still honoured.
    pid_t got = waitpid(pid_, &status, WUNTRACED | WNOHANG);
    if (got == pid_ && WIFSTOPPED(status)) return State::stopped;
    if (got == pid_) {
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      gone_ = true;
      return State::ended;
    }
    if (std::chrono::steady_clock::now() > until) return State::timedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool Child::kill() {
  if (!started_ || gone_) return false;
  int status = 0;
  ::kill(pid_, SIGKILL);
  // This reaps the child and tells how it ended: one that had already exited with 3 keeps that
  // status, so the result is false.
  waitpid(pid_, &status, 0);
  gone_ = true;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void stopHere() { std::raise(SIGSTOP); }

#endif

}  // namespace twk::test
