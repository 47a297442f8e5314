#include "platform/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace dunmarsh {
namespace {

constexpr size_t kMemoryReserve = 64 * 1024;
void* gMemoryReserve = nullptr;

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
