// Drawing art with libansilove.
#include "formats/art_render.h"

#include <ansilove.h>
#include <png.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

// libansilove splits the fields of a sequence with strtok, whose position
// glibc keeps in one static of the whole process: two screens drawn at the
// same time on two threads would read each other's fields (and memory
// already freed). This definition in the program is the one the library's
// calls bind to (the program exports it, as the library needs it); it keeps
// the position per thread, and is the same function for a single thread.
extern "C" char* strtok(char* __restrict text,
                        const char* __restrict delimiters) noexcept {
  thread_local char* saved = nullptr;
  return strtok_r(text, delimiters, &saved);
}

#include "formats/sauce.h"

namespace dayvex {
namespace {

constexpr uint8_t kCtrlZ = 26;

// libansilove owns its input buffer: it expects memory it can munmap in
// ansilove_clean. The bytes are copied into an anonymous mapping of our own,
// which the library then releases.
class Renderer {
 public:
  Renderer() { ansilove_init(&ctx_, &options_); }
  ~Renderer() { ansilove_clean(&ctx_); }
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  bool Load(std::span<const uint8_t> bytes) {
    // Zero bytes after the screen: a sequence cut off by the end of the
    // screen is never read past the mapping, whatever the library version.
    const std::size_t size = bytes.size() + kPadding;
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return false;
    std::memcpy(map, bytes.data(), bytes.size());
    ctx_.buffer = static_cast<uint8_t*>(map);
    ctx_.maplen = size;
    ctx_.length = bytes.size();
    return true;
  }

  std::vector<uint8_t> Draw(bool ice_colors, std::string* why) {
    options_.font = ANSILOVE_FONT_CP437;
    options_.bits = 8;
    options_.columns = 80;
    options_.icecolors = ice_colors;
    options_.mode = 0;
    options_.scale_factor = 0;
    if (ansilove_ansi(&ctx_, &options_) != 0 || ctx_.png.buffer == nullptr ||
        ctx_.png.length <= 0) {
      const char* message = ansilove_error(&ctx_);
      *why = std::string("the renderer failed: ") +
             (message != nullptr ? message : "no picture");
      return {};
    }
    return {ctx_.png.buffer,
            ctx_.png.buffer + static_cast<std::size_t>(ctx_.png.length)};
  }

 private:
  static constexpr std::size_t kPadding = 32;
  ansilove_ctx ctx_{};
  ansilove_options options_{};
};

// A number of a sequence as libansilove reads it (OpenBSD strtonum over
// strtoll, 0 to UINT32_MAX): blanks and a sign may lead, nothing may
// follow; anything else, a negative number or an overflow reads as 0.
uint32_t SequenceNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return 0;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > UINT32_MAX) return 0;
  }
  return negative && value != 0 ? 0 : static_cast<uint32_t>(value);
}

// The fields of a sequence between its semicolons, empty ones skipped (as
// strtok gives them).
std::vector<std::string_view> SequenceFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// libansilove's cursor as the library keeps it, in its 32-bit arithmetic.
struct LibraryCursor {
  static constexpr int32_t kColumns = 80;
  int32_t row = 0;
  int32_t column = 0;
  int32_t saved_row = 0;
  int32_t saved_column = 0;

  static int32_t Add(int32_t a, uint32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + b);
  }

  void NewLine() {
    row = Add(row, 1);
    column = 0;
  }

  // ESC[row;colH (or f): a missing or empty field is 1; a leading
  // semicolon gives the column alone.
  void MoveTo(std::string_view params) {
    uint32_t line = 1;
    uint32_t col = 1;
    std::vector<std::string_view> fields = SequenceFields(params);
    if (!params.empty() && params[0] == ';') {
      if (!fields.empty()) col = SequenceNumber(fields[0]);
    } else {
      if (!fields.empty()) line = SequenceNumber(fields[0]);
      if (fields.size() > 1) col = SequenceNumber(fields[1]);
    }
    row = static_cast<int32_t>(line - 1);
    column = static_cast<int32_t>(col - 1);
  }

  // One sequence that ends in `final_byte`; those that do not move the
  // cursor change nothing.
  void Apply(char final_byte, std::string_view params) {
    const uint32_t n = SequenceNumber(params);
    const uint32_t steps = n ? n : 1;  // a move of 0 moves by one
    switch (final_byte) {
      case 'H':
      case 'f':
        MoveTo(params);
        break;
      case 'A':
        row = std::max(Add(row, 0u - steps), 0);
        break;
      case 'B':
        row = Add(row, steps);
        break;
      case 'C':
        column = std::min(Add(column, steps), kColumns);
        break;
      case 'D':
        column = std::max(Add(column, 0u - steps), 0);
        break;
      case 's':
        saved_row = row;
        saved_column = column;
        break;
      case 'u':
        row = saved_row;
        column = saved_column;
        break;
      case 'J':
        if (n == 2) row = column = 0;
        break;
      default:
        break;
    }
  }
};

