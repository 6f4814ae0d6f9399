// The file helpers that are the same on every system; files_posix.cpp and
// files_windows.cpp hold the rest.
#include "base/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/checkpoint.h"
#include "base/files_system.h"
#include "base/hex.h"
#include "base/random.h"

namespace twk {

std::string sysError(int err) { return std::strerror(err); }

fs::path withSuffix(fs::path path, std::string_view suffix) {
  path += pathFromUtf8(suffix);
  return path;
}

fs::path files_system::stagingPath(const fs::path& path) {
  const std::string tag = randomBytes(8);
  return withSuffix(path, "." + hexLower(reinterpret_cast<const unsigned char*>(tag.data()), tag.size()) + ".tmp");
}

std::optional<std::string> stagedTarget(std::string_view name) {
  constexpr std::string_view tail = ".tmp";
  if (name.size() <= tail.size() || name.substr(name.size() - tail.size()) != tail) return std::nullopt;
  name.remove_suffix(tail.size());
  // ".<16 hex digits>" before ".tmp" is one write's own part.
  constexpr size_t tagLen = 16;
  if (name.size() > tagLen + 1 && name[name.size() - tagLen - 1] == '.') {
    const std::string_view tag = name.substr(name.size() - tagLen);
    if (tag.find_first_not_of("0123456789abcdef") == std::string_view::npos) name.remove_suffix(tagLen + 1);
  }
  return std::string(name);
}

void dropStaging(const fs::path& path) {
  const std::string target = utf8OfPath(path.filename());
  std::error_code ec;
  std::vector<fs::path> staged;
  for (const auto& e : fs::directory_iterator(path.parent_path(), ec)) {
    if (stagedTarget(utf8OfPath(e.path().filename())) == target) staged.push_back(e.path());
  }
  for (const auto& p : staged) fs::remove(p, ec);
}

Error fileError(const fs::path& path, const std::error_code& ec) {
  return Error{utf8OfPath(path) + ": " + ec.message()};
}

Result<std::string> readFile(const fs::path& path) {
  // Through openFile, which hands Windows a long path in the form that
  // takes it.
  errno = 0;
  File in = openFile(path, "rb");
  if (!in) return fail(utf8OfPath(path) + ": " + sysError(errno ? errno : ENOENT));
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, in.get());
    out.append(buf, n);
    if (n < sizeof buf) {
      if (std::ferror(in.get())) return fail(utf8OfPath(path) + ": " + sysError(errno ? errno : EIO));
      break;
    }
  }
  return out;
}

Result<void> closeSynced(File file, const fs::path& path) {
  bool ok = std::fflush(file.get()) == 0 && files_system::syncToDisk(file.get());
  int err = errno;
  if (std::fclose(file.release()) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) return fail(utf8OfPath(path) + ": " + sysError(err));
  return {};
}

Result<void> copyFile(const fs::path& src, const fs::path& dst) {
  File in = openFile(src, "rb");
  if (!in) return fail(utf8OfPath(src) + ": " + sysError(errno));
  File out = openFile(dst, "wb");
  if (!out) return fail(utf8OfPath(dst) + ": " + sysError(errno));
  char buf[64 * 1024];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, in.get());
    if (n > 0 && std::fwrite(buf, 1, n, out.get()) != n) return fail(utf8OfPath(dst) + ": " + sysError(errno));
    if (n < sizeof buf) {
      if (std::ferror(in.get())) return fail(utf8OfPath(src) + ": " + sysError(errno));
      break;
    }
  }
  if (auto r = closeSynced(std::move(out), dst); !r) return r;
  checkpoint(Checkpoint::fileDone);
  return {};
}

}  // namespace twk
