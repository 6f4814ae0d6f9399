#include "support/zip_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <memory>

#include "base/files.h"

namespace twk::test {

std::string zipBytes(const std::vector<ZipEntry>& entries) {
  // The archive is made in memory, so that no file name has to pass
  // through libzip's narrow-name opening; its buffer outlives the archive.
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* buf = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!buf) {
    ADD_FAILURE() << zip_error_strerror(&err);
    return "";
  }
  zip_source_keep(buf);
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buf, zip_source_free);
  std::unique_ptr<zip_t, decltype(&zip_discard)> owner(zip_open_from_source(buf, ZIP_TRUNCATE, &err), zip_discard);
  zip_t* za = owner.get();
  if (!za) {
    ADD_FAILURE() << zip_error_strerror(&err);
    zip_source_free(buf);  // the failed open did not take it over
    return "";
  }
  for (const auto& e : entries) {
    if (!e.name.empty() && e.name.back() == '/') {
      EXPECT_GE(zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8), 0) << e.name;
      continue;
    }
    zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
    if (!src || zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      if (src) zip_source_free(src);
      ADD_FAILURE() << e.name << ": " << zip_strerror(za);
      return "";
    }
  }
  // The sources are read here, while the entries still live.
  if (zip_close(owner.release()) != 0) {
    ADD_FAILURE() << "zip_close: " << zip_strerror(za);
    zip_discard(za);
    return "";
  }
  zip_stat_t st;
  if (zip_source_stat(buf, &st) != 0 || zip_source_open(buf) != 0) {
    ADD_FAILURE() << "reading the archive back";
    return "";
  }
  std::string out(static_cast<size_t>(st.size), '\0');
  zip_int64_t n = zip_source_read(buf, out.data(), out.size());
  zip_source_close(buf);
  EXPECT_EQ(n, static_cast<zip_int64_t>(out.size()));
  return out;
}

void makeZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  const std::string bytes = zipBytes(entries);
  ASSERT_FALSE(bytes.empty());
  File out = openFile(path, "wb");
  ASSERT_TRUE(out) << utf8OfPath(path);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out.get()), bytes.size());
  ASSERT_EQ(std::fclose(out.release()), 0);
}

}  // namespace twk::test
