// The display-file rewrite, one chunk at a time.
#include "swap/display_rewrite.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace dayvex {
namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kCtrlZ = 26;
constexpr uint8_t kCrLf[] = {kCr, kLf};

// The bytes of a screen read a chunk at a time into one buffer. A pass
// over bytes that the buffer still holds from the pass before (a screen of
// one chunk: the measure, then the rewrite) is served from it, not read
// again.
class Chunks {
 public:
  explicit Chunks(ByteSource& in)
      : in_(in),
        size_(static_cast<std::size_t>(
            std::min<uint64_t>(kRewriteChunk, in.Size()))),
        buffer_(std::make_unique_for_overwrite<uint8_t[]>(size_)) {}

  /// Calls `fn` with the bytes from `begin` up to `end`, chunk by chunk,
  /// until it returns false or the bytes run out. `fn` may change the
  /// bytes it is given.
  template <typename Fn>
  void ForEach(uint64_t begin, uint64_t end, Fn&& fn) {
    if (begin >= end) return;
    if (begin >= held_at_ && end <= held_at_ + held_) {
      const std::size_t from = static_cast<std::size_t>(begin - held_at_);
      held_ = 0;  // `fn` may change them
      fn(std::span<uint8_t>(buffer_.get() + from,
                            static_cast<std::size_t>(end - begin)),
         begin);
      return;
    }
    uint64_t offset = begin;
    while (offset < end) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<uint64_t>(size_, end - offset));
      const std::size_t got =
          in_.ReadAt(offset, std::span(buffer_.get(), want));
      held_at_ = offset;
      held_ = got;
      if (got == 0) return;  // the source ended early
      if (!fn(std::span<uint8_t>(buffer_.get(), got), offset)) return;
      offset += got;
    }
  }

 private:
  ByteSource& in_;
  std::size_t size_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint64_t held_at_ = 0;
  std::size_t held_ = 0;
};

// The line-reading rule as a state machine fed one byte at a time (NULs and
// everything from the Ctrl-Z on already left out): `text(byte)` for a byte
// of a line's text, `end()` for a line end.
class LineReader {
 public:
  template <typename Text, typename End>
  void Feed(uint8_t c, Text&& text, End&& end) {
    switch (state_) {
      case State::kAfterCr:
        state_ = State::kNormal;
        if (c == kLf) return;  // the LF of a CR LF line end
        break;
      case State::kAfterBareLf:
        state_ = State::kNormal;
        if (c == kCr) {  // a CR right after a bare LF is text
          text(c);
          return;
        }
        break;
      case State::kNormal:
        break;
    }
    if (c == kCr) {
      open_ = false;
      state_ = State::kAfterCr;
      end();
      return;
    }
    open_ = true;
    if (c == kLf) state_ = State::kAfterBareLf;
    text(c);
  }
  /// True when a line has text but no line end yet.
  bool open() const { return open_; }

 private:
  enum class State { kNormal, kAfterCr, kAfterBareLf };
  State state_ = State::kNormal;
  bool open_ = false;
};

// Counts visible characters, skipping ANSI escape sequences.
class VisibleCounter {
 public:
  void Feed(uint8_t c) {
    switch (state_) {
      case State::kEscape:
        state_ = c == '[' ? State::kSequence : State::kText;
        return;
      case State::kSequence:
        if (c < 0x20 || c > 0x3F) state_ = State::kText;  // final byte
        return;
      case State::kText:
        break;
    }
    if (c == kEsc) {
      state_ = State::kEscape;
    } else if (c > 0x20 && c != 0x7F && c != 0xFF) {
      ++count_;
    }
  }
  uint64_t count() const { return count_; }

 private:
  enum class State { kText, kEscape, kSequence };
  State state_ = State::kText;
  uint64_t count_ = 0;
};

