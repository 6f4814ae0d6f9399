/*
 * Builds config, manifest and read-me texts as strings, afresh on each call. The configs, the
 * Doorstop ini and the mod XML go through crlf as their last step; the portal colours, the
 * manifest and the read-me keep plain line feeds. Two functions take a flag that chooses between
 * two variants of one config. The demo games take sizes and hashes from these bytes, so even a
 * changed blank at a line end gives a file a new hash.
 */
#include "demo_configs.h"

namespace twk::dev {

// Puts a carriage return before each line feed without looking at what stands in front of it. The
// input must therefore have plain line feeds and pass through only once: "a\nb" grows from 3 to 4
// bytes, but "a\r\n" would become "a\r\r\n".
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The two versions differ only in the value of WriteUnityLog, "true" for the server and "false"
// for the pack, so the server's text is one byte shorter. That is enough for a different hash. The
// line naming the default says false in both.
std::string bepinexCfg(bool serverVersion) {
  std::string text = R"([Caching]

## Enable/disable assembly metadata cache
## Enabling this will speed up discovery of plugins and patchers by caching the metadata of all types BepInEx discovers.
# Setting type: Boolean
# Default value: true
EnableAssemblyCache = true

[Chainloader]

## If enabled, hides BepInEx Manager GameObject from Unity.
## This can fix loading issues in some games that attempt to prevent BepInEx from being loaded.
## Use this only if you know what this option means, as it can affect functionality of some older plugins.
## 
# Setting type: Boolean
# Default value: false
HideManagerGameObject = false

[Harmony.Logger]

## Specifies which Harmony log channels to listen to.
## NOTE: IL channel dumps the whole patch methods, use only when needed!
# Setting type: LogChannel
# Default value: Warn, Error
# Acceptable values: None, Info, IL, Warn, Error, Debug, All
# Multiple values can be set at the same time by separating them with , (e.g. Debug, Warning)
LogChannels = Warn, Error

[Logging]

## Enables showing unity log messages in the BepInEx logging system.
# Setting type: Boolean
# Default value: true
UnityLogListening = true

[Logging.Console]

## Enables showing a console for log output.
# Setting type: Boolean
# Default value: false
Enabled = false

## Which log levels to show in the console output.
# Setting type: LogLevel
# Default value: Fatal, Error, Warning, Message, Info
# Acceptable values: None, Fatal, Error, Warning, Message, Info, Debug, All
# Multiple values can be set at the same time by separating them with , (e.g. Debug, Warning)
LogLevels = Fatal, Error, Warning, Message, Info

[Logging.Disk]

## Include unity log messages in log file output.
# Setting type: Boolean
# Default value: false
WriteUnityLog = )" + std::string(serverVersion ? "true" : "false") + R"(

## Enables writing log messages to disk.
# Setting type: Boolean
# Default value: true
Enabled = true

[Preloader]

## Specifies which MonoMod backend to use for Harmony patches. Auto uses the best available backend.
## This setting should only be used for development purposes (e.g. debugging in dnSpy). Other code might override this setting to force a specific backend.
# Setting type: MonoModBackend
# Default value: auto
# Acceptable values: auto, dynamicmethod, methodbuilder, cecil
HarmonyBackend = auto

[Preloader.Entrypoint]

## The local filename of the assembly to target.
# Setting type: String
# Default value: UnityEngine.CoreModule.dll
Assembly = UnityEngine.CoreModule.dll

## The name of the type in the entrypoint assembly to search for the entrypoint method.
# Setting type: String
# Default value: Application
Type = Application

## The name of the method in the specified entrypoint assembly and type to hook and load Chainloader from.
# Setting type: String
# Default value: .cctor
Method = .cctor

)";
  // Converting after the pieces are joined treats them all alike, so no piece may contain carriage
  // returns of its own.
  return crlf(text);
}

// The raw string keeps the backslashes of the Windows path as they are. Two values name things
// inside the BepInEx pack that addValheim lays out: the preloader DLL under BepInEx/core and the
// folder unstripped_corlib. If either is renamed there, it has to be renamed here too.
std::string doorstopIni() {
  return crlf(R"(# General options for Unity Doorstop
[General]

# Enable Doorstop?
enabled = true

# Path to the assembly to load and execute
# NOTE: The entrypoint must be of format `static void Doorstop.Entrypoint.Start()`
target_assembly = BepInEx\core\BepInEx.Preloader.dll

# If true, Unity's output log is redirected to <current folder>\output_log.txt
redirect_output_log = false

# If enabled, DOORSTOP_DISABLE env var value is ignored
# USE THIS ONLY WHEN ASKED TO OR YOU KNOW WHAT THIS MEANS
ignore_disable_switch = false

# Options specific to running under Unity Mono runtime
[UnityMono]

# Overrides default Mono DLL search path
# Sometimes it is needed to instruct Mono to seek its assemblies from a different path
# (e.g. mscorlib is stripped in original game)
dll_search_path_override = unstripped_corlib

# If true, Mono debugger server will be enabled
debug_enabled = false
)");
}

