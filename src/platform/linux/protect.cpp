// Data protection bound to the user: AES-256-GCM under a random key that
// lives in the user's configuration folder, readable by the user alone.
// Blob: version byte, 12-byte nonce, ciphertext, 16-byte tag.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/files.h"
#include "base/hex.h"
#include "base/unique_fd.h"
#include "platform/linux/xdg.h"
#include "platform/platform.h"

namespace twk::platform {

namespace {

constexpr unsigned char blobVersion = 1;
constexpr size_t keyLen = 32, nonceLen = 12, tagLen = 16;

std::filesystem::path keyFile() { return configHome() / "tidewick" / "user.key"; }

Result<std::string> readKey(const std::filesystem::path& file) {
  auto key = readFile(file);
  if (!key) return key;
  if (key->size() != keyLen) return fail(file.string() + ": damaged key");
  return key;
}

// Writes a new key whole into a file of its own beside file, so that no
// reader ever sees a part of it under the key's name.
Result<std::filesystem::path> writeNewKey(const std::filesystem::path& file, const std::string& key) {
  unsigned char tag[8];
  if (RAND_bytes(tag, sizeof tag) != 1) return fail("no random bytes");
  auto fresh = withSuffix(file, "." + hexLower(tag, sizeof tag) + ".tmp");
  UniqueFd fd(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) return fail(fresh.string() + ": " + sysError(errno));
  if (::write(fd.get(), key.data(), key.size()) != static_cast<ssize_t>(key.size()) || ::fsync(fd.get()) != 0) {
    int err = errno;
    ::unlink(fresh.c_str());
    return fail(fresh.string() + ": " + sysError(err));
  }
  return fresh;
}

// The user's key, made on first use. A key file of the wrong size (a crash
// of an earlier version between creating it and writing it leaves it empty)
// is replaced: what was protected under it is lost either way, and keeping
// it would fail every later protect. link() settles a race between two
// first uses: the loser reads the winner's key.
Result<std::string> userKey(bool create) {
  auto file = keyFile();
  if (auto key = readKey(file); key || !create) return key;
  if (auto r = makeDirs(file.parent_path(), std::filesystem::perms(0700)); !r) return tl::unexpected(r.error());
  std::error_code ec;
  bool damaged = std::filesystem::exists(file, ec);
  std::string key(keyLen, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), keyLen) != 1) return fail("no random bytes");
  auto fresh = writeNewKey(file, key);
  if (!fresh) return tl::unexpected(fresh.error());
  int rc = damaged ? ::rename(fresh->c_str(), file.c_str()) : ::link(fresh->c_str(), file.c_str());
  int err = errno;
  ::unlink(fresh->c_str());
  if (rc == 0 && !damaged) return key;
  if (rc != 0 && err != EEXIST) return fail(file.string() + ": " + sysError(err));
  // Whatever key now lies under the name is the one every later use reads.
  return readKey(file);
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

}  // namespace

Result<std::string> protect(std::string_view plain) {
  auto key = userKey(true);
  if (!key) return key;
  std::string blob(1 + nonceLen + plain.size() + tagLen, '\0');
  blob[0] = static_cast<char>(blobVersion);
  unsigned char* nonce = bytes(blob) + 1;
  unsigned char* out = nonce + nonceLen;
  if (RAND_bytes(nonce, nonceLen) != 1) return fail("no random bytes");
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int n = 0, fin = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(*key), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out, &n, bytes(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + n, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagLen, out + plain.size()) != 1) {
    return fail("encryption failed");
  }
  return blob;
}

Result<std::string> unprotect(std::string_view blob) {
  if (blob.size() < 1 + nonceLen + tagLen || static_cast<unsigned char>(blob[0]) != blobVersion) {
    return fail("the data is invalid");
  }
  auto key = userKey(false);
  if (!key) return key;
  std::string_view nonce = blob.substr(1, nonceLen);
  std::string_view cipher = blob.substr(1 + nonceLen, blob.size() - 1 - nonceLen - tagLen);
  std::string tag(blob.substr(blob.size() - tagLen));
  std::string plain(cipher.size(), '\0');
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int n = 0, fin = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(*key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), bytes(plain), &n, bytes(cipher), static_cast<int>(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagLen, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + n, &fin) != 1) {
    return fail("the data is invalid");
  }
  return plain;
}

std::string hostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

}  // namespace twk::platform