// Eight bytes at a time: `Word` loads them, `ZeroBytes` marks (in each
// byte's top bit) the bytes that are 0, exactly and without carries
// between bytes.
constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
constexpr uint64_t kEach = 0x0101010101010101ULL;
uint64_t Word(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
uint64_t ZeroBytes(uint64_t v) { return ~(((v & kLow7) + kLow7) | v) & ~kLow7; }

// The NUL bytes among `n`.
std::size_t CountNuls(const uint8_t* p, std::size_t n) {
  std::size_t nuls = 0, i = 0;
  for (; i + 8 <= n; i += 8) {
    // One bit a zero byte, summed into the top byte by the multiply.
    nuls +=
        static_cast<std::size_t>(((ZeroBytes(Word(p + i)) >> 7) * kEach) >> 56);
  }
  for (; i < n; ++i) nuls += p[i] == 0;
  return nuls;
}

// The SAUCE record at the end of `in`: its last 128 bytes first, and only
// when they are a record, the comment block and Ctrl-Z it announces.
std::optional<sauce::Sauce> ReadTrailer(ByteSource& in) {
  const uint64_t size = in.Size();
  if (size < sauce::kRecordSize) return std::nullopt;
  std::array<uint8_t, sauce::kRecordSize> record{};
  if (in.ReadAt(size - record.size(), record) != record.size() ||
      std::memcmp(record.data(), "SAUCE00", 7) != 0) {
    return std::nullopt;
  }
  const std::size_t lines = record[sauce::kCommentsOffset];
  const auto n = static_cast<std::size_t>(std::min<uint64_t>(
      size, 1 + sauce::kCommentIdSize + lines * sauce::kCommentLineSize +
                sauce::kRecordSize));
  std::vector<uint8_t> tail(n);
  if (in.ReadAt(size - n, tail) != n) return std::nullopt;
  return sauce::FindSauce(tail, size);
}

// The full shape, the first line's details and the count of text bytes
// included, for the art check.
ScreenShape Scan(ByteSource& in, LineEnds line_ends) {
  ScreenShape shape;
  const uint64_t size = in.Size();
  std::optional<sauce::Sauce> trailer = ReadTrailer(in);
  // The art as it is ends where its SAUCE trailer begins, Ctrl-Z or not;
  // the DOS line rule's text ends only at a Ctrl-Z or the end of the file.
  const uint64_t limit =
      trailer && line_ends == LineEnds::kAsIs ? trailer->start : size;
  shape.text_end = limit;
  LineReader reader;
  VisibleCounter visible;
  VisibleCounter plain_visible;
  bool in_first_line = true;
  bool in_plain_first_line = true;
  Chunks chunks(in);
  chunks.ForEach(0, limit, [&](std::span<const uint8_t> chunk, uint64_t at) {
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      if (!in_first_line) {
        // Past the first line only the first Ctrl-Z, whether a CR or an LF
        // comes before it, and the number of text bytes are wanted.
        const uint8_t* rest = chunk.data() + i;
        const std::size_t left = chunk.size() - i;
        const auto* stop =
            static_cast<const uint8_t*>(std::memchr(rest, kCtrlZ, left));
        const std::size_t n =
            stop ? static_cast<std::size_t>(stop - rest) : left;
        shape.text_bytes += n - CountNuls(rest, n);
        if (!shape.has_cr && std::memchr(rest, kCr, n)) shape.has_cr = true;
        if (!shape.has_lf && std::memchr(rest, kLf, n)) shape.has_lf = true;
        if (stop) {
          shape.text_end = at + i + n;
          return false;
        }
        return true;
      }
      const uint8_t c = chunk[i];
      if (c == kCtrlZ) {
        shape.text_end = at + i;
        return false;
      }
      if (in_plain_first_line) {
        if (c == kCr || c == kLf) {
          in_plain_first_line = false;
          shape.plain_first_line_end = c == kLf ? "\n" : "\r";
          if (c == kCr && i + 1 < chunk.size() && chunk[i + 1] == kLf) {
            shape.plain_first_line_end = "\r\n";
          } else if (c == kCr && i + 1 == chunk.size() && at + i + 1 < limit) {
            std::array<uint8_t, 1> next{};
            if (in.ReadAt(at + i + 1, next) == 1 && next[0] == kLf) {
              shape.plain_first_line_end = "\r\n";
            }
          }
        } else {
          ++shape.plain_first_line_bytes;
          plain_visible.Feed(c);
        }
      }
      if (c == 0) continue;
      ++shape.text_bytes;
      if (c == kCr) shape.has_cr = true;
      if (c == kLf) shape.has_lf = true;
      reader.Feed(
          c,
          [&](uint8_t b) {
            ++shape.first_line_bytes;
            visible.Feed(b);
            if (shape.first_line.size() < kShapeLineKept) {
              shape.first_line.push_back(static_cast<char>(b));
            }
          },
          [&] { in_first_line = false; });
    }
    return true;
  });
  shape.has_line = shape.text_bytes > 0;
  shape.first_line_visible = visible.count();
  shape.plain_first_line_visible = plain_visible.count();
  // The DOS line rule keeps a record only after a Ctrl-Z: without one it
  // is text.
  if (trailer &&
      (line_ends == LineEnds::kAsIs || shape.text_end < trailer->start)) {
    shape.sauce = std::move(trailer);
  }
  return shape;
}

