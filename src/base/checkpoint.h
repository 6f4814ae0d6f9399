#pragma once
// How far the work on disk has come, reported at the moments where a killed
// process leaves a different state behind: bytes of a download taken in,
// one file written or deleted, a record staged beside its name or saved
// under it. The launcher installs no listener and a report then costs one
// atomic load; the crash tests' runner (tests/support/sync_runner) listens
// and stops itself at an exact moment so that it can be killed there.
#include <cstdint>

namespace twk {

enum class Checkpoint {
  bodyBytes,     // amount: bytes of a download's body just taken in
  fileDone,      // a file written, copied, put back or deleted
  recordStaged,  // writeFileAtomic: the staging file is on disk, not yet renamed
  recordSaved,   // writeFileAtomic: the file is renamed into place
};

using CheckpointListener = void (*)(Checkpoint kind, int64_t amount);

// Installs the one listener (nullptr for none). Call before any work starts.
void setCheckpointListener(CheckpointListener listener);

// Tells the listener, if there is one; any thread.
void checkpoint(Checkpoint kind, int64_t amount = 1);

}  // namespace twk