// The text is put together from a common head, one setting that depends on the version, and a
// common tail with two spliced values. AllowOres and MaxDistance differ from their defaults in
// both versions, so the config always shows some changed settings.
std::string betterPortalsCfg(bool published) {
  std::string text = R"(## Settings file was created by plugin Better Portals v)" + std::string(published ? "1.5.0" : "1.4.0") + R"(
## Plugin GUID: skaldwright.betterportals

[General]

## Lets carts, ore and metal bars pass through portals.
# Setting type: Boolean
# Default value: false
AllowOres = true

## Longest distance in metres between two linked portals; 0 means no limit.
# Setting type: Int32
# Default value: 0
# Acceptable value range: From 0 to 20000
MaxDistance = 8000
)";
  // Both branches add exactly one setting to the [General] section. Each piece starts with a line
  // break, which makes the blank line between it and the setting before.
  if (published) {
    text += R"(
## Shows the names of portals on the map.
# Setting type: Boolean
# Default value: true
PortalNamesOnMap = true
)";
  } else {
    // A setting whose default and value are both empty. The two lines end in a blank after the
    // colon and the equals sign; an editor that strips trailing blanks would change the size and
    // hash of the file.
    text += R"(
## Title above the list of portal names.
# Setting type: String
# Default value: 
ListTitle = 
)";
  }
  // The default and the value of Glow are chosen separately. Before publishing they are Blue and
  // Amber, a changed setting; afterwards both are Green, so the setting stands at its default.
  text += R"(
[Look]

## Colour of the portal's glow.
# Setting type: GlowColour
# Default value: )" + std::string(published ? "Green" : "Blue") + R"(
# Acceptable values: Blue, Green, Amber, Violet
Glow = )" + std::string(published ? "Green" : "Amber") + R"(

## Effects shown while a portal is in use.
# Setting type: PortalEffects
# Default value: Sparks, Sound
# Acceptable values: None, Sparks, Sound, Shake, Flash
# Multiple values can be set at the same time by separating them with , (e.g. Debug, Warning)
Effects = Sparks, Sound

## Brightness of the glow.
## 
## Values near 0 make portals hard to find at night.
# Setting type: Single
# Default value: 0.8
# Acceptable value range: From 0 to 1
GlowStrength = 0.8
)";
  return crlf(text);
}

// Every value here equals its default, unlike in the Better Portals config. The version in the
// first line is the one addValheim gives the FarmGrid package, so the two should change together.
std::string farmGridCfg() {
  return crlf(R"(## Settings file was created by plugin FarmGrid v0.9.3
## Plugin GUID: runemoss.farmgrid

[Grid]

## Snaps crops to a grid while planting.
# Setting type: Boolean
# Default value: true
Enabled = true

## Distance between two grid points in metres.
# Setting type: Single
# Default value: 0.75
# Acceptable value range: From 0.5 to 2
Spacing = 0.75

## Key that switches the grid on and off.
# Setting type: KeyboardShortcut
# Default value: LeftAlt
Toggle = LeftAlt

[Hud]

## Corner of the screen that shows the grid hint.
# Setting type: HintPlace
# Default value: TopLeft
# Acceptable values: TopLeft, TopRight, BottomLeft, BottomRight, Hidden
HintPlace = TopLeft
)");
}

// This text is packed into the FarmGrid archive and is not listed in the config catalogue, so a
// change here alters the size and hash of that package. Offered is a single String setting that
// happens to hold a comma-separated list.
std::string farmGridPresetsCfg() {
  return crlf(R"(## Settings file was created by plugin FarmGrid v0.9.3
## Plugin GUID: runemoss.farmgrid.presets

[Presets]

## Spacings offered in the planting menu, in metres.
# Setting type: String
# Default value: 0.5, 0.75, 1
Offered = 0.5, 0.75, 1
)");
}

// All three values differ from their defaults. MinPlayers = 3 is also promised in the Valheim
// description ("three or more players"), which is written by hand in addValheim.
std::string serverRulesCfg() {
  return crlf(R"(## Settings file was created by plugin Glimmerholm Server Rules v2.1.0
## Plugin GUID: glimmerholm.serverrules

[Raids]

## Raids only happen while at least this many players are online.
# Setting type: Int32
# Default value: 2
# Acceptable value range: From 1 to 10
MinPlayers = 3

## Days a new player's bases are safe from raids.
# Setting type: Int32
# Default value: 7
NewcomerShieldDays = 10

[World]

## Name of the server's world.
# Setting type: String
# Default value: Tidewick
World = Glimmertide
)");
}

// Plain JSON with line feeds only; it is the one catalogue file that is not a BepInEx config.
std::string portalColoursJson() {
  return R"({
  "version": 1,
  "colours": {
    "home": "#f2a65a",
    "mine": "#7fb2d6",
    "trader": "#a3d977"
  }
}
)";
}

// The arguments are inserted without JSON escaping, so they must not contain quotes, backslashes
// or line breaks. Other UTF-8 text, such as the "ö" in "Jötunn", is valid JSON as it is. The list
// of dependencies is always empty.
std::string thunderstoreManifest(const std::string& name, const std::string& version, const std::string& description) {
  return "{\n  \"name\": \"" + name + "\",\n  \"version_number\": \"" + version +
         "\",\n  \"website_url\": \"https://glimmerholm.example/mods\",\n  \"description\": \"" + description +
         "\",\n  \"dependencies\": []\n}\n";
}

std::string readme(const std::string& name, const std::string& description) {
  return "# " + name + "\n\n" + description + "\n\nA stand-in package of the GLIMMERHOLM demo server.\n";
}

// The name is the mod's folder name and display the title for people, for example "GlimConnect"
// and "Glimmerholm Connect". Both are strings, so swapping them would still compile. They go into
// the attributes unescaped and must not contain &, < or a double quote.
std::string modInfoXml(const std::string& name, const std::string& display, const std::string& version) {
  return crlf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<xml>\n  <Name value=\"" + name +
              "\" />\n  <DisplayName value=\"" + display + "\" />\n  <Version value=\"" + version +
              "\" />\n  <Author value=\"GLIMMERHOLM\" />\n</xml>\n");
}

}  // namespace twk::dev
