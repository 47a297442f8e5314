/*
 * Pins the byte positions and byte order of the record and header fields, and checks that setters
 * leave the neighbouring bytes alone.
 */
#include "archive/records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace dunmarsh {
namespace {

TEST(RecordsTest, FieldsAreLittleEndianAtTheirOffsets) {
  uint8_t record[kEntryLength];
  // Each byte tells its own position: the offset field starts at 24, so it holds B8 B9 BA BB and
  // reads as 0xBBBAB9B8.
  for (size_t i = 0; i < kEntryLength; ++i) record[i] = static_cast<uint8_t>(0xA0 + i);
  PackEntry entry(record);
  EXPECT_EQ(entry.offset(), 0xBBBAB9B8u);
  EXPECT_EQ(entry.unpackedSize(), 0xBFBEBDBCu);
  EXPECT_EQ(entry.storedSize(), 0xC3C2C1C0u);
  EXPECT_EQ(entry.packedFlag(), 0xC4);

  entry.setOffset(0x01020304);
  entry.markReplaced(0x0A0B0C0D);
  // Bytes 24 to 36 in one run: offset, the new length as unpacked and as stored size, then a
  // cleared packed flag.
  const uint8_t expected[] = {0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B,
                              0x0A, 0x0D, 0x0C, 0x0B, 0x0A, 0x00};
  EXPECT_EQ(std::memcmp(record + 24, expected, sizeof expected), 0);
  // Name, extension and the tail pass through untouched.
  for (size_t i : {size_t{0}, size_t{20}, size_t{21}, size_t{23}, size_t{37}, size_t{47}})
    EXPECT_EQ(record[i], 0xA0 + i) << "byte " << i;

  PackHeader header;
  for (size_t i = 0; i < kHeaderLength; ++i) header.bytes[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(header.dataSize(), 0x0B0A0908u);
  EXPECT_EQ(header.entryCount(), 0x0F0E0D0Cu);
  header.setDataSize(0x12345678);
  EXPECT_EQ(header.bytes[8], 0x78);
  EXPECT_EQ(header.bytes[11], 0x12);
  EXPECT_EQ(header.bytes[7], 7);
  EXPECT_EQ(header.bytes[12], 12);
  EXPECT_EQ(tableLength(0), 2u);
  // In 32 bits this would wrap to 4294967250.
  EXPECT_EQ(tableLength(0xFFFFFFFFu), 0xFFFFFFFFull * 48 + 2);
}

}  // namespace
}  // namespace dunmarsh
