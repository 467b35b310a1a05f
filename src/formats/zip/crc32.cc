// CRC-32 by folding: on x86 with PCLMULQDQ the bytes are folded 64 at a
// time into four 128-bit lanes by carry-less multiplication, the lanes into
// one, and that is reduced to the 32-bit CRC (Barrett), as in Intel's
// "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ". It does
// some 0.3 instructions a byte where a table walk does four. The last bytes
// (fewer than 16), short inputs and other processors go to zlib's crc32_z.
#include "formats/zip/crc32.h"

#include <zlib.h>

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DAYVEX_CRC32_FOLD 1
#endif

namespace dayvex::zip {
namespace {

#ifdef DAYVEX_CRC32_FOLD
#define DAYVEX_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

// The constants of the paper for the bit-reflected CRC-32 polynomial P =
// 0x104C11DB7: powers of x modulo P for a fold over four lanes, over one
// lane and for the step from 64 bits to 32, then P and floor(x^64 / P) for
// Barrett's reduction.
constexpr int64_t kFold4Low = 0x154442bd4, kFold4High = 0x1c6e41596;
constexpr int64_t kFold1Low = 0x1751997d0, kFold1High = 0x0ccaa009e;
constexpr int64_t kFold64 = 0x163cd6124;
constexpr int64_t kPoly = 0x1db710641, kBarrett = 0x1f7011641;

DAYVEX_FOLD_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// `x` carried 128 bits on (by the constants in `k`) and added to `next`.
DAYVEX_FOLD_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                                     _mm_clmulepi64_si128(x, k, 0x11)),
                       next);
}

// The CRC register after `n` bytes (n >= 64, a multiple of 16), from the
// register `crc` (conditioned: not inverted).
DAYVEX_FOLD_TARGET uint32_t FoldBytes(const uint8_t* p, std::size_t n,
                                      uint32_t crc) {
  const __m128i fold4 = _mm_set_epi64x(kFold4High, kFold4Low);
  const __m128i fold1 = _mm_set_epi64x(kFold1High, kFold1Low);
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  n -= 64;
  for (; n >= 64; p += 64, n -= 64) {
    x1 = Fold(x1, fold4, Load(p));
    x2 = Fold(x2, fold4, Load(p + 16));
    x3 = Fold(x3, fold4, Load(p + 32));
    x4 = Fold(x4, fold4, Load(p + 48));
  }
  x1 = Fold(x1, fold1, x2);
  x1 = Fold(x1, fold1, x3);
  x1 = Fold(x1, fold1, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = Fold(x1, fold1, Load(p));
  // 128 bits to 64, then Barrett's reduction to 32.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8),
                     _mm_clmulepi64_si128(x1, fold1, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                     _mm_clmulepi64_si128(_mm_and_si128(x1, low32),
                                          _mm_set_epi64x(0, kFold64), 0x00));
  const __m128i poly = _mm_set_epi64x(kBarrett, kPoly);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool CanFold() {
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}
#endif

}  // namespace

uint32_t Crc32(uint32_t crc, std::span<const uint8_t> bytes) {
#ifdef DAYVEX_CRC32_FOLD
  if (bytes.size() >= 64 && CanFold()) {
    const std::size_t folded = bytes.size() & ~std::size_t{15};
    crc = ~FoldBytes(bytes.data(), folded, ~crc);
    bytes = bytes.subspan(folded);
  }
#endif
  return static_cast<uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

}  // namespace dayvex::zip
