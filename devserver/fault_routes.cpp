// Faults on demand: a route answers late, with an error status, cut off or
// with damaged bytes, switched on from the command line (--fault) or while
// running through the loopback admin routes. Delays and error answers are
// applied here before routing; cut-off and damaged bodies are left to the
// routes that serve files (sendBytes).
#include <algorithm>
#include <chrono>
#include <thread>

#include "routes.h"

namespace twk::dev {

namespace {

bool loopback(const httplib::Request& req) { return req.remote_addr == "127.0.0.1" || req.remote_addr == "::1"; }

}  // namespace

void addFaultRoutes(httplib::Server& srv, DevState& st) {
  srv.set_pre_routing_handler([&st](const httplib::Request& req, httplib::Response& res) {
    // The admin routes never fail, so that a fault can always be switched off.
    if (req.path.rfind("/admin/", 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
    Fault f = st.faultFor(req.path);
    // Sleeping before anything is written holds back the header as well.
    if (f.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));
    if (f.status == 0) return httplib::Server::HandlerResponse::Unhandled;
    sendJson(res, f.code.empty() ? json::object() : json{{"error", f.code}}, f.status);
    return httplib::Server::HandlerResponse::Handled;
  });

  srv.Post("/admin/fault", [&st](const httplib::Request& req, httplib::Response& res) {
    if (!loopback(req)) return sendError(res, 403, "launcher.denied");
    json in = bodyJson(req);
    if (!in.is_object() || !in.value("path", json()).is_string() || in["path"].get<std::string>().rfind('/', 0) != 0)
      return sendError(res, 400, "admin.path");
    auto num = [&](const char* key) { return in.contains(key) && in[key].is_number() ? in[key].get<int>() : 0; };
    auto flag = [&](const char* key) { return in.contains(key) && in[key].is_boolean() && in[key].get<bool>(); };
    Fault f;
    f.delayMs = std::max(0, num("delayMs"));
    f.status = num("status");
    f.code = in.contains("code") && in["code"].is_string() ? in["code"].get<std::string>() : "";
    if (!f.code.empty() && f.status == 0) f.status = 400;  // as on the command line
    if (f.status != 0 && (f.status < 100 || f.status > 599)) return sendError(res, 400, "admin.status");
    f.dropMidBody = flag("drop");
    f.wrongHash = flag("wrongHash");
    st.setFault(in["path"].get<std::string>(), f);
    sendJson(res, json::object());
  });

  srv.Post("/admin/clear", [&st](const httplib::Request& req, httplib::Response& res) {
    if (!loopback(req)) return sendError(res, 403, "launcher.denied");
    st.clearFaults();
    sendJson(res, json::object());
  });
}

}  // namespace twk::dev
