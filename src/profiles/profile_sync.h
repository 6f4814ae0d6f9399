#pragma once
// Bringing a Valheim profile into the state the server prescribes, and
// placing Doorstop switched off in the Valheim folder.
#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "games/game.h"
#include "games/sync_shared.h"

namespace twk {

// The switched-off doorstop_config.ini: Doorstop 4 reads [General],
// Doorstop 3 [UnityDoorstop]; with both, either generation stays off.
extern const char* const doorstopOff;

// Under modsMu: removes packages no longer listed or of another version,
// downloads and installs the missing ones (the BepInEx pack first), brings
// the config files into line and places Doorstop. The state is saved after
// the removals, after every package and after the config step, so a run
// stopped anywhere leaves it matching the disk. "?" for a bad id,
// errNoGD() when the Valheim folder is not found (nothing touched).
Result<void> syncTS(const LGame& game, const ModEvents& events);

// Copies the profile's winhttp.dll into the Valheim folder when the sizes
// differ (only the size is compared) and writes the switched-off
// doorstop_config.ini (0644).
Result<void> putDoorstop(const std::filesystem::path& profile, const std::filesystem::path& gameDir);

// The file's size in bytes; -1 when it cannot be examined.
int64_t fileSize(const std::filesystem::path& path);

}  // namespace twk
