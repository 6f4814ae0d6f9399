#pragma once
// Texts of the files inside the demo archives and of the config catalogue:
// BepInEx configs as BepInEx writes them, Doorstop's ini, Thunderstore
// manifests and 7 Days to Die mod descriptions.
#include <string>

namespace twk::dev {

// BepInEx's own config. The pack ships BepInEx's defaults; the server's
// locked version also writes Unity's log to disk, which the team asks for
// when helping players.
std::string bepinexCfg(bool serverVersion);
std::string doorstopIni();
// Better Portals' config. The published version is the one the admin
// route publishes while the server runs: Glow's default and value become
// Green, PortalNamesOnMap is added and ListTitle is gone.
std::string betterPortalsCfg(bool published = false);
std::string farmGridCfg();
std::string farmGridPresetsCfg();
std::string serverRulesCfg();
std::string portalColoursJson();

std::string thunderstoreManifest(const std::string& name, const std::string& version, const std::string& description);
std::string readme(const std::string& name, const std::string& description);
std::string modInfoXml(const std::string& name, const std::string& display, const std::string& version);

// Turns every line feed into carriage return and line feed, as BepInEx on
// Windows writes its files.
std::string crlf(const std::string& text);

}  // namespace twk::dev
