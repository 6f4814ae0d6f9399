#pragma once
// A file that the launcher can neither delete nor write while this object
// lives. On Windows another program holds it open without sharing, as a
// running game holds its files; elsewhere, where an open file never keeps
// a program from deleting it, a folder with content stands in its place.
// When the object goes, the path is free again (on Windows with the file as
// it was; elsewhere with nothing there).
#include <filesystem>

namespace twk::test {

class HeldFile {
 public:
  explicit HeldFile(const std::filesystem::path& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return held_; }

 private:
  std::filesystem::path path_;
  bool held_ = false;
#ifdef _WIN32
  void* handle_ = nullptr;
#endif
};

}  // namespace twk::test
