#pragma once
// A program a test starts and kills at a moment of its choosing: the sync
// runner, which stops itself at a chosen point, or the test program run
// again as a child. The kill is the system's hard one (SIGKILL,
// TerminateProcess): nothing of the program runs after it, as when the
// power goes.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace twk::test {

class Child {
 public:
  enum class State { stopped, ended, timedOut };

  // Starts argv[0] with the test's environment and these variables added.
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  // A child still running is killed.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return started_; }
  // Waits until the child stops itself (stopHere) or ends, at most limit.
  State waitStopOrEnd(std::chrono::milliseconds limit);
  // The exit code once it has ended.
  int exitCode() const { return code_; }
  // Kills it and waits until it is gone; true when it was still alive, so
  // that the kill is what ended it.
  bool kill();

 private:
  bool started_ = false;
  bool gone_ = false;
  int code_ = -1;
#ifdef _WIN32
  void* process_ = nullptr;
  std::filesystem::path stopFile_;
#else
  int pid_ = 0;
#endif
};

// Called by a child at the chosen moment: it stops there for good and the
// test that started it learns so (SIGSTOP on Linux; on Windows a file the
// test named is written, and the thread waits for ever).
void stopHere();

}  // namespace twk::test
