// The file helpers on POSIX systems: descriptors, fsync and rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/checkpoint.h"
#include "base/files.h"
#include "base/files_system.h"
#include "base/unique_fd.h"

namespace twk {

namespace {

Result<void> writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sysError(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

fs::path pathFromUtf8(std::string_view text) { return fs::path(std::string(text)); }

std::string utf8OfPath(const fs::path& path) { return path.native(); }

File openFile(const fs::path& path, const char* mode) { return File(std::fopen(path.c_str(), mode)); }

void syncDir(const fs::path& dir) {
  UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

bool files_system::syncToDisk(std::FILE* file) { return ::fsync(fileno(file)) == 0; }

Result<void> writeFileAtomic(const fs::path& path, std::string_view bytes) {
  const fs::path tmp = files_system::stagingPath(path);
  {
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) return fail(utf8OfPath(tmp) + ": " + sysError(errno));
    // The umask may have taken bits away; records are exactly private.
    ::fchmod(fd.get(), 0600);
    // A staging file that was never renamed is of no use to anyone: its
    // name is this write's alone, so no later write would take it over.
    auto failed = [&](const std::string& why) {
      fd.close();
      ::unlink(tmp.c_str());
      return fail(utf8OfPath(tmp) + ": " + why);
    };
    if (auto r = writeAll(fd.get(), bytes); !r) return failed(r.error().text);
    if (::fsync(fd.get()) != 0) return failed(sysError(errno));
    if (fd.close() != 0) return failed(sysError(errno));
  }
  checkpoint(Checkpoint::recordStaged);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail(utf8OfPath(path) + ": " + sysError(err));
  }
  syncDir(path.parent_path());
  checkpoint(Checkpoint::recordSaved);
  return {};
}

Result<PathKind> pathKind(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return PathKind::none;
    return fail(utf8OfPath(path) + ": " + sysError(errno));
  }
  if (S_ISLNK(st.st_mode)) return PathKind::link;
  return S_ISDIR(st.st_mode) ? PathKind::folder : PathKind::file;
}

Result<bool> removeFile(const fs::path& path) {
  if (std::remove(path.c_str()) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return fail(utf8OfPath(path) + ": " + sysError(errno));
}

std::vector<fs::path> listFolder(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  return out;
}

Result<void> renamePath(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    // ENOENT also names a missing folder on the way to the new name.
    struct stat st{};
    const bool missing = err == ENOENT && ::lstat(from.c_str(), &st) != 0 && errno == ENOENT;
    return fail(sysError(err), missing ? ErrorKind::missing : ErrorKind::plain);
  }
  // The names live in the folders: both are flushed, so that neither the
  // old name nor the new one's absence comes back after a power loss.
  syncDir(to.parent_path());
  if (from.parent_path() != to.parent_path()) syncDir(from.parent_path());
  return {};
}

Result<void> writeFileMode(const fs::path& path, std::string_view bytes, fs::perms mode) {
  const auto bits = static_cast<mode_t>(mode);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, bits));
  if (!fd) return fail(utf8OfPath(path) + ": " + sysError(errno));
  // An existing file keeps its old mode through O_TRUNC, and the umask may
  // have taken bits away from a new one.
  if (::fchmod(fd.get(), bits) != 0) return fail(utf8OfPath(path) + ": " + sysError(errno));
  if (auto r = writeAll(fd.get(), bytes); !r) return fail(utf8OfPath(path) + ": " + r.error().text);
  if (::fsync(fd.get()) != 0) return fail(utf8OfPath(path) + ": " + sysError(errno));
  if (fd.close() != 0) return fail(utf8OfPath(path) + ": " + sysError(errno));
  checkpoint(Checkpoint::fileDone);
  return {};
}

Result<void> appendFile(const fs::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return fail(utf8OfPath(path) + ": " + sysError(errno));
  // One write: O_APPEND places it whole at the end, whoever else appends.
  ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
  if (n < 0) return fail(utf8OfPath(path) + ": " + sysError(errno));
  if (static_cast<size_t>(n) != bytes.size()) return fail(utf8OfPath(path) + ": " + sysError(ENOSPC));
  if (fd.close() != 0) return fail(utf8OfPath(path) + ": " + sysError(errno));
  return {};
}

Result<void> makeDirs(const fs::path& dir, fs::perms mode) {
  std::error_code ec;
  fs::path done;
  for (const auto& part : dir) {
    done /= part;
    if (fs::is_directory(done, ec)) continue;
    if (::mkdir(done.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
      return fail(utf8OfPath(done) + ": " + sysError(errno));
    if (!fs::is_directory(done, ec)) return fail(utf8OfPath(done) + ": " + sysError(ENOTDIR));
  }
  return {};
}

}  // namespace twk
