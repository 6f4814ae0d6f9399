#include "base/case_fold.h"

#include <algorithm>

#include "base/utf8.h"

namespace twk {

namespace {

struct Fold {
  char32_t from, to;
};

// Made at build time from Debian's copy of the Unicode Character Database
// (cmake/case_fold_table.cmake), so the rule follows the Unicode version of
// the build machine and no copy of the data sits in the sources.
constexpr Fold folds[] = {
#include "case_fold_table.inc"
};

static_assert(std::is_sorted(std::begin(folds), std::end(folds),
                             [](const Fold& a, const Fold& b) { return a.from < b.from; }),
              "the table is looked up by halving and must be in code point order");

}  // namespace

char32_t lowerRune(char32_t c) {
  const Fold* at = std::lower_bound(std::begin(folds), std::end(folds), c,
                                    [](const Fold& f, char32_t key) { return f.from < key; });
  return at != std::end(folds) && at->from == c ? at->to : c;
}

std::string lowerPath(std::string_view s) { return mapRunes(s, lowerRune); }

}  // namespace twk