// Where the final byte of the sequence whose parameters start at `start`
// stands, counted from `start`: libansilove looks for it in the first 14
// bytes only. Nothing when none of them is one.
std::optional<std::size_t> SequenceFinal(std::span<const uint8_t> bytes,
                                         std::size_t start) {
  constexpr std::string_view kFinals = "HfABCDsuJmphlKt";
  constexpr std::size_t kSequenceMax = 14;
  const std::size_t limit = std::min(bytes.size() - start, kSequenceMax);
  for (std::size_t k = 0; k < limit; ++k) {
    if (kFinals.find(static_cast<char>(bytes[start + k])) !=
        std::string_view::npos) {
      return k;
    }
  }
  return std::nullopt;
}

// libansilove's cursor, followed through the screen to find the first
// character that it would draw on row kMaxArtRows or below: the picture is
// as tall as the lowest row drawn, so a screen cut just before that
// character stays within the cap. Line feeds, full rows, tabs, cursor
// positions (ESC[row;colH), moves (A B C D), save and restore (s u) and a
// cleared screen (2J) are counted the way the library counts them, in its
// 32-bit arithmetic, so that no sequence can move a drawn character past
// the cap unseen.
std::size_t RowLimitedSize(std::span<const uint8_t> bytes) {
  LibraryCursor cursor;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (cursor.column == LibraryCursor::kColumns) cursor.NewLine();
    const uint8_t c = bytes[i];
    if (c == '\n') {
      cursor.NewLine();
    } else if (c == '\r') {
    } else if (c == '\t') {
      cursor.column = LibraryCursor::Add(cursor.column, 8);
    } else if (c == kCtrlZ) {
      return i;
    } else if (c == 27) {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') continue;
      const std::size_t start = i + 2;
      if (start >= bytes.size()) return bytes.size();
      const std::optional<std::size_t> k = SequenceFinal(bytes, start);
      if (!k) {
        i = start;  // the library skips one byte and draws the rest as text
        continue;
      }
      // What strndup keeps of the parameters: up to a NUL.
      std::string_view params(reinterpret_cast<const char*>(&bytes[start]), *k);
      params = params.substr(0, params.find('\0'));
      cursor.Apply(static_cast<char>(bytes[start + *k]), params);
      i = start + *k;
    } else {
      // A drawn character.
      if (cursor.row >= kMaxArtRows) return i;
      cursor.column = LibraryCursor::Add(cursor.column, 1);
    }
  }
  return bytes.size();
}

}  // namespace

std::optional<SauceInfo> ReadSauce(std::span<const uint8_t> bytes) {
  const std::optional<sauce::Sauce> record = sauce::FindSauce(bytes);
  if (!record) return std::nullopt;
  SauceInfo info;
  // TFlags, bit 0: non-blink mode, that is iCE colours.
  info.ice_colors = record->ice_colors();
  info.content_size = static_cast<std::size_t>(record->content_end());
  return info;
}

std::vector<uint8_t> RenderArtPng(std::span<const uint8_t> bytes,
                                  std::string* why) {
  bool ice_colors = false;
  if (std::optional<SauceInfo> sauce = ReadSauce(bytes)) {
    ice_colors = sauce->ice_colors;
    bytes = bytes.first(sauce->content_size);
  }
  // What a terminal shows ends at the first Ctrl-Z.
  bytes = bytes.first(static_cast<std::size_t>(
      std::find(bytes.begin(), bytes.end(), kCtrlZ) - bytes.begin()));
  if (bytes.empty()) {
    *why = "the screen is empty";
    return {};
  }
  if (bytes.size() > kMaxArtBytes) {
    *why = "the screen is larger than 1 MiB";
    return {};
  }
  bytes = bytes.first(RowLimitedSize(bytes));
  Renderer renderer;
  if (!renderer.Load(bytes)) {
    *why = "out of memory";
    return {};
  }
  return renderer.Draw(ice_colors, why);
}

