// An archive for the tests of shared blocks: a few megabytes, so that some
// unchanged runs are long enough to clone, with every layout the clone
// must leave exactly as the copy does. Written with tools/archive_writer.h.
#pragma once

#include <map>
#include <string>

#include "tools/archive_writer.h"
#include "tools/random.h"

namespace dunmarsh {

struct CloneFixture {
  std::string archive;
  std::map<std::string, std::string> replacements;  // "name.ext" -> bytes
};

// 64 KiB of lead bytes (dropped, which moves everything after them by a
// whole block of 4 or 64 KiB); a 3 MiB entry with a gap; a packed entry
// replaced by a file of its stored size; an entry overlapping both and
// the start of the next, moved by no whole block, and 64 KiB longer than
// what it overlaps; a 2 MiB entry with a gap; a small entry replaced by a
// file 64 KiB longer; a last entry of 1.5 MiB. The first, the 2 MiB and
// the last entry land a whole number of 64 KiB blocks from where they
// were. Each entry's bytes differ, so that bytes put in the wrong place
// show.
inline CloneFixture cloneFixture() {
  constexpr uint32_t kMiB = 1u << 20;
  constexpr uint32_t kLead = 64u << 10;
  Random random(30);
  EntryPlan packed;
  packed.name = "packed";
  packed.extension = "dat";
  packed.bytes = random.bytes(kMiB + 100);
  packed.unpackedSize = 5 * kMiB;
  packed.packedFlag = 1;
  packed.tail = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  CloneFixture fixture;
  fixture.archive = ArchiveBuilder()
                        .lead(random.bytes(kLead))
                        .entry("alpha", "bin", random.bytes(3 * kMiB), "gapA")
                        .entry(packed)
                        .entry(EntryPlan::at("echo", "bin", kLead + 10, 4 * kMiB + kLead))
                        .entry("delta", "bin", random.bytes(2 * kMiB), "gap-D!!")
                        .entry("note", "txt", random.bytes(300))
                        .entry("final", "bin", random.bytes(3 * kMiB / 2))
                        .build();
  fixture.replacements = {
      {"packed.dat", random.bytes(kMiB + 100)},
      {"note.txt", random.bytes(300 + kLead)},
  };
  return fixture;
}

}  // namespace dunmarsh
