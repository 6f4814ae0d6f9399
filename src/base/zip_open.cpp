#include "base/zip_open.h"

#include "base/files.h"

namespace twk {

Result<Zip> openZip(const std::filesystem::path& archive) {
  zip_error_t err;
  zip_error_init(&err);
#ifdef _WIN32
  // libzip's plain zip_open takes a narrow name, which Windows reads in the
  // ANSI code page; its wide-name source hands the path over as it is, in
  // the form that takes a long one.
  zip_source_t* src = zip_source_win32w_create(systemPath(archive).c_str(), 0, -1, &err);
  Zip za(src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr);
  // A source that was opened from belongs to the archive from then on.
  if (src && !za) zip_source_free(src);
#else
  int code = 0;
  Zip za(zip_open(archive.c_str(), ZIP_RDONLY, &code));
  if (!za) zip_error_init_with_code(&err, code);
#endif
  if (za) {
    zip_error_fini(&err);
    return za;
  }
  std::string text = utf8OfPath(archive) + ": " + zip_error_strerror(&err);
  zip_error_fini(&err);
  return fail(text);
}

}  // namespace twk
