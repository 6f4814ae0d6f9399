#pragma once
// Small desktop services for the page: autostart, links, the clipboard.
#include <string>

#include "base/result.h"

namespace twk {

// Starts the launcher with the user's session, or stops doing so. Switching
// off never fails.
Result<void> setAutostart(bool on);

// True when the whole link is a Steam connect/run/install link or an invite
// of the community's chat host.
bool linkAllowed(const std::string& url);

// True when the whole text is "steam://" followed by the characters links
// may hold; the only kind of join address a game start hands to the system.
bool steamLink(const std::string& url);

// Opens any link with the system; used for sign-in and play.
Result<void> openURL(const std::string& url);

// Puts the text on the clipboard; a text holding NUL is refused.
Result<void> clipboardWrite(const std::string& text);

}  // namespace twk
