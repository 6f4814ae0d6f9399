#include "base/sha256.h"

#include <stdexcept>

namespace twk {

std::string sha256Hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  auto hex = digest.finish();
  // The hashing fails only when the system's own library is broken; that is
  // a fault, not an answer a caller could act on.
  if (!hex) throw std::runtime_error("SHA-256");
  return *hex;
}

}  // namespace twk
