// Helpers for the tests of archives and of what is installed from them
// (header only, so that they stay out of the libraries): fixture loading,
// SHA-256 and CRC-32 of decoded bytes, an LSB-first bit writer for hand-made
// streams and a small ZIP writer for hand-made archives.
#ifndef DAYVEX_TESTING_ZIP_TEST_SUPPORT_H_
#define DAYVEX_TESTING_ZIP_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dayvex::zip::testing {

/// The bytes of tests/data/zip/`name`; a fixture that cannot be read fails
/// the test and gives no bytes.
inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream file(DAYVEX_SOURCE_DIR "/tests/data/zip/" + name,
                     std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "missing test fixture tests/data/zip/" << name;
    return {};
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

/// SHA-256 of `data` as 64 lower-case hex digits.
inline std::string Sha256Hex(std::span<const uint8_t> data) {
  static constexpr std::array<uint32_t, 64> k = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1,
      0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
      0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
      0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
      0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
      0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
      0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
      0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::vector<uint8_t> message(data.begin(), data.end());
  const uint64_t bit_length = uint64_t{data.size()} * 8;
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  for (int shift = 56; shift >= 0; shift -= 8) {
    message.push_back(static_cast<uint8_t>(bit_length >> shift));
  }
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t block = 0; block < message.size(); block += 64) {
    std::array<uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
      const uint8_t* p = &message[block + 4 * i];
      w[i] = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
             p[3];
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 =
          rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 =
          rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<uint32_t, 8> v = h;
    for (int i = 0; i < 64; ++i) {
      const uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
      const uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const uint32_t t1 = v[7] + s1 + ch + k[i] + w[i];
      const uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
      const uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      const uint32_t t2 = s0 + maj;
      v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (int i = 0; i < 8; ++i) h[i] += v[i];
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint32_t word : h) {
    for (int shift = 28; shift >= 0; shift -= 4) {
      hex.push_back(kHex[(word >> shift) & 15]);
    }
  }
  return hex;
}

/// CRC-32 (the ZIP one) of `data`.
inline uint32_t Crc32(std::span<const uint8_t> data) {
  return static_cast<uint32_t>(crc32_z(0, data.data(), data.size()));
}

/// Bytes of a text, for building test input.
inline std::vector<uint8_t> Bytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

/// Writes bit streams the way the PKZIP methods read them.
class BitWriter {
 public:
  /// Appends the low `count` bits of `value`, lowest bit first.
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) PutBit((value >> i) & 1);
  }
  /// Appends a prefix code of `count` bits, its most significant bit first.
  void PutCode(uint32_t code, int count) {
    for (int i = count - 1; i >= 0; --i) PutBit((code >> i) & 1);
  }
  /// The bytes so far, the last one padded with zero bits.
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void PutBit(uint32_t bit) {
    if (used_ == 8) {
      bytes_.push_back(0);
      used_ = 0;
    }
    bytes_.back() |= static_cast<uint8_t>(bit << used_++);
  }

  std::vector<uint8_t> bytes_;
  int used_ = 8;  // bits used in the last byte
};

