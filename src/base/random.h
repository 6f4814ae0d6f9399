#pragma once
// Bytes from the system's cryptographic random source (the other half of the
// crypto seam beside sha256.h).
#include <cstddef>
#include <string>

namespace twk {

// n unpredictable bytes. Any thread; a source that cannot answer is a fault
// and throws std::runtime_error.
std::string randomBytes(size_t n);

}  // namespace twk
