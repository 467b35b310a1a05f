// The display-file rewrite, one chunk at a time.
#include "swap/display_rewrite.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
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

// Calls `fn` with the bytes of `in` from `begin` up to `end`, chunk by
// chunk, until it returns false or the bytes run out.
template <typename Fn>
void ForEachChunk(ByteSource& in, uint64_t begin, uint64_t end, Fn&& fn) {
  if (begin >= end) return;
  // No larger than the bytes wanted, and not zeroed: most screens are a
  // few KiB.
  const auto size =
      static_cast<std::size_t>(std::min<uint64_t>(kRewriteChunk, end - begin));
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
  uint64_t offset = begin;
  while (offset < end) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(size, end - offset));
    const std::size_t got = in.ReadAt(offset, std::span(buffer.get(), want));
    if (got == 0) return;  // the source ended early
    if (!fn(std::span<const uint8_t>(buffer.get(), got), offset)) return;
    offset += got;
  }
}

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
  /// True when the next byte is read on its own, with nothing pending
  /// from the one before: then any run of bytes other than CR, LF and NUL
  /// is plain text of the line.
  bool plain() const { return state_ == State::kNormal; }
  /// Takes such a run (a fast path for the byte-by-byte Feed).
  void TakeText() { open_ = true; }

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

// The length of the run at `p` (of at most `n` bytes) that holds no CR, LF
// or NUL: bytes the line reader takes as plain text.
std::size_t PlainRun(const uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t v = Word(p + i);
    if (ZeroBytes(v) | ZeroBytes(v ^ (kCr * kEach)) |
        ZeroBytes(v ^ (kLf * kEach))) {
      break;
    }
  }
  while (i < n && p[i] != kCr && p[i] != kLf && p[i] != 0) ++i;
  return i;
}

// The length of the run of NULs at `p` (of at most `n` bytes).
std::size_t NulRun(const uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i + 8 <= n && Word(p + i) == 0) i += 8;
  while (i < n && p[i] == 0) ++i;
  return i;
}

// Where the text ends: the offset of the first Ctrl-Z, or the size.
struct TextScan {
  uint64_t end = 0;  // the offset of the first Ctrl-Z, or the text's limit
  ScreenShape shape;
};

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

TextScan Scan(ByteSource& in, LineEnds line_ends) {
  TextScan scan;
  ScreenShape& shape = scan.shape;
  const uint64_t size = in.Size();
  std::optional<sauce::Sauce> trailer = ReadTrailer(in);
  // The art as it is ends where its SAUCE trailer begins, Ctrl-Z or not;
  // the DOS line rule's text ends only at a Ctrl-Z or the end of the file.
  const uint64_t limit =
      trailer && line_ends == LineEnds::kAsIs ? trailer->start : size;
  scan.end = limit;
  LineReader reader;
  VisibleCounter visible;
  VisibleCounter plain_visible;
  bool in_first_line = true;
  bool in_plain_first_line = true;
  ForEachChunk(in, 0, limit, [&](std::span<const uint8_t> chunk, uint64_t at) {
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
          scan.end = at + i + n;
          return false;
        }
        return true;
      }
      const uint8_t c = chunk[i];
      if (c == kCtrlZ) {
        scan.end = at + i;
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
  shape.text_end = scan.end;
  // The DOS line rule keeps a record only after a Ctrl-Z: without one it
  // is text.
  if (trailer && (line_ends == LineEnds::kAsIs || scan.end < trailer->start)) {
    shape.sauce = std::move(trailer);
  }
  return scan;
}

// A sink in front of another that collects small writes into chunks.
class BufferedSink {
 public:
  explicit BufferedSink(ByteSink& out) : out_(out) {
    buffer_.reserve(kRewriteChunk);
  }
  void Put(uint8_t c) {
    buffer_.push_back(c);
    ++written_;
    if (buffer_.size() >= kRewriteChunk) Flush();
  }
  void Put(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      const std::size_t room =
          kRewriteChunk - std::min(kRewriteChunk, buffer_.size());
      const std::size_t n = std::min(room, bytes.size());
      buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + n);
      written_ += n;
      bytes = bytes.subspan(n);
      if (buffer_.size() >= kRewriteChunk) Flush();
    }
  }
  void Flush() {
    if (buffer_.empty()) return;
    out_.Write(buffer_);
    buffer_.clear();
  }
  uint64_t written() const { return written_; }

 private:
  ByteSink& out_;
  std::vector<uint8_t> buffer_;
  uint64_t written_ = 0;
};

