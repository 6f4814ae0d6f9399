/*
 * Blocks a path for the object's lifetime, by an open handle on Windows and by a non-empty folder
 * elsewhere; held_ tells whether that worked and whether there is anything to undo.
 */
#include "support/held_file.h"

#ifdef _WIN32
#include "platform/windows/win32.h"
#endif

namespace twk::test {

namespace fs = std::filesystem;

#ifdef _WIN32

HeldFile::HeldFile(const fs::path& path) : path_(path) {
  // Sharing only reads makes other opens for writing or deleting fail.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  held_ = h != INVALID_HANDLE_VALUE;
  if (held_) handle_ = h;
}

HeldFile::~HeldFile() {
  if (held_) CloseHandle(static_cast<HANDLE>(handle_));
}

#else

HeldFile::HeldFile(const fs::path& path) : path_(path) {
  std::error_code ec;
  fs::remove(path, ec);
  held_ = fs::create_directories(path / "held", ec);
}

HeldFile::~HeldFile() {
  std::error_code ec;
  if (held_) fs::remove_all(path_, ec);
}

#endif

}  // namespace twk::test
