#include "support/zip_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <memory>

#include "base/files.h"
#include "support/temp_dir.h"

namespace twk::test {

void makeZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  int err = 0;
  std::unique_ptr<zip_t, decltype(&zip_discard)> owner(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err),
                                                       zip_discard);
  zip_t* za = owner.get();
  ASSERT_NE(za, nullptr);
  for (const auto& e : entries) {
    if (!e.name.empty() && e.name.back() == '/') {
      ASSERT_GE(zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8), 0) << e.name;
      continue;
    }
    zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
    ASSERT_NE(src, nullptr);
    if (zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(src);
      FAIL() << e.name << ": " << zip_strerror(za);
    }
  }
  ASSERT_EQ(zip_close(owner.release()), 0);  // the sources are read here, while the entries still live
}

std::string zipBytes(const std::vector<ZipEntry>& entries) {
  TempDir dir;
  makeZip(dir / "a.zip", entries);
  return readFile(dir / "a.zip").value_or("");
}

}  // namespace twk::test
