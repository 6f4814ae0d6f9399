#pragma once
// A download that goes on where an earlier try stopped (a connection lost,
// the launcher closed, the machine off). The bytes that try wrote stay at
// the download's file, and beside it (file + ".range") the validator of the
// answer they came with: its strong ETag, else its Last-Modified. The next
// try asks for the rest with Range and If-Range, and takes a 206 only when
// it carries exactly the rest; anything else starts the file over. The
// whole file is verified at the end as before (size or SHA-256). Used on
// one download's task, under modsMu.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "net/body_file.h"
#include "net/http_client.h"

namespace twk {

struct Resume {
  int64_t from = 0;       // bytes already at the file
  std::string validator;  // sent as If-Range
};

// The note beside a download's file.
std::filesystem::path rangeNote(const std::filesystem::path& file);

// What an earlier try left to go on from: nothing unless the file holds
// bytes and its note a validator.
std::optional<Resume> resumeFrom(const std::filesystem::path& file);

// Adds Range and If-Range for the rest.
void askRest(HttpRequest& req, const Resume& from);

// True when the answer is a 206 whose Content-Range starts exactly where the
// file ends.
bool restMatches(const HttpHead& head, const Resume& from);

// Keeps the validator of a whole answer (200) beside the file, before its
// body is written; without one (a weak ETag alone, or none) the note goes
// and a broken download starts over.
void noteValidator(const std::filesystem::path& file, const HttpHead& head);

// What a download does with an answer's head.
enum class Take {
  rest,   // a 206 of exactly the rest: the file goes on after its bytes
  whole,  // a 200: the file starts over, its validator kept beside it
  again,  // a 206 of another range, or a 416: ask once more from the start
  none,   // any other status: no body is taken
};

// Decides what the answer's head asks for and opens the writer for it.
Take takeHead(const HttpHead& head, const std::optional<Resume>& from, const std::filesystem::path& file,
              BodyFile& writer);

// Removes the file and its note.
void dropPartial(const std::filesystem::path& file);

// Removes the notes in the folder whose file is gone (a try killed after it
// kept the validator and before the file had its first bytes).
void dropLoneNotes(const std::filesystem::path& dir);

}  // namespace twk