// What the rewrite needs to know of a screen before it writes: where the
// text ends, whether it holds a line, a CR, an LF, where its first line
// ends as the art is kept, and its SAUCE record. A few memchr calls a
// chunk; the other fields of the shape stay empty.
ScreenShape Measure(ByteSource& in, Chunks& chunks, LineEnds line_ends) {
  ScreenShape shape;
  std::optional<sauce::Sauce> trailer = ReadTrailer(in);
  const uint64_t limit =
      trailer && line_ends == LineEnds::kAsIs ? trailer->start : in.Size();
  shape.text_end = limit;
  bool broken = false;  // the first CR or LF seen
  chunks.ForEach(0, limit, [&](std::span<uint8_t> chunk, uint64_t at) {
    const uint8_t* p = chunk.data();
    const auto* stop =
        static_cast<const uint8_t*>(std::memchr(p, kCtrlZ, chunk.size()));
    const std::size_t n =
        stop ? static_cast<std::size_t>(stop - p) : chunk.size();
    if (!shape.has_line) {
      std::size_t i = 0;
      while (i < n && p[i] == 0) ++i;
      shape.has_line = i < n;
    }
    const uint8_t* cr = nullptr;
    const uint8_t* lf = nullptr;
    if (!shape.has_cr) {
      cr = static_cast<const uint8_t*>(std::memchr(p, kCr, n));
      shape.has_cr = cr != nullptr;
    }
    if (!shape.has_lf) {
      lf = static_cast<const uint8_t*>(std::memchr(p, kLf, n));
      shape.has_lf = lf != nullptr;
    }
    if (!broken && (cr || lf)) {
      // Both were searched in this chunk, so the nearer one is the first.
      broken = true;
      const uint8_t* first = !lf || (cr && cr < lf) ? cr : lf;
      const auto i = static_cast<std::size_t>(first - p);
      shape.plain_first_line_bytes = at + i;
      shape.plain_first_line_end = *first == kLf ? "\n" : "\r";
      if (*first == kCr) {
        if (i + 1 < chunk.size()) {
          if (p[i + 1] == kLf) shape.plain_first_line_end = "\r\n";
        } else if (at + i + 1 < limit) {
          std::array<uint8_t, 1> next{};
          if (in.ReadAt(at + i + 1, next) == 1 && next[0] == kLf) {
            shape.plain_first_line_end = "\r\n";
          }
        }
      }
    }
    if (stop) {
      shape.text_end = at + n;
      return false;
    }
    return true;
  });
  if (!broken) shape.plain_first_line_bytes = shape.text_end;
  if (trailer &&
      (line_ends == LineEnds::kAsIs || shape.text_end < trailer->start)) {
    shape.sauce = std::move(trailer);
  }
  return shape;
}

