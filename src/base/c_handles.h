#pragma once
// Owners of the C library handles that more than one subsystem opens: a
// stdio file, a libzip archive and one of its entries. Each closes its
// handle when it goes; an archive opened only for reading is discarded.
#include <zip.h>

#include <cstdio>
#include <memory>

namespace twk {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

}  // namespace twk
