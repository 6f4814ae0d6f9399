#pragma once
// A link that stands in a folder's place, as a player makes one for a Steam
// library moved to another disk: a symbolic link on Linux; on Windows, where
// a junction is the usual form, a folder that carries the reparse-point
// attribute, made with mklink /J. Wine 8 makes no junctions (it does not
// support setting a reparse point), but it shows a symbolic link of its Unix
// side as exactly such a folder, so under Wine the link is made there with
// the Unix tools; docs/windows-check.md has the run with real junctions.
#include <filesystem>
#include <string>

namespace twk::test {

// Makes link point to the folder target while the object lives, and takes
// the link (never what it points to) away at its end, so that the test's
// temp folders are removed without meeting it: Wine's view of a link whose
// folder went first keeps std::filesystem::remove_all going for ever.
class FolderLink {
 public:
  FolderLink(const std::filesystem::path& target, const std::filesystem::path& link);
  ~FolderLink();
  FolderLink(const FolderLink&) = delete;
  FolderLink& operator=(const FolderLink&) = delete;

  // False when this system gives the test no way to make one; why says why.
  bool made() const { return why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  std::filesystem::path link_;
  std::string why_;
#ifdef _WIN32
  bool wine_ = false;
#endif
};

// True when a link to a folder (not a folder of its own) is at the path.
bool isFolderLink(const std::filesystem::path& path);

}  // namespace twk::test