// Where the rewrite's output goes: into one buffer of at most
// kRewriteChunk bytes that goes to the sink whenever it is full and at the
// end, so that the sink sees the writes it always saw whatever the pieces.
class OutBuffer {
 public:
  // `most`: no more bytes than that are put (a bound, to size the buffer).
  OutBuffer(ByteSink& out, uint64_t most)
      : out_(out),
        size_(static_cast<std::size_t>(
            std::max<uint64_t>(1, std::min<uint64_t>(kRewriteChunk, most)))),
        buffer_(std::make_unique_for_overwrite<uint8_t[]>(size_)) {}
  void Put(uint8_t c) {
    if (used_ == size_) Flush();
    buffer_[used_++] = c;
    ++written_;
  }
  void Put(const uint8_t* p, std::size_t n) {
    written_ += n;
    while (n > size_ - used_) {
      const std::size_t room = size_ - used_;
      std::memcpy(buffer_.get() + used_, p, room);
      used_ = size_;
      p += room;
      n -= room;
      Flush();
    }
    if (n != 0) std::memcpy(buffer_.get() + used_, p, n);
    used_ += n;
  }
  void Put(std::span<const uint8_t> bytes) { Put(bytes.data(), bytes.size()); }
  void Put(std::string_view text) {
    Put(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  void Flush() {
    if (used_ == 0) return;
    out_.Write(std::span<const uint8_t>(buffer_.get(), used_));
    used_ = 0;
  }
  uint64_t written() const { return written_; }

 private:
  ByteSink& out_;
  std::size_t size_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t used_ = 0;
  uint64_t written_ = 0;
};

// The bytes a kept trailer adds (sauce::KeptTrailer).
uint64_t KeptTrailerSize(const ScreenShape& shape,
                         const RewriteOptions& options) {
  if (options.sauce != SauceMode::kKeep || !shape.sauce) return 0;
  return 1 + shape.sauce->comments.size() + sauce::kRecordSize;
}

// Drops the NULs of `n` bytes at `p`, moving the others up; returns how
// many are left.
std::size_t DropNuls(uint8_t* p, std::size_t n) {
  auto* w = static_cast<uint8_t*>(std::memchr(p, 0, n));
  if (w == nullptr) return n;
  for (const uint8_t* r = w + 1; r < p + n; ++r) {
    *w = *r;
    w += *r != 0;
  }
  return static_cast<std::size_t>(w - p);
}

// The DOS line rule over text without NULs, fed a chunk at a time: a CR
// ends a line unless a bare LF stands right before it, an LF right after a
// line's CR belongs to that line end, and a CR without one gets it. The
// text goes out in spans of the chunk wherever it is written as it is.
class DosLines {
 public:
  // `skip_first`: line 1's text and end are dropped. Stops after
  // `max_lines` written lines (counting `lines` already written) when that
  // is not 0.
  DosLines(OutBuffer& out, bool skip_first, std::size_t lines,
           std::size_t max_lines)
      : out_(out),
        skipping_(skip_first),
        lines_(lines),
        max_lines_(max_lines) {}

  /// Takes the next `n` bytes; false once `max_lines` lines are written.
  bool Feed(const uint8_t* p, std::size_t n) {
    if (n == 0) return true;
    std::size_t i = 0;     // the next byte to read
    std::size_t from = 0;  // the first byte neither written nor dropped
    if (last_ == Last::kLineEnd) {
      last_ = Last::kText;
      if (p[0] == kLf) {  // the LF of a CR LF across a chunk border
        i = 1;
        if (dropped_end_) from = 1;
      } else if (!dropped_end_) {
        out_.Put(kLf);
      }
    }
    while (i < n) {
      const auto* cr =
          static_cast<const uint8_t*>(std::memchr(p + i, kCr, n - i));
      const std::size_t at = cr ? static_cast<std::size_t>(cr - p) : n;
      if (at > i) {  // text; an LF in it is bare
        open_ = true;
        last_ = p[at - 1] == kLf ? Last::kBareLf : Last::kText;
        if (skipping_) from = at;
      }
      if (cr == nullptr) break;
      i = at + 1;
      if (last_ == Last::kBareLf) {  // a CR right after a bare LF is text
        last_ = Last::kText;
        if (skipping_) from = i;
        continue;
      }
      open_ = false;
      const bool dropped = skipping_;
      if (skipping_) {
        skipping_ = false;
        from = i;
      } else if (max_lines_ != 0 && ++lines_ >= max_lines_) {
        out_.Put(p + from, i - from);
        out_.Put(kLf);
        return false;
      }
      if (i == n) {  // its LF, if any, comes with the next chunk
        last_ = Last::kLineEnd;
        dropped_end_ = dropped;
        break;
      }
      if (p[i] == kLf) {
        ++i;
        if (dropped) from = i;
      } else if (!dropped) {
        out_.Put(p + from, i - from);
        out_.Put(kLf);
        from = i;
      }
    }
    out_.Put(p + from, n - from);
    return true;
  }

  /// The end of the text: a last line without a line end gets one.
  void Finish() {
    if (last_ == Last::kLineEnd && !dropped_end_) out_.Put(kLf);
    if (!open_) return;
    if (skipping_) return;  // line 1 was all there was: dropped whole
    out_.Put(kCrLf);
  }

 private:
  // The byte before the next one: text (or nothing yet, or the LF of a
  // line end), a line's CR whose LF may follow, or a bare LF.
  enum class Last { kText, kLineEnd, kBareLf };
  OutBuffer& out_;
  Last last_ = Last::kText;
  bool open_ = false;         // a line has text but no line end yet
  bool skipping_;             // line 1 is dropped and has not ended
  bool dropped_end_ = false;  // the kLineEnd pending was line 1's
  std::size_t lines_;
  std::size_t max_lines_;
};

// The rewrite proper, stopping after `max_lines` written lines (the clear
// line counted) when that is not 0.
RewriteResult Rewrite(Chunks& chunks, ByteSink& sink, const ScreenShape& shape,
                      const RewriteOptions& options, std::size_t max_lines) {
  RewriteResult result;
  result.first_line_replaced = ReplacesFirstLine(shape, options);
  // Every byte of text gives at most two (a CR gains its LF).
  OutBuffer out(sink, options.clear_line.size() + 4 + 2 * shape.text_end +
                          KeptTrailerSize(shape, options));
  std::size_t lines = 0;
  if (!options.clear_line.empty()) {
    out.Put(options.clear_line);
    // kPrefix: the code opens line 1, which ends where the art's first
    // line does.
    if (options.first_line != FirstLineMode::kPrefix) {
      out.Put(kCrLf);
      ++lines;
    }
  }
  if (max_lines == 0 || lines < max_lines) {
    DosLines reader(out, result.first_line_replaced, lines, max_lines);
    bool more = true;
    chunks.ForEach(0, shape.text_end, [&](std::span<uint8_t> chunk, uint64_t) {
      return more = reader.Feed(chunk.data(),
                                DropNuls(chunk.data(), chunk.size()));
    });
    if (more) reader.Finish();
  }
  result.content_bytes = out.written();

  if (options.sauce == SauceMode::kKeep && shape.sauce && max_lines == 0) {
    out.Put(sauce::KeptTrailer(*shape.sauce, result.content_bytes));
    result.sauce_kept = true;
  }
  out.Flush();
  return result;
}

// The art as it is: its bytes up to the end of its text, the clear line
// where the mode puts it, and the kept SAUCE trailer.
RewriteResult RewriteAsIs(Chunks& chunks, ByteSink& sink,
                          const ScreenShape& shape,
                          const RewriteOptions& options) {
  RewriteResult result;
  OutBuffer out(sink, options.clear_line.size() + 2 + shape.text_end +
                          KeptTrailerSize(shape, options));
  uint64_t from = 0;
  if (!options.clear_line.empty()) {
    out.Put(options.clear_line);
    if (ReplacesFirstLine(shape, options)) {
      // The first line's text goes; its own line end stays.
      result.first_line_replaced = true;
      from = shape.plain_first_line_bytes;
    } else if (options.first_line != FirstLineMode::kPrefix) {
      out.Put(shape.plain_first_line_end.empty()
                  ? std::string_view("\r\n")
                  : std::string_view(shape.plain_first_line_end));
    }
  }
  chunks.ForEach(from, shape.text_end, [&](std::span<uint8_t> chunk, uint64_t) {
    out.Put(chunk);
    return true;
  });
  result.content_bytes = out.written();
  if (options.sauce == SauceMode::kKeep && shape.sauce) {
    out.Put(sauce::KeptTrailer(*shape.sauce, result.content_bytes));
    result.sauce_kept = true;
  }
  out.Flush();
  return result;
}

// A plain copy of the whole screen.
RewriteResult CopyWhole(Chunks& chunks, uint64_t size, ByteSink& sink,
                        const ScreenShape& shape) {
  RewriteResult result;
  OutBuffer out(sink, size);
  chunks.ForEach(0, size, [&](std::span<uint8_t> chunk, uint64_t) {
    out.Put(chunk);
    return true;
  });
  result.content_bytes = shape.sauce ? shape.sauce->content_end() : size;
  result.sauce_kept = shape.sauce.has_value();
  out.Flush();
  return result;
}

// A sink that keeps the first bytes written and drops the rest.
class PrefixSink final : public ByteSink {
 public:
  explicit PrefixSink(std::size_t limit) : limit_(limit) {}
  void Write(std::span<const uint8_t> data) override {
    const std::size_t room = limit_ - std::min(limit_, bytes.size());
    bytes.append(reinterpret_cast<const char*>(data.data()),
                 std::min(room, data.size()));
  }
  std::string bytes;

 private:
  std::size_t limit_;
};

}  // namespace

ScreenShape ScanScreen(ByteSource& in, LineEnds line_ends) {
  return Scan(in, line_ends);
}

std::optional<sauce::Sauce> FindSauce(ByteSource& in) {
  return ReadTrailer(in);
}

bool ReplacesFirstLine(const ScreenShape& shape,
                       const RewriteOptions& options) {
  if (options.first_line != FirstLineMode::kReplace) return false;
  if (options.line_ends == LineEnds::kAsIs) {
    return !options.clear_line.empty() && (shape.has_cr || shape.has_lf);
  }
  return shape.has_cr;
}

bool RewriteKeepsScreen(const ScreenShape& shape, uint64_t screen_size,
                        const RewriteOptions& options) {
  if (options.line_ends != LineEnds::kAsIs || !options.clear_line.empty()) {
    return false;
  }
  if (!shape.sauce) return shape.text_end == screen_size;
  // A kept record already in its place is copied with the art, its FileSize
  // as the art's editor wrote it.
  return options.sauce == SauceMode::kKeep &&
         sauce::StandsInPlace(*shape.sauce, shape.text_end);
}

bool ScreenHoldsLine(ByteSource& in, const RewriteOptions& options) {
  // A line is one byte of text: the first byte that is no NUL is no
  // Ctrl-Z and comes before the end of the text (with kAsIs, where a SAUCE
  // trailer begins).
  uint64_t limit = in.Size();
  if (options.line_ends == LineEnds::kAsIs) {
    if (const std::optional<sauce::Sauce> trailer = ReadTrailer(in)) {
      limit = trailer->start;
    }
  }
  // The first bytes almost always tell; only a run of NULs reads on.
  std::array<uint8_t, 256> first;
  std::unique_ptr<uint8_t[]> more;
  std::span<uint8_t> buffer(first);
  for (uint64_t at = 0; at < limit;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), limit - at));
    const std::size_t got = in.ReadAt(at, buffer.first(want));
    if (got == 0) return false;  // the source ended early
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] != 0) return buffer[i] != kCtrlZ;
    }
    at += got;
    if (!more) {
      more = std::make_unique_for_overwrite<uint8_t[]>(kRewriteChunk);
      buffer = std::span(more.get(), kRewriteChunk);
    }
  }
  return false;
}

