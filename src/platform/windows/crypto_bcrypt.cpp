// The crypto seam of base/ (sha256.h, random.h) on Windows' CNG
// (bcrypt.dll), which every supported Windows has; no library is shipped for
// it. It lives here because it needs the system's headers, which only the
// platform layer includes.
#include <windows.h>

#include <bcrypt.h>

#include <climits>
#include <stdexcept>

#include "base/hex.h"
#include "base/random.h"
#include "base/sha256.h"

namespace twk {

namespace {

constexpr size_t digestSize = 32;

bool succeeded(NTSTATUS status) { return status >= 0; }

// Owns an algorithm provider.
class Provider {
 public:
  Provider() {
    if (!succeeded(BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) handle_ = nullptr;
  }
  ~Provider() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// Owns a hash object; the system keeps its memory (a null object buffer).
class Hash {
 public:
  explicit Hash(BCRYPT_ALG_HANDLE alg) {
    if (!alg || !succeeded(BCryptCreateHash(alg, &handle_, nullptr, 0, nullptr, 0, 0))) handle_ = nullptr;
  }
  ~Hash() {
    if (handle_) BCryptDestroyHash(handle_);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  BCRYPT_HASH_HANDLE get() const { return handle_; }

 private:
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

// The hash is declared after its provider, so it is destroyed first.
struct Sha256::State {
  Provider provider;
  Hash hash{provider.get()};
  bool ok = hash.get() != nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  // BCryptHashData takes at most 4 GiB less one byte at a time.
  while (state_->ok && !bytes.empty()) {
    const ULONG n = bytes.size() > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(bytes.size());
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    state_->ok = succeeded(BCryptHashData(state_->hash.get(), data, n, 0));
    bytes.remove_prefix(n);
  }
}

Result<std::string> Sha256::finish() {
  unsigned char md[digestSize];
  if (!state_->ok || !succeeded(BCryptFinishHash(state_->hash.get(), md, sizeof md, 0))) return fail("SHA-256");
  state_->ok = false;
  return hexLower(md, sizeof md);
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  for (size_t at = 0; at < n;) {
    const ULONG part = n - at > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(n - at);
    auto* buf = reinterpret_cast<PUCHAR>(out.data() + at);
    if (!succeeded(BCryptGenRandom(nullptr, buf, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      throw std::runtime_error("no random bytes");
    at += part;
  }
  return out;
}

}  // namespace twk
