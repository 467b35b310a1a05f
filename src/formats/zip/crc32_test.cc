#include "formats/zip/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <span>
#include <vector>

namespace dayvex::zip {
namespace {

uint32_t ZlibCrc(uint32_t crc, std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

// Every length up to a few folds at every alignment, long inputs, and a
// CRC carried over pieces split anywhere: the same value as zlib's.
TEST(Crc32Test, AgreesWithZlib) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(300000);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  const std::span<const uint8_t> all(bytes);
  for (std::size_t size = 0; size <= 300; ++size) {
    for (std::size_t at = 0; at < 16; ++at) {
      const auto piece = all.subspan(at, size);
      ASSERT_EQ(ZlibCrc(0, piece), Crc32(0, piece)) << size << " at " << at;
    }
  }
  for (int round = 0; round < 200; ++round) {
    const std::size_t at = random() % 64;
    const std::size_t size = random() % (all.size() - at);
    const uint32_t start = round % 2 ? static_cast<uint32_t>(random()) : 0;
    const auto piece = all.subspan(at, size);
    ASSERT_EQ(ZlibCrc(start, piece), Crc32(start, piece)) << size;
    const std::size_t cut = size == 0 ? 0 : random() % size;
    EXPECT_EQ(ZlibCrc(start, piece),
              Crc32(Crc32(start, piece.first(cut)), piece.subspan(cut)));
  }
  // All zeros and all ones, where a fold that drops a bit shows.
  for (uint8_t fill : {0x00, 0xff}) {
    const std::vector<uint8_t> same(4096, fill);
    EXPECT_EQ(ZlibCrc(0, same), Crc32(0, same));
  }
  EXPECT_EQ(0u, Crc32(0, {}));
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(0xCBF43926u, Crc32(0, check));  // the standard check value
}

}  // namespace
}  // namespace dayvex::zip
