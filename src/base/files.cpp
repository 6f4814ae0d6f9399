#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/checkpoint.h"
#include "base/unique_fd.h"

namespace twk {

std::string sysError(int err) { return std::strerror(err); }

fs::path withSuffix(fs::path path, std::string_view suffix) {
  path += suffix;
  return path;
}

Error fileError(const fs::path& path, const std::error_code& ec) { return Error{path.string() + ": " + ec.message()}; }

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

void syncDir(const fs::path& dir) {
  UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

Result<void> closeSynced(File file, const fs::path& path) {
  bool ok = std::fflush(file.get()) == 0 && ::fsync(fileno(file.get())) == 0;
  int err = errno;
  if (std::fclose(file.release()) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) return fail(path.string() + ": " + sysError(err));
  return {};
}

Result<void> writeFileAtomic(const fs::path& path, std::string_view bytes) {
  fs::path tmp = path;
  tmp += ".tmp";
  {
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd) return fail(tmp.string() + ": " + sysError(errno));
    // An existing .tmp keeps its old mode through O_TRUNC; records are private.
    ::fchmod(fd.get(), 0600);
    if (auto r = writeAll(fd.get(), bytes); !r) return fail(tmp.string() + ": " + r.error().text);
    if (::fsync(fd.get()) != 0) return fail(tmp.string() + ": " + sysError(errno));
    if (fd.close() != 0) return fail(tmp.string() + ": " + sysError(errno));
  }
  checkpoint(Checkpoint::recordStaged);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(path.string() + ": " + sysError(errno));
  syncDir(path.parent_path());
  checkpoint(Checkpoint::recordSaved);
  return {};
}

Result<void> writeFileMode(const fs::path& path, std::string_view bytes, fs::perms mode) {
  const auto bits = static_cast<mode_t>(mode);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, bits));
  if (!fd) return fail(path.string() + ": " + sysError(errno));
  // An existing file keeps its old mode through O_TRUNC, and the umask may
  // have taken bits away from a new one.
  if (::fchmod(fd.get(), bits) != 0) return fail(path.string() + ": " + sysError(errno));
  if (auto r = writeAll(fd.get(), bytes); !r) return fail(path.string() + ": " + r.error().text);
  if (::fsync(fd.get()) != 0) return fail(path.string() + ": " + sysError(errno));
  if (fd.close() != 0) return fail(path.string() + ": " + sysError(errno));
  checkpoint(Checkpoint::fileDone);
  return {};
}

Result<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path.string() + ": " + sysError(errno ? errno : ENOENT));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return fail(path.string() + ": " + sysError(EIO));
  return std::move(out).str();
}

Result<void> makeDirs(const fs::path& dir, fs::perms mode) {
  std::error_code ec;
  fs::path done;
  for (const auto& part : dir) {
    done /= part;
    if (fs::is_directory(done, ec)) continue;
    if (::mkdir(done.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
      return fail(done.string() + ": " + sysError(errno));
    if (!fs::is_directory(done, ec)) return fail(done.string() + ": " + sysError(ENOTDIR));
  }
  return {};
}

Result<void> copyFile(const fs::path& src, const fs::path& dst) {
  File in(std::fopen(src.c_str(), "rb"));
  if (!in) return fail(src.string() + ": " + sysError(errno));
  File out(std::fopen(dst.c_str(), "wb"));
  if (!out) return fail(dst.string() + ": " + sysError(errno));
  char buf[64 * 1024];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, in.get());
    if (n > 0 && std::fwrite(buf, 1, n, out.get()) != n) return fail(dst.string() + ": " + sysError(errno));
    if (n < sizeof buf) {
      if (std::ferror(in.get())) return fail(src.string() + ": " + sysError(errno));
      break;
    }
  }
  if (auto r = closeSynced(std::move(out), dst); !r) return r;
  checkpoint(Checkpoint::fileDone);
  return {};
}

}  // namespace twk
