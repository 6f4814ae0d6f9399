// The version lives in this one translation unit, which defines nothing
// else: a program built from the same library under another version (the
// update's end-to-end test runs one) compiles this file again with
// TWK_APP_VERSION set, and the linker then never takes the library's copy.
#include "core/version.h"

#include "build_config.h"

#ifndef TWK_APP_VERSION
#define TWK_APP_VERSION TWK_VERSION
#endif

namespace twk {

const char* appVersion() { return TWK_APP_VERSION; }

}  // namespace twk
