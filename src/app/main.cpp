// The launcher program: everything happens in runLauncher.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  int code = twk::runLauncher(twk::platform::programArgs(argc, argv));
  // Calls still running (downloads, a waiting sign-in) end with the process
  // here: exiting without destructors keeps them from touching state that a
  // normal exit would already have torn down.
  std::fflush(nullptr);
  std::_Exit(code);
}
