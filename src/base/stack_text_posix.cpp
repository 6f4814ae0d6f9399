// The stack through glibc's backtrace, with the symbol names it can find.
#include <execinfo.h>

#include <cstdlib>
#include <memory>

#include "base/stack_text.h"

namespace twk {

std::string stackText() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  std::unique_ptr<char*, decltype(&std::free)> syms(::backtrace_symbols(frames, n), &std::free);
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += "\r\n";
    out += syms ? syms.get()[i] : "?";
  }
  return out;
}

}  // namespace twk
