#include "net/resume.h"

#include <system_error>
#include <vector>

#include "base/files.h"

namespace twk {

namespace {

// A strong ETag ("abc") may stand in If-Range; a weak one (W/"abc") may not.
std::string validatorOf(const HttpHead& head) {
  if (head.etag.size() >= 2 && head.etag.front() == '"') return head.etag;
  return head.lastModified;
}

}  // namespace

fs::path rangeNote(const fs::path& file) { return withSuffix(file, ".range"); }

std::optional<Resume> resumeFrom(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size == 0) return std::nullopt;
  auto validator = readFile(rangeNote(file));
  if (!validator || validator->empty() || validator->find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return Resume{static_cast<int64_t>(size), *validator};
}

void askRest(HttpRequest& req, const Resume& from) {
  req.headers["Range"] = "bytes=" + std::to_string(from.from) + "-";
  req.headers["If-Range"] = from.validator;
}

bool restMatches(const HttpHead& head, const Resume& from) {
  if (head.status != 206) return false;
  // "bytes <first>-<last>/<length or *>"
  const std::string want = "bytes " + std::to_string(from.from) + "-";
  if (head.contentRange.rfind(want, 0) != 0) return false;
  const std::string rest = head.contentRange.substr(want.size());
  const size_t slash = rest.find('/');
  if (slash == std::string::npos || slash == 0) return false;
  for (size_t i = 0; i < slash; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
  }
  return true;
}

void noteValidator(const fs::path& file, const HttpHead& head) {
  const std::string validator = validatorOf(head);
  std::error_code ec;
  if (validator.empty() || validator.find_first_of("\r\n") != std::string::npos ||
      !writeFileAtomic(rangeNote(file), validator)) {
    fs::remove(rangeNote(file), ec);
  }
}

Take takeHead(const HttpHead& head, const std::optional<Resume>& from, const fs::path& file, BodyFile& writer) {
  if (from && restMatches(head, *from)) {
    writer.openAt(from->from);
    return Take::rest;
  }
  if (from && (head.status == 206 || head.status == 416)) return Take::again;
  if (head.status != 200) return Take::none;
  noteValidator(file, head);
  writer.open();
  return Take::whole;
}

void dropPartial(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  fs::remove(rangeNote(file), ec);
}

void dropLoneNotes(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> lone;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const fs::path& note = e.path();
    if (note.extension() == ".range" && !fs::exists(note.parent_path() / note.stem(), ec)) lone.push_back(note);
  }
  for (const auto& note : lone) fs::remove(note, ec);
}

}  // namespace twk
