#pragma once
// Errors as values: every fallible operation answers a Result whose error
// carries the text the user reads, already in the current language.
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace twk {

// The few errors that callers recognise by identity rather than by text;
// missing: the file or folder an operation starts from is not there.
enum class ErrorKind { plain, signedOut, noGameDir, missing };

struct Error {
  std::string text;
  ErrorKind kind = ErrorKind::plain;
};

template <typename T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(std::string text, ErrorKind kind = ErrorKind::plain) {
  return tl::unexpected<Error>(Error{std::move(text), kind});
}

// "name: text" for errors about one named item; the kind is kept.
inline Error named(std::string_view name, Error err) {
  err.text = std::string(name) + ": " + err.text;
  return err;
}

}  // namespace twk
