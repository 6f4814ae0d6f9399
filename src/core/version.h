#pragma once
// The launcher's own version, fixed at build time.

namespace twk {

// The version text, e.g. "0.14.0". Any thread.
const char* appVersion();

}  // namespace twk
