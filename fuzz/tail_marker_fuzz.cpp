// The address marker at the end of a program or installer file. The input
// is the file's last bytes; the target writes them behind 600 bytes of
// stand-in program into a file and reads the marker.
//
// Properties:
// - An address found is one the address check accepts, and the file's last
//   512 bytes, without the NUL bytes at the end, end in the marker's end.
// - When the input is taken as an address and put into a well-formed marker
//   (an object of 2 to 400 characters without "#"), an address the check
//   accepts is found exactly as written, and one it refuses is not found.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "server/conf.h"

namespace {

using twk::fuzz::check;

int fileFd() {
  static int fd = memfd_create("tail_marker_fuzz", 0);
  return fd;
}

std::string readMarker(const std::string& bytes) {
  int fd = fileFd();
  check(fd >= 0, "a memory file can be made");
  check(ftruncate(fd, 0) == 0 && pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
        "the file can be written");
  return twk::tailServer("/proc/self/fd/" + std::to_string(fd));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string program(600, 'x');

  std::string file = program + std::string(input);
  std::string found = readMarker(file);
  if (!found.empty()) {
    check(static_cast<bool>(twk::validServer(found)), "a found address passes the check", found);
    std::string tail = file.substr(file.size() - 512);
    while (!tail.empty() && tail.back() == '\0') tail.pop_back();
    check(tail.ends_with("#END#"), "the marker ends the file but for NUL bytes", tail);
    check(tail.find("#TWKCONF#") != std::string::npos, "the marker starts within the last 512 bytes", tail);
  }

  // The input as the address of a well-formed marker, with a few NUL bytes
  // behind it.
  std::string address(input);
  nlohmann::json conf = {{"server", address}};
  std::string object = conf.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
  if (object.size() >= 4 && object.size() <= 402 && object.find('#') == std::string::npos &&
      nlohmann::json::parse(object, nullptr, false).value("server", std::string()) == address) {
    std::string marked = program + "#TWKCONF#" + object + "#END#" + std::string(size % 7, '\0');
    std::string got = readMarker(marked);
    bool valid = static_cast<bool>(twk::validServer(address));
    check(got == (valid ? address : std::string()), "a well-formed marker yields exactly its valid address", got);
  }
  return 0;
}
