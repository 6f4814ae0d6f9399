#pragma once
#include <string>

namespace twk {

// A JSON text placed into the page as it is (answers relayed from the
// community server, the changelog), never parsed and encoded again.
struct RawJson {
  std::string text;
};

}  // namespace twk
