// Decoder for PKZIP method 6, Implode: a 4K or 8K sliding dictionary whose
// literals, lengths and distances are coded with Shannon-Fano trees.
#ifndef DAYVEX_FORMATS_ZIP_IMPLODE_H_
#define DAYVEX_FORMATS_ZIP_IMPLODE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/zip/bit_reader.h"

namespace dayvex::zip {

/// One Shannon-Fano code: `bits` (1 to 16) long, `code` holding it with its
/// first bit as the most significant of those `bits`.
struct ShannonFanoCode {
  uint16_t code = 0;
  uint8_t bits = 0;
};

/// Assigns the codes of a Shannon-Fano tree from the bit length of each value
/// (1 to 16), the way the imploder does: longest codes get the lowest code
/// values, equal lengths keep the values' order. Returns std::nullopt when
/// the lengths do not make a prefix code that way: more than 16 bits of code
/// space, or a shorter code that would not start on its own boundary (which
/// no complete tree has).
std::optional<std::vector<ShannonFanoCode>> AssignShannonFanoCodes(
    std::span<const uint8_t> bit_lengths);

/// Decodes an imploded stream into exactly `size` bytes. `large_window` and
/// `literal_tree` are bits 1 and 2 of the entry's general purpose flags (8K
/// instead of 4K dictionary; three trees instead of two). On a truncated or
/// corrupt stream returns std::nullopt and sets *why to a short reason.
[[gnu::cold]] std::optional<std::vector<uint8_t>> Explode(
    const CompressedData& data, bool large_window, bool literal_tree,
    std::size_t size, std::string* why);

}  // namespace dayvex::zip

#endif  // DAYVEX_FORMATS_ZIP_IMPLODE_H_
