// Inflate through zlib's raw mode (window bits -15), fed a chunk of input at
// a time and emptied a chunk of output at a time, never past the expected
// size plus one byte.
#include "formats/zip/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "formats/zip/decode_util.h"

namespace dayvex::zip {

// A z_stream for raw inflate, set up by the first stream and reset for
// each one after it.
struct Inflater::State {
  z_stream stream{};
  bool ready = false;

  // Ready for a new stream, with no input left from the one before: false
  // when zlib cannot set it up.
  bool Begin() {
    stream.next_in = nullptr;
    stream.avail_in = 0;
    if (ready) return inflateReset(&stream) == Z_OK;
    ready = inflateInit2(&stream, -15) == Z_OK;
    return ready;
  }
  ~State() {
    if (ready) inflateEnd(&stream);
  }
};

Inflater::Inflater() : state_(std::make_unique<State>()) {}
Inflater::~Inflater() = default;

namespace {

constexpr std::size_t kChunk = 64u << 10;

// Decodes into `window` (at most kChunk bytes a call) and hands each piece
// to `emit`; the output never passes size + 1 bytes, one byte beyond being
// room enough to see that a stream is too long.
template <typename Emit>
bool InflateStream(Inflater& inflater, const CompressedData& data,
                   uint64_t size, std::span<uint8_t> window, Emit&& emit,
                   std::string* why) {
  Inflater::State& state = inflater.state();
  if (!state.Begin()) return DecodeFailure(why, "out of memory"), false;
  z_stream& z = state.stream;
  ChunkReader input(data);
  const uint64_t cap = size + 1;
  uint64_t produced = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0 && input.more()) {
      const std::span<const uint8_t> piece = input.Next();
      // zlib does not write through next_in; the cast is its documented use.
      z.next_in = const_cast<Bytef*>(piece.data());
      z.avail_in = static_cast<uInt>(piece.size());
    }
    if (produced >= cap) return DecodeFailure(why, "size mismatch"), false;
    const auto chunk = static_cast<std::size_t>(
        std::min<uint64_t>(window.size(), cap - produced));
    const uInt input_before = z.avail_in;
    z.next_out = window.data();
    z.avail_out = static_cast<uInt>(chunk);
    // Z_FINISH spares zlib keeping a window after a stream that ends in
    // this call; its other effect, Z_BUF_ERROR from a call that made
    // progress, is undone so that what follows sees what Z_NO_FLUSH gives.
    status = inflate(&z, Z_FINISH);
    const std::size_t got = chunk - z.avail_out;
    if (status == Z_BUF_ERROR && (got != 0 || z.avail_in != input_before)) {
      status = Z_OK;
    }
    if (got != 0) emit(window.first(got));
    produced += got;
    if (status == Z_STREAM_END) break;
    if (status == Z_BUF_ERROR && z.avail_in == 0 && !input.more()) {
      return DecodeFailure(why, kTruncated), false;
    }
    if (status == Z_DATA_ERROR) {
      return DecodeFailure(why, "corrupt deflated data"), false;
    }
    if (status == Z_MEM_ERROR) {
      return DecodeFailure(why, "out of memory"), false;
    }
    const bool stuck = z.avail_in == input_before && got == 0 &&
                       !(z.avail_in == 0 && input.more());
    if ((status != Z_OK && status != Z_BUF_ERROR) || stuck) {
      return DecodeFailure(why, "corrupt deflated data"), false;
    }
  }
  if (produced != size) return DecodeFailure(why, "size mismatch"), false;
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> Inflate(Inflater& inflater,
                                            const CompressedData& data,
                                            std::size_t size,
                                            std::string* why) {
  if (data.source == nullptr &&
      data.bytes.size() > std::numeric_limits<uInt>::max()) {
    return DecodeFailure(why, "compressed data too large");
  }
  std::vector<uint8_t> out;
  out.reserve(size + 1);
  // Not zeroed: zlib writes what is read of it.
  const std::size_t window_size = std::min(kChunk, size + 1);
  const auto window = std::make_unique_for_overwrite<uint8_t[]>(window_size);
  if (!InflateStream(
          inflater, data, size, std::span(window.get(), window_size),
          [&out](std::span<const uint8_t> piece) {
            out.insert(out.end(), piece.begin(), piece.end());
          },
          why)) {
    return std::nullopt;
  }
  return out;
}

bool InflateTo(Inflater& inflater, const CompressedData& data, uint64_t size,
               const std::function<void(std::span<const uint8_t>)>& out,
               std::string* why) {
  const auto window_size =
      static_cast<std::size_t>(std::min<uint64_t>(kChunk, size + 1));
  const auto window = std::make_unique_for_overwrite<uint8_t[]>(window_size);
  return InflateStream(inflater, data, size,
                       std::span(window.get(), window_size), out, why);
}

std::optional<std::vector<uint8_t>> Inflate(const CompressedData& data,
                                            std::size_t size,
                                            std::string* why) {
  Inflater inflater;
  return Inflate(inflater, data, size, why);
}

bool InflateTo(const CompressedData& data, uint64_t size,
               const std::function<void(std::span<const uint8_t>)>& out,
               std::string* why) {
  Inflater inflater;
  return InflateTo(inflater, data, size, out, why);
}

}  // namespace dayvex::zip