// The rewrite proper, stopping after `max_lines` written lines (the clear
// line counted) when that is not 0.
RewriteResult Rewrite(ByteSource& in, ByteSink& sink, const TextScan& scan,
                      const RewriteOptions& options, std::size_t max_lines) {
  RewriteResult result;
  result.first_line_replaced = ReplacesFirstLine(scan.shape, options);
  BufferedSink out(sink);
  std::size_t lines = 0;
  const auto clear =
      std::span(reinterpret_cast<const uint8_t*>(options.clear_line.data()),
                options.clear_line.size());
  if (!clear.empty()) {
    out.Put(clear);
    // kPrefix: the code opens line 1, which ends where the art's first
    // line does.
    if (options.first_line != FirstLineMode::kPrefix) {
      out.Put(kCrLf);
      ++lines;
    }
  }
  bool skipping = result.first_line_replaced;  // line 1's text and end
  const auto done = [&] { return max_lines != 0 && lines >= max_lines; };
  LineReader reader;
  const auto text = [&](uint8_t b) {
    if (!skipping) out.Put(b);
  };
  const auto end = [&] {
    if (skipping) {
      skipping = false;
      return;
    }
    out.Put(kCrLf);
    ++lines;
  };
  if (!done()) {
    ForEachChunk(in, 0, scan.end,
                 [&](std::span<const uint8_t> chunk, uint64_t) {
                   for (std::size_t i = 0; i < chunk.size();) {
                     if (reader.plain()) {
                       const std::size_t n =
                           PlainRun(chunk.data() + i, chunk.size() - i);
                       if (n > 0) {
                         // Text changes no line count: done() stays.
                         if (!skipping) out.Put(chunk.subspan(i, n));
                         reader.TakeText();
                         i += n;
                         continue;
                       }
                     }
                     const uint8_t c = chunk[i];
                     if (c == 0) {
                       i += NulRun(chunk.data() + i, chunk.size() - i);
                       continue;
                     }
                     ++i;
                     reader.Feed(c, text, end);
                     if (done()) return false;
                   }
                   return true;
                 });
    if (!done() && reader.open()) end();
  }
  result.content_bytes = out.written();

  if (options.sauce == SauceMode::kKeep && scan.shape.sauce && max_lines == 0) {
    out.Put(sauce::KeptTrailer(*scan.shape.sauce, result.content_bytes));
    result.sauce_kept = true;
  }
  out.Flush();
  return result;
}

// The art as it is: its bytes up to the end of its text, the clear line
// where the mode puts it, and the kept SAUCE trailer.
RewriteResult RewriteAsIs(ByteSource& in, ByteSink& sink, const TextScan& scan,
                          const RewriteOptions& options) {
  const ScreenShape& shape = scan.shape;
  RewriteResult result;
  BufferedSink out(sink);
  uint64_t from = 0;
  if (!options.clear_line.empty()) {
    out.Put(
        std::span(reinterpret_cast<const uint8_t*>(options.clear_line.data()),
                  options.clear_line.size()));
    const std::string_view end = shape.plain_first_line_end.empty()
                                     ? std::string_view("\r\n")
                                     : shape.plain_first_line_end;
    if (ReplacesFirstLine(shape, options)) {
      // The first line's text goes; its own line end stays.
      result.first_line_replaced = true;
      from = shape.plain_first_line_bytes;
    } else if (options.first_line != FirstLineMode::kPrefix) {
      out.Put(
          std::span(reinterpret_cast<const uint8_t*>(end.data()), end.size()));
    }
  }
  ForEachChunk(in, from, scan.end,
               [&](std::span<const uint8_t> chunk, uint64_t) {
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
RewriteResult CopyWhole(ByteSource& in, ByteSink& sink,
                        const ScreenShape& shape) {
  RewriteResult result;
  BufferedSink out(sink);
  ForEachChunk(in, 0, in.Size(), [&](std::span<const uint8_t> chunk, uint64_t) {
    out.Put(chunk);
    return true;
  });
  result.content_bytes = shape.sauce ? shape.sauce->content_end() : in.Size();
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
  return Scan(in, line_ends).shape;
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
  return Scan(in, options.line_ends).shape.has_line;
}

std::optional<RewriteResult> RewriteDisplayFile(ByteSource& in, ByteSink& out,
                                                const RewriteOptions& options) {
  const TextScan scan = Scan(in, options.line_ends);
  if (!scan.shape.has_line) return std::nullopt;
  if (options.line_ends == LineEnds::kAsIs) {
    if (RewriteKeepsScreen(scan.shape, in.Size(), options)) {
      return CopyWhole(in, out, scan.shape);
    }
    return RewriteAsIs(in, out, scan, options);
  }
  return Rewrite(in, out, scan, options, 0);
}

std::optional<std::string> FirstDisplayLine(ByteSource& in,
                                            const RewriteOptions& options) {
  const TextScan scan = Scan(in, options.line_ends);
  if (!scan.shape.has_line) return std::nullopt;
  PrefixSink sink(kShapeLineKept + 2);
  if (options.line_ends == LineEnds::kAsIs) {
    RewriteAsIs(in, sink, scan, options);
    std::string line = std::move(sink.bytes);
    line.resize(std::min(line.find_first_of("\r\n"), line.size()));
    if (line.size() > kShapeLineKept) line.resize(kShapeLineKept);
    return line;
  }
  Rewrite(in, sink, scan, options, 1);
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