inline void Put16(std::vector<uint8_t>& data, std::size_t at, uint16_t value) {
  data[at] = static_cast<uint8_t>(value);
  data[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline void Put32(std::vector<uint8_t>& data, std::size_t at, uint32_t value) {
  Put16(data, at, static_cast<uint16_t>(value));
  Put16(data, at + 2, static_cast<uint16_t>(value >> 16));
}
inline uint16_t Get16(std::span<const uint8_t> data, std::size_t at) {
  return static_cast<uint16_t>(data[at] | data[at + 1] << 8);
}
inline uint32_t Get32(std::span<const uint8_t> data, std::size_t at) {
  return Get16(data, at) | uint32_t{Get16(data, at + 2)} << 16;
}

/// One entry of an archive built by BuildZip.
struct TestEntry {
  std::string name;
  uint16_t method = 0;
  uint16_t flags = 0;
  std::vector<uint8_t> data;  // as stored (compressed)
  uint32_t crc = 0;
  uint32_t size = 0;  // uncompressed
  /// Zero CRC and sizes in the local header and a signed data descriptor
  /// after the data; the caller also sets flag bit 3.
  bool descriptor = false;
};

/// A stored entry of `content`.
inline TestEntry StoredEntry(std::string name, std::string_view content) {
  TestEntry entry;
  entry.name = std::move(name);
  entry.data = Bytes(content);
  entry.crc = Crc32(entry.data);
  entry.size = static_cast<uint32_t>(entry.data.size());
  return entry;
}

/// What an entry's local header and central directory record say of it.
struct EntryHeader {
  std::string_view name;
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint32_t compressed_size = 0;
  uint32_t size = 0;  // uncompressed
};

namespace detail {
inline void Add16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Add32(std::vector<uint8_t>& out, uint32_t v) {
  Add16(out, v & 0xffff);
  Add16(out, v >> 16);
}
}  // namespace detail

/// Appends the local header of an entry (its data follows it); with
/// `descriptor`, CRC and sizes are zero there and follow the data instead.
inline void AppendLocalHeader(std::vector<uint8_t>& out, const EntryHeader& e,
                              bool descriptor = false) {
  detail::Add32(out, 0x04034b50);
  detail::Add16(out, 20);
  detail::Add16(out, e.flags);
  detail::Add16(out, e.method);
  detail::Add32(out, 0);  // time and date
  detail::Add32(out, descriptor ? 0 : e.crc);
  detail::Add32(out, descriptor ? 0 : e.compressed_size);
  detail::Add32(out, descriptor ? 0 : e.size);
  detail::Add16(out, static_cast<uint32_t>(e.name.size()));
  detail::Add16(out, 0);
  out.insert(out.end(), e.name.begin(), e.name.end());
}

/// Appends the central directory record of an entry whose local header is
/// at `local_at`.
inline void AppendCentralRecord(std::vector<uint8_t>& out, const EntryHeader& e,
                                uint32_t local_at) {
  detail::Add32(out, 0x02014b50);
  detail::Add16(out, 20);
  detail::Add16(out, 20);
  detail::Add16(out, e.flags);
  detail::Add16(out, e.method);
  detail::Add32(out, 0);
  detail::Add32(out, e.crc);
  detail::Add32(out, e.compressed_size);
  detail::Add32(out, e.size);
  detail::Add16(out, static_cast<uint32_t>(e.name.size()));
  detail::Add32(out, 0);  // extra and comment lengths
  detail::Add32(out, 0);  // disk, internal attributes
  detail::Add32(out, 0);  // external attributes
  detail::Add32(out, local_at);
  out.insert(out.end(), e.name.begin(), e.name.end());
}

/// Appends the end-of-central-directory record.
inline void AppendEndRecord(std::vector<uint8_t>& out, uint32_t entries,
                            uint32_t directory_size, uint32_t directory_at,
                            std::string_view comment = {}) {
  detail::Add32(out, 0x06054b50);
  detail::Add32(out, 0);
  detail::Add16(out, entries);
  detail::Add16(out, entries);
  detail::Add32(out, directory_size);
  detail::Add32(out, directory_at);
  detail::Add16(out, static_cast<uint32_t>(comment.size()));
  out.insert(out.end(), comment.begin(), comment.end());
}

/// An archive of `entries` in order, with `comment` after the end record.
inline std::vector<uint8_t> BuildZip(const std::vector<TestEntry>& entries,
                                     std::string_view comment = {}) {
  auto header = [](const TestEntry& e) {
    return EntryHeader{
        e.name, e.method, e.flags, e.crc, static_cast<uint32_t>(e.data.size()),
        e.size};
  };
  std::vector<uint8_t> out;
  std::vector<uint32_t> offsets;
  for (const TestEntry& e : entries) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    AppendLocalHeader(out, header(e), e.descriptor);
    out.insert(out.end(), e.data.begin(), e.data.end());
    if (e.descriptor) {
      detail::Add32(out, 0x08074b50);
      detail::Add32(out, e.crc);
      detail::Add32(out, static_cast<uint32_t>(e.data.size()));
      detail::Add32(out, e.size);
    }
  }
  const auto directory_at = static_cast<uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    AppendCentralRecord(out, header(entries[i]), offsets[i]);
  }
  AppendEndRecord(out, static_cast<uint32_t>(entries.size()),
                  static_cast<uint32_t>(out.size() - directory_at),
                  directory_at, comment);
  return out;
}

/// Offset of the end-of-central-directory record of an archive without a
/// comment.
inline std::size_t EndRecordAt(std::span<const uint8_t> archive) {
  return archive.size() - 22;
}

/// Offset of the central directory record of entry `index` (from 0).
inline std::size_t CentralRecordAt(std::span<const uint8_t> archive,
                                   int index) {
  std::size_t at = Get32(archive, EndRecordAt(archive) + 16);
  for (int i = 0; i < index; ++i) {
    at += 46 + Get16(archive, at + 28) + Get16(archive, at + 30) +
          Get16(archive, at + 32);
  }
  return at;
}

/// A raw Deflate stream (no zlib header) of `data`, as ZIP entries hold it.
inline std::vector<uint8_t> RawDeflate(std::span<const uint8_t> data) {
  z_stream z{};
  EXPECT_EQ(Z_OK, deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY));
  std::vector<uint8_t> out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace dayvex::zip::testing

#endif  // DAYVEX_TESTING_ZIP_TEST_SUPPORT_H_
