#include "base/checkpoint.h"

#include <atomic>

namespace twk {

namespace {

std::atomic<CheckpointListener> listener{nullptr};

}  // namespace

void setCheckpointListener(CheckpointListener l) { listener.store(l); }

void checkpoint(Checkpoint kind, int64_t amount) {
  if (auto l = listener.load(std::memory_order_relaxed)) l(kind, amount);
}

}  // namespace twk
