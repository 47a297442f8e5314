// Numbers (a folder's items, an archive's entries) found by the hash of a
// name, in one array of 8-byte slots probed in a line. A folder of 100,000
// names costs two megabytes and no allocation per name, where a map of
// nodes costs an allocation or two per name and a cache miss or three per
// look-up: the matching then costs much the same whether the folder holds
// only the files that replace entries or ten times as many besides.
//
// The table holds hashes, not names: the caller compares the name of each
// number a look-up offers (the hash of a different name can be equal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dunmarsh {

// The hash of `name` as NameTable takes it: 64-bit FNV-1a, its bits mixed
// so that the low ones, which pick a slot, depend on every byte.
class NameHash {
 public:
  void add(unsigned char byte) { value_ = (value_ ^ byte) * 0x100000001b3ull; }
  uint64_t value() const {
    uint64_t h = value_;
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
  }

 private:
  uint64_t value_ = 0xcbf29ce484222325ull;
};

uint64_t hashOfName(const std::string& name);

class NameTable {
 public:
  // A table for up to `capacity` numbers.
  explicit NameTable(size_t capacity);

  void add(uint64_t hash, uint32_t number);
  // The numbers 0, 1, 2 ... with hashes[0], hashes[1], hashes[2] ...: the
  // slots of the next few are fetched into the cache while one is added,
  // where one by one each add waits for its own.
  void addInOrder(const std::vector<uint64_t>& hashes);

  // Calls `offer(number)` for each number added with `hash`, in the order
  // they were added, until it returns false.
  template <typename Offer>
  void find(uint64_t hash, Offer offer) const {
    if (!mayHold(hash)) return;
    const uint32_t tag = tagOf(hash);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.number == kEmpty) return;
      if (slot.tag == tag && !offer(slot.number - 1)) return;
    }
  }

 private:
  static constexpr uint32_t kEmpty = 0;
  struct Slot {
    uint32_t tag;     // the hash's high half
    uint32_t number;  // the number + 1; kEmpty for a free slot
  };
  static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

  // A summary of the hashes added, two bits of one word each: a look-up of
  // a name never added (most, where most entries have no file) ends after
  // reading one word of a summary a sixteenth the table's size, which stays
  // in the processor's cache while the rebuild's copying streams through
  // it, where the table does not. Bits 20 to 31 of the hash pick the two
  // bits, bits from 8 up the word.
  static uint64_t summaryBits(uint64_t hash) {
    return (uint64_t{1} << ((hash >> 20) & 63)) | (uint64_t{1} << ((hash >> 26) & 63));
  }
  size_t summaryIndex(uint64_t hash) const { return ((hash >> 8) ^ (hash >> 36)) & summaryMask_; }
  bool mayHold(uint64_t hash) const {
    const uint64_t bits = summaryBits(hash);
    return (summary_[summaryIndex(hash)] & bits) == bits;
  }

  std::vector<Slot> slots_;
  size_t mask_;
  std::vector<uint64_t> summary_;
  size_t summaryMask_;
};

}  // namespace dunmarsh