std::optional<RewriteResult> RewriteDisplayFile(ByteSource& in, ByteSink& out,
                                                const RewriteOptions& options) {
  Chunks chunks(in);
  const ScreenShape shape = Measure(in, chunks, options.line_ends);
  if (!shape.has_line) return std::nullopt;
  if (options.line_ends == LineEnds::kAsIs) {
    const uint64_t size = in.Size();
    if (RewriteKeepsScreen(shape, size, options)) {
      return CopyWhole(chunks, size, out, shape);
    }
    return RewriteAsIs(chunks, out, shape, options);
  }
  return Rewrite(chunks, out, shape, options, 0);
}

std::optional<std::string> FirstDisplayLine(ByteSource& in,
                                            const RewriteOptions& options) {
  Chunks chunks(in);
  const ScreenShape shape = Measure(in, chunks, options.line_ends);
  if (!shape.has_line) return std::nullopt;
  PrefixSink sink(kShapeLineKept + 2);
  if (options.line_ends == LineEnds::kAsIs) {
    RewriteAsIs(chunks, sink, shape, options);
    std::string line = std::move(sink.bytes);
    line.resize(std::min(line.find_first_of("\r\n"), line.size()));
    if (line.size() > kShapeLineKept) line.resize(kShapeLineKept);
    return line;
  }
  Rewrite(chunks, sink, shape, options, 1);
  std::string line = std::move(sink.bytes);
  // Every written line ends in CR LF; a line cut at the limit has none.
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0 &&
      line.size() <= kShapeLineKept + 2) {
    line.resize(line.size() - 2);
  }
  if (line.size() > kShapeLineKept) line.resize(kShapeLineKept);
  return line;
}

}  // namespace dayvex
