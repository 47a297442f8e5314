#include "source_folder/name_table.h"

namespace dunmarsh {

uint64_t hashOfName(const std::string& name) {
  NameHash hash;
  for (const char c : name) hash.add(static_cast<unsigned char>(c));
  return hash.value();
}

NameTable::NameTable(size_t capacity) {
  // At most half the slots in use keeps the lines a look-up walks short.
  size_t size = 16;
  while (size < 2 * capacity) size *= 2;
  slots_.assign(size, Slot{0, kEmpty});
  mask_ = size - 1;
  // One word of 64 bits for each 8 numbers: about one look-up in 30 of a
  // hash never added gets past it.
  size_t words = 1;
  while (words * 8 < capacity) words *= 2;
  summary_.assign(words, 0);
  summaryMask_ = words - 1;
}

// Linear probing with no removals keeps the numbers of one hash in the
// order they were added: each later one lands further along the line.
void NameTable::add(uint64_t hash, uint32_t number) {
  size_t at = hash & mask_;
  while (slots_[at].number != kEmpty) at = (at + 1) & mask_;
  slots_[at] = Slot{tagOf(hash), number + 1};
  summary_[summaryIndex(hash)] |= summaryBits(hash);
}

void NameTable::addInOrder(const std::vector<uint64_t>& hashes) {
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < hashes.size(); ++i) {
    if (i + kAhead < hashes.size()) {
      const uint64_t next = hashes[i + kAhead];
      __builtin_prefetch(&slots_[next & mask_], 1);
      __builtin_prefetch(&summary_[summaryIndex(next)], 1);
    }
    add(hashes[i], static_cast<uint32_t>(i));
  }
}

}  // namespace dunmarsh
