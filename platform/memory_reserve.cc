#include "platform/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace dunmarsh {
namespace {

constexpr size_t kMemoryReserve = 64 * 1024;
void* gMemoryReserve = nullptr;

// The first failed allocation gives the reserve back and reports the
// failure; the next one fails at once.
void releaseMemoryReserve() {
  std::free(gMemoryReserve);
  gMemoryReserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool holdMemoryReserve() {
  gMemoryReserve = std::malloc(kMemoryReserve);
  if (!gMemoryReserve) return false;
  std::set_new_handler(releaseMemoryReserve);
  return true;
}

}  // namespace dunmarsh
