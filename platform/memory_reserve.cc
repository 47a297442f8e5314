#include "platform/memory_reserve.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace dunmarsh {
namespace {

constexpr size_t kMemoryReserve = 64 * 1024;
std::atomic<void*> gMemoryReserve{nullptr};

// The first failed allocation gives the reserve back and reports the
// failure; the next one fails at once. Two threads may fail at once
// (platform/background_task.h): only one of them frees the reserve.
void releaseMemoryReserve() {
  std::free(gMemoryReserve.exchange(nullptr));
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool holdMemoryReserve() {
  gMemoryReserve = std::malloc(kMemoryReserve);
  if (!gMemoryReserve.load()) return false;
  std::set_new_handler(releaseMemoryReserve);
  return true;
}

}  // namespace dunmarsh
