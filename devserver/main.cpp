// tidewick-devserver: the demo community server on 127.0.0.1, and the
// maker of a fake Steam world for demos and end-to-end tests.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "routes.h"
#include "state.h"
#include "steam_world.h"

namespace {

// Turns the command line into either a generated world folder or two running HTTP servers. Options
// are collected first, with route faults parsed into the same options object, and the shared state
// is built from the result. The package server gets its port before any routes are added, because
// the game catalogue is built with the package host's address in it. Then both servers listen at
// once, one on its own thread, until the community server's loop ends.
const char* usage =
    "usage: tidewick-devserver [options]\n"
    "       tidewick-devserver world <folder> [--server URL]\n"
    "\n"
    "Serves the community server's launcher interface with demo data on 127.0.0.1.\n"
    "\n"
    "options:\n"
    "  --port N               port of the community server (0: a free one, printed)\n"
    "  --package-port N       port of the package host (0: a free one, printed)\n"
    "  --auto-login WHO       answer the sign-in page at once as owner, moderator,\n"
    "                         player or locked (for headless tests)\n"
    "  --door-ipv6            answer the door call with door.ipv6\n"
    "  --update-version V     offer launcher version V through /api/launcher/client\n"
    "  --update-file F        the program file offered with it\n"
    "  --update-starter F     the starter offered with it (optional)\n"
    "  --fault PATH=SPEC      a fault on one route path; SPEC is one of delay=MS,\n"
    "                         status=N, code=CODE (status 400 unless given),\n"
    "                         drop (body cut mid-way), wronghash; repeatable;\n"
    "                         /package/download/ applies to every package\n"
    "  --help                 this text\n"
    "\n"
    "world <folder> makes a fake Steam world under folder (home with a Steam root and\n"
    "two libraries, game folders with stand-in executables, a steam stand-in, an\n"
    "APPDATA folder, a data root) and prints the environment to use.\n"
    "\n"
    "Admin routes on loopback while running:\n"
    "  POST /admin/fault {\"path\":..., \"delayMs\", \"status\", \"code\", \"drop\", \"wrongHash\"}\n"
    "                         switches a fault on; POST /admin/clear switches all off\n"
    "  POST /admin/map {\"explore\":true | \"installed\":false | \"off\":true}\n"
    "                         uncovers more of the Valheim world (new revisions), shows the\n"
    "                         map as still being computed, or switches it off\n"
    "  POST /admin/cfg-publish  publishes the next version of Better Portals' config on\n"
    "                         vh-main (Glow's default changed, PortalNamesOnMap added,\n"
    "                         ListTitle gone) and names it in the games answer\n"
    "\n"
    "Demo members (sign-in page or --auto-login): owner (Maren Tide: team, admin, every\n"
    "right), moderator (Ostwind: team, news.write), player (Kiesel), locked (Grummel).\n"
    "In-game name codes for the shop are printed on standard output as they are sent.\n"
    "The game \"arena\" answers map.off, \"7d-horde\" map.none.\n";

// Splits at the first '=' only, so "/api/x=delay=250" gives the path "/api/x" and the spec
// "delay=250". Each call sets one property, and calls for the same path add up, so a delay and a
// status can be combined. A false return means bad syntax; a number that std::stoi cannot read
// throws instead, and main's handler catches it.
bool parseFault(const std::string& arg, twk::dev::Options& o) {
  auto eq = arg.find('=');
  if (eq == std::string::npos || arg.empty() || arg[0] != '/') return false;
  std::string path = arg.substr(0, eq), spec = arg.substr(eq + 1);
  auto& f = o.faults[path];
  auto val = [&](const char* key) { return spec.substr(std::string(key).size()); };
  if (spec.rfind("delay=", 0) == 0) {
    f.delayMs = std::stoi(val("delay="));
  } else if (spec.rfind("status=", 0) == 0) {
    f.status = std::stoi(val("status="));
  } else if (spec.rfind("code=", 0) == 0) {
    // 400 fills in only when no status is set yet. A status given earlier is kept and one given
    // later overwrites the 400, so the order of the two options does not matter.
    f.code = val("code=");
    if (!f.status) f.status = 400;
  } else if (spec == "drop") {
    f.dropMidBody = true;
  } else if (spec == "wronghash") {
    f.wrongHash = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Recognised only as the first argument; the whole list, "world" included, is passed on.
  if (!args.empty() && args[0] == "world") return twk::dev::steamWorldMain(args);

  twk::dev::Options o;
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Moves i onto the value, so the loop's own ++i then steps past it. With "--port 8080" at i
      // = 0 it returns args[1] and the loop goes on at 2.
      auto next = [&]() -> std::string {
        if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
        return args[++i];
      };
      if (a == "--help" || a == "-h") {
        std::cout << usage;
        return 0;
      } else if (a == "--port") {
        o.port = std::stoi(next());
      } else if (a == "--package-port") {
        o.packagePort = std::stoi(next());
      } else if (a == "--auto-login") {
        o.autoLogin = next();
        if (o.autoLogin != "owner" && o.autoLogin != "moderator" && o.autoLogin != "player" && o.autoLogin != "locked")
          throw std::invalid_argument("--auto-login takes owner, moderator, player or locked");
      } else if (a == "--door-ipv6") {
        o.doorIpv6 = true;
      } else if (a == "--update-version") {
        o.updateVersion = next();
      } else if (a == "--update-file") {
        o.updateFile = next();
      } else if (a == "--update-starter") {
        o.updateStarter = next();
      } else if (a == "--fault") {
        if (!parseFault(next(), o)) throw std::invalid_argument("--fault takes PATH=SPEC, see --help");
      } else {
        throw std::invalid_argument("unknown option " + a);
      }
    }
  } catch (const std::exception& e) {
    // Also reached by std::stoi's exceptions. Bad usage ends with 2, a port that cannot be bound
    // with 1.
    std::cerr << "tidewick-devserver: " << e.what() << "\n" << usage;
    return 2;
  }