namespace {

// The top of a picture as 8-bit RGB rows.
struct TopRows {
  unsigned width = 0;   // the picture's
  unsigned height = 0;  // the picture's
  unsigned rows = 0;    // read from its top
  std::vector<uint8_t> pixels;
};

struct PngInput {
  std::span<const uint8_t> bytes;
  std::size_t at = 0;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  if (length > in->bytes.size() - in->at) png_error(png, "truncated");
  std::memcpy(out, in->bytes.data() + in->at, length);
  in->at += length;
}

[[noreturn]] void PngFailed(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Reads from the top of the picture the rows that a thumbnail `width`
// pixels wide and at most `max_height` tall stands for, and nothing below
// them: a tall screen's thumbnail needs only its first rows. False for a
// picture that is not a non-interlaced PNG of the renderer's size (from
// `width` to 640 pixels wide, at most kMaxArtRows rows of 16 pixels). No
// object with a destructor lives in this frame, since libpng's errors
// return here by longjmp.
bool ReadTopRows(PngInput* input, unsigned width, unsigned max_height,
                 TopRows* top) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                           PngFailed, PngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, input, ReadPngBytes);
  png_read_info(png, info);
  const png_uint_32 picture_width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int color = png_get_color_type(png, info);
  if (picture_width < width || picture_width > 640 || height == 0 ||
      height > 16u * static_cast<unsigned>(kMaxArtRows) ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((color & PNG_COLOR_MASK_COLOR) == 0) {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_read_update_info(png, info);
  const std::size_t stride = std::size_t{picture_width} * 3;
  if (png_get_rowbytes(png, info) != stride) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  top->width = picture_width;
  top->height = height;
  top->rows = std::min(height, max_height * (picture_width / width));
  top->pixels.resize(stride * top->rows);
  for (unsigned y = 0; y < top->rows; ++y) {
    png_read_row(png, &top->pixels[stride * y], nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::vector<uint8_t> ThumbnailPng(std::span<const uint8_t> png, unsigned width,
                                  unsigned max_height, std::string* why) {
  if (width == 0 || max_height == 0) {
    *why = "the picture cannot be read back";
    return {};
  }
  PngInput input{png};
  TopRows in;
  if (!ReadTopRows(&input, width, max_height, &in)) {
    *why = "the picture cannot be read back";
    return {};
  }
  const std::size_t in_stride = std::size_t{in.width} * 3;
  const std::vector<uint8_t>& pixels = in.pixels;
  // Each pixel of the thumbnail is the mean of a square of `factor` by
  // `factor` pixels; the rows below `max_height` are left out.
  const unsigned factor = in.width / width;
  const unsigned height =
      std::min(max_height, std::max(1u, in.height / factor));
  std::vector<uint8_t> out_pixels(std::size_t{width} * height * 3);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      for (unsigned channel = 0; channel < 3; ++channel) {
        unsigned sum = 0;
        unsigned count = 0;
        for (unsigned dy = 0; dy < factor && y * factor + dy < in.rows; ++dy) {
          const uint8_t* row = &pixels[(y * factor + dy) * in_stride];
          for (unsigned dx = 0; dx < factor; ++dx) {
            sum += row[(x * factor + dx) * 3 + channel];
            ++count;
          }
        }
        out_pixels[(std::size_t{y} * width + x) * 3 + channel] =
            static_cast<uint8_t>((sum + count / 2) / count);
      }
    }
  }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = width;
  out.height = height;
  out.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(out, size, 0, out_pixels.data(), 0,
                                       nullptr)) {
    *why = "the thumbnail cannot be made";
    return {};
  }
  std::vector<uint8_t> thumbnail(size);
  if (!png_image_write_to_memory(&out, thumbnail.data(), &size, 0,
                                 out_pixels.data(), 0, nullptr)) {
    *why = "the thumbnail cannot be made";
    return {};
  }
  thumbnail.resize(size);
  return thumbnail;
}

}  // namespace dayvex
