#pragma once
// Serving file bytes (program files, mod archives, configs) with a route's
// fault applied, so that downloads can be made to fail the ways real ones do.
#include <httplib.h>

#include <string>

#include "state.h"

namespace twk::dev {

// Answers status 200 with the bytes. With wrongHash one byte is changed (the
// size stays, the SHA-256 no longer matches the record); with dropMidBody
// the header announces the full length but only half the body is sent
// before the connection is closed.
void sendBytes(httplib::Response& res, std::string bytes, const Fault& fault, const std::string& contentType);

}  // namespace twk::dev