  // Declared before both servers and so destroyed after them, since their route handlers hold
  // references to it.
  twk::dev::DevState st(o);
  httplib::Server pkg;
  // bind_to_port answers only yes or no, so its result is turned into a port number or -1,
  // matching bind_to_any_port.
  int pkgPort = o.packagePort ? (pkg.bind_to_port("127.0.0.1", o.packagePort) ? o.packagePort : -1)
                              : pkg.bind_to_any_port("127.0.0.1");
  if (pkgPort <= 0) {
    std::cerr << "tidewick-devserver: cannot listen on the package port\n";
    return 1;
  }
  // Must come before addGameRoutes, which builds the catalogue once from packageHost(); a port set
  // later would never reach it.
  st.setPackagePort(pkgPort);

  httplib::Server srv;
  twk::dev::addFaultRoutes(srv, st);
  twk::dev::addAuthRoutes(srv, st);
  twk::dev::addGameRoutes(srv, st);
  twk::dev::addNewsRoutes(srv, st);
  twk::dev::addShopRoutes(srv, st);
  twk::dev::addMapRoutes(srv, st);
  twk::dev::addUpdateRoutes(srv, st);
  twk::dev::addPackageRoutes(pkg, st);

  int port = o.port ? (srv.bind_to_port("127.0.0.1", o.port) ? o.port : -1) : srv.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::cerr << "tidewick-devserver: cannot listen on port " << o.port << "\n";
    return 1;
  }
  std::printf("listening http://127.0.0.1:%d packages http://127.0.0.1:%d\n", port, pkgPort);
  // Piped output is usually buffered and the listen call below blocks, so without the flush a
  // waiting test might not see the ports.
  std::fflush(stdout);

  // listen_after_bind blocks until its server stops, so the second server needs a thread of its
  // own.
  std::thread pkgThread([&] { pkg.listen_after_bind(); });
  srv.listen_after_bind();
  // Ends the thread's listen loop; without it the join would wait forever.
  pkg.stop();
  pkgThread.join();
  return 0;
}
