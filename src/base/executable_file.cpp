#include "base/executable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.h"
#include "base/unique_fd.h"

namespace twk {

Result<void> writeExecutable(const std::filesystem::path& path, std::string_view bytes) {
  auto failed = [&path](int err) { return fail(path.string() + ": " + sysError(err)); };
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
  if (!fd) return failed(errno);
  // An existing file keeps its old mode through O_TRUNC, and the umask may
  // have taken bits away from a new one; a program must be runnable.
  if (::fchmod(fd.get(), 0755) != 0) return failed(errno);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd.get()) != 0) return failed(errno);
  if (fd.close() != 0) return failed(errno);
  return {};
}

}  // namespace twk
