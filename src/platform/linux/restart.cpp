// The restart after an update: a shell waits, then replaces itself with the
// program. The program's path travels as the shell's $0, an argument of its
// own, so no character of it is ever read as shell syntax.
#include "platform/platform.h"

namespace twk::platform {

Result<void> startAfterPause(const std::filesystem::path& exe) {
  return startProgram(
      {.argv = {"/bin/sh", "-c", "sleep 3; exec \"$0\"", exe.string()}, .workDir = exe.parent_path(), .env = {}});
}

}  // namespace twk::platform
