// The launcher window on Windows. This build has no web view yet: creating
// the window fails, and the start-up answers that with its message box for
// a web view that could not be started. Setup mode needs no window and
// works in full.
#include "window/window_host.h"

namespace twk {

Result<std::unique_ptr<WindowHost>> WindowHost::create(const WindowOptions&) {
  return fail("this build has no web view");
}

}  // namespace twk
