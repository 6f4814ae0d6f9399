// The stack through the compiler's unwinder, which walks the unwind tables
// every 64-bit Windows program carries. The program is linked statically and
// ships without symbols, so a frame inside it is written as its offset from
// the program's load address ("program+0x1a2b"), which a developer looks up
// in the map of the same build; frames in system libraries as bare
// addresses.
#include <unwind.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/stack_text.h"

// The program's load address, where its PE header lies; placed by the
// linker. Declared without a size: the header and the image follow it.
extern "C" char __ImageBase[];

namespace twk {

namespace {

struct Walk {
  uintptr_t base = 0;
  uintptr_t end = 0;
  std::string out;
  int frames = 0;
};

// The loaded program's size from its PE header: the header's offset is at
// 0x3c; after the signature (4 bytes) and the file header (20 bytes) comes
// the optional header, which holds SizeOfImage at byte 56.
uint32_t imageSize(const char* image) {
  uint32_t at = 0;
  uint32_t size = 0;
  std::memcpy(&at, image + 0x3c, sizeof at);
  std::memcpy(&size, image + at + 4 + 20 + 56, sizeof size);
  return size;
}

_Unwind_Reason_Code frame(struct _Unwind_Context* ctx, void* arg) {
  auto* walk = static_cast<Walk*>(arg);
  const auto pc = static_cast<uintptr_t>(_Unwind_GetIP(ctx));
  if (pc == 0) return _URC_END_OF_STACK;
  char line[64];
  if (pc >= walk->base && pc < walk->end) {
    std::snprintf(line, sizeof line, "program+0x%llx", static_cast<unsigned long long>(pc - walk->base));
  } else {
    std::snprintf(line, sizeof line, "0x%llx", static_cast<unsigned long long>(pc));
  }
  if (walk->frames++) walk->out += "\r\n";
  walk->out += line;
  return walk->frames < 64 ? _URC_NO_REASON : _URC_END_OF_STACK;
}

}  // namespace

std::string stackText() {
  Walk walk;
  walk.base = reinterpret_cast<uintptr_t>(__ImageBase);
  walk.end = walk.base + imageSize(__ImageBase);
  _Unwind_Backtrace(frame, &walk);
  return walk.out;
}

}  // namespace twk
