#include "archives.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace twk::dev {

namespace {

// 2024-03-01 12:00:00 in the DOS form of zip headers; fixed so that archives
// do not depend on the time or the time zone they were built in.
constexpr zip_uint16_t dosDate = ((2024 - 1980) << 9) | (3 << 5) | 1;
constexpr zip_uint16_t dosTime = (12 << 11) | (0 << 5) | 0;

struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

void check(bool ok, zip_t* za, const char* what) {
  if (ok) return;
  std::string msg = std::string(what) + ": " + zip_strerror(za);
  zip_discard(za);
  throw std::runtime_error(msg);
}

}  // namespace

std::string buildZip(const std::vector<ZipEntry>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  std::unique_ptr<zip_source_t, SourceFree> src(zip_source_buffer_create(nullptr, 0, 0, &err));
  if (!src) throw std::runtime_error("zip buffer");
  // The archive takes one reference; keeping our own lets the bytes be read
  // back after zip_close has written them into the buffer.
  zip_source_keep(src.get());
  zip_t* za = zip_open_from_source(src.get(), ZIP_TRUNCATE, &err);
  if (!za) {
    zip_source_free(src.get());
    throw std::runtime_error("zip open");
  }
  for (const auto& e : entries) {
    zip_int64_t idx;
    if (!e.name.empty() && e.name.back() == '/') {
      idx = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* data = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
      check(data != nullptr, za, "zip entry");
      idx = zip_file_add(za, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
      if (idx < 0) zip_source_free(data);
      check(idx >= 0, za, e.name.c_str());
      check(zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 1) == 0, za, "compression");
    }
    check(idx >= 0, za, e.name.c_str());
    check(zip_file_set_dostime(za, zip_uint64_t(idx), dosTime, dosDate, 0) == 0, za, "time");
  }
  if (zip_close(za) != 0) check(false, za, "zip close");

  zip_stat_t st;
  if (zip_source_stat(src.get(), &st) != 0 || zip_source_open(src.get()) != 0)
    throw std::runtime_error("zip read back");
  std::string out(st.size, '\0');
  zip_int64_t got = zip_source_read(src.get(), out.data(), out.size());
  zip_source_close(src.get());
  if (got != zip_int64_t(out.size())) throw std::runtime_error("zip read back");
  return out;
}

std::string standIn(const std::string& what, size_t size) {
  std::string out = "MZ stand-in for " + what + " (GLIMMERHOLM demo server, no program code)\r\n";
  uint32_t x = 2166136261u;
  for (char c : what) x = (x ^ uint8_t(c)) * 16777619u;
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out += char(x & 0xff);
  }
  return out;
}

}  // namespace twk::dev
