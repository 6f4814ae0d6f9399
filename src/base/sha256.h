#pragma once
// SHA-256 written as 64 lower-case hexadecimal digits, the form in which the
// community server names files. One of the two halves of the crypto seam
// (random.h is the other): crypto_openssl.cpp serves Linux, crypto_bcrypt.cpp
// Windows.
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace twk {

// The digest of the bytes. Any thread; a failure of the system's hashing is
// a fault and throws std::runtime_error.
std::string sha256Hex(std::string_view bytes);

// A digest taken piece by piece, for bodies that are never held whole. It
// throws nothing after construction: it may be fed from a C library's
// callback, so a failure of the system's hashing is kept and answered by
// finish. One object per body, used on one thread.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The hex digest of everything given, or the error "SHA-256" when the
  // system's hashing failed on the way. Ends the digest: call once.
  Result<std::string> finish();

 private:
  struct State;  // the backend's handles
  std::unique_ptr<State> state_;
};

}  // namespace twk
