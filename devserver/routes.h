#pragma once
// The route modules of the demo server. Each registers its routes on the
// server; the package host gets its own server on a second port.
#include <httplib.h>

#include "state.h"

namespace twk::dev {

void addAuthRoutes(httplib::Server& srv, DevState& st);     // sign-in page, token, logout, me
void addGameRoutes(httplib::Server& srv, DevState& st);     // games, banner, modfile, cfgfile, plugin, door
void addPackageRoutes(httplib::Server& pkg, DevState& st);  // the Thunderstore-like package host
void addNewsRoutes(httplib::Server& srv, DevState& st);     // news, save, delete
void addShopRoutes(httplib::Server& srv, DevState& st);     // shop, coins, team, bases relay calls
void addMapRoutes(httplib::Server& srv, DevState& st);      // mapstate, mappic, maptiles
void addUpdateRoutes(httplib::Server& srv, DevState& st);   // client, client/file, client/starter
void addFaultRoutes(httplib::Server& srv, DevState& st);    // faults on demand: handler and admin route

}  // namespace twk::dev
