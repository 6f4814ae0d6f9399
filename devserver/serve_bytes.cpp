/*
 * Answers with a byte string whole, with one byte altered, or cut off halfway; both faults can
 * apply together, the alteration first.
 */
#include "serve_bytes.h"

#include <algorithm>
#include <memory>

namespace twk::dev {

void sendBytes(httplib::Response& res, std::string bytes, const Fault& fault, const std::string& contentType) {
  res.status = 200;
  if (fault.wrongHash) {
    // An empty body has no byte to flip, so it gets one.
    if (bytes.empty())
      bytes.push_back('x');
    else
      bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
  }
  if (!fault.dropMidBody) return res.set_content(bytes, contentType);

  // The provider runs after this function has returned, so it shares ownership of the bytes.
  auto data = std::make_shared<const std::string>(std::move(bytes));
  res.set_content_provider(data->size(), contentType,
                           [data](size_t offset, size_t length, httplib::DataSink& sink) {
                             // Of 5 bytes, 2 are sent; the call at offset 2 then fails.
                             const size_t half = data->size() / 2;
                             // Refusing to go on past the middle makes the server
                             // close the connection with the body unfinished.
                             if (offset >= half) return false;
                             return sink.write(data->data() + offset, std::min(length, half - offset));
                           });
}

}  // namespace twk::dev
