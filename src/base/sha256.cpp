#include "base/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "base/hex.h"

namespace twk {

std::string sha256Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  // EVP_Digest fails only when OpenSSL itself is broken; that is a fault,
  // not an answer a caller could act on.
  if (EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256");
  return hexLower(md, n);
}

}  // namespace twk
