#pragma once
// Small desktop services for the page: autostart, links, the clipboard.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace twk {

// Starts the launcher with the user's session, or stops doing so. Switching
// off fails only when an entry is there and cannot be removed; no entry is
// fine.
Result<void> setAutostart(bool on);

// The program a session start runs for the executable at exe. In the
// installed layout (exe in App/<version>/, "App" in any letter case, with the
// starter beside App) it is the starter: version folders go away with later
// updates, the starter stays and starts the newest. Otherwise exe itself.
std::filesystem::path autostartTarget(const std::filesystem::path& exe);

// True when the whole link is a Steam connect/run/install link or an invite
// of the community's chat host.
bool linkAllowed(const std::string& url);

// True when the whole text is "steam://" followed by 1 to 200 visible ASCII
// characters (no blank); the only kind of join address a game start hands to
// the system.
bool steamLink(const std::string& url);

// Opens any link with the system; used for sign-in and play.
Result<void> openURL(const std::string& url);

// Puts the text on the clipboard; a text holding NUL is refused.
Result<void> clipboardWrite(const std::string& text);

}  // namespace twk
