// The listing's quicksort with a random pivot.
#include "listing/sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace dayvex {
namespace {

// Sorts a range of listing rows by working on one 64-bit word per position:
// the rank of the row's key in the high half (equal texts get equal ranks,
// a smaller text a smaller rank, so every comparison has the outcome of the
// text comparison) and the row's place in the range in the low half. A swap
// exchanges two words; the rows themselves move once, at the end, to the
// places the words name. The partitions, swaps and draws are those of the
// row-by-row quicksort. Positions inside the class count from the range's
// first row; the trace is told row indices.
template <bool kTraced>
class RowSorter {
 public:
  RowSorter(std::span<ListingRow> rows, int low, int high, SortChoice choice,
            const DrawFunction& draw, SortTrace* trace)
      : rows_(rows.subspan(static_cast<std::size_t>(low),
                           static_cast<std::size_t>(high - low + 1))),
        low_(low),
        by_date_(choice == SortChoice::kByDate),
        draw_(draw),
        trace_(trace),
        word_(rows_.size()) {
    AllocatePool();
    RankKeys();
  }

  void Run() {
    Sort(0, static_cast<int>(rows_.size()) - 1);
    PlaceRows();
  }

 private:
  // A chunk of a key and the position of its row.
  struct Key {
    uint64_t chunk;
    uint32_t at;
    uint32_t length;  // of the text, at most UINT32_MAX
  };

  // The working memory, one block used three times over: for the keys and
  // their scratch copy while ranking, for the partition lists while sorting
  // and for the texts while placing the rows. Each 4 KiB of fresh memory
  // costs a page fault when first written, and a large table's sort would
  // otherwise touch twice the memory it needs.
  void AllocatePool() {
    const std::size_t n = rows_.size();
    std::size_t bytes = std::max(2 * n * sizeof(Key), 2 * n * sizeof(int));
    if (n > kSmallTable) {
      std::size_t texts = 0;
      std::size_t longest = 0;
      for (const ListingRow& row : rows_) {
        texts += row.name.size() + row.date.size() + row.flag.size();
        longest = std::max(
            {longest, row.name.size(), row.date.size(), row.flag.size()});
      }
      gather_ = longest <= UINT32_MAX;
      if (gather_) {
        bytes = std::max(bytes, 3 * n * sizeof(uint32_t) + texts);
      }
    }
    pool_.reset(new std::byte[bytes]);
  }
  template <typename T>
  T* PoolAt(std::size_t offset) {
    return reinterpret_cast<T*>(pool_.get() + offset);
  }

  std::string_view Text(uint32_t at) const {
    const ListingRow& row = rows_[at];
    return by_date_ ? row.date : row.name;
  }

  // Eight bytes of a text from byte `from`, the first in the top byte and
  // zeros past the end: of two texts that agree before `from`, the one with
  // the smaller chunk is the smaller text.
  static uint64_t Chunk(std::string_view text, std::size_t from) {
    if (text.size() >= from + 8) {
      uint64_t chunk;
      std::memcpy(&chunk, text.data() + from, 8);
      if constexpr (std::endian::native == std::endian::little) {
        chunk = __builtin_bswap64(chunk);
      }
      return chunk;
    }
    uint64_t chunk = 0;
    for (std::size_t k = from; k < from + 8; ++k) {
      const uint64_t byte = k < text.size() ? static_cast<uint8_t>(text[k]) : 0;
      chunk = chunk << 8 | byte;
    }
    return chunk;
  }

  // Sorts keys by chunk. Long stretches go byte by byte from the lowest
  // byte, each pass stable, only over the bytes that are not the same in
  // every key (the padding, the "/" of a date are skipped); below a couple
  // of thousand keys, comparisons cost less than the passes.
  void SortByChunk(Key* first, Key* last) {
    const auto n = static_cast<std::size_t>(last - first);
    if (n < 2048) {
      std::sort(first, last,
                [](const Key& a, const Key& b) { return a.chunk < b.chunk; });
      return;
    }
    uint64_t any = 0;
    uint64_t all = ~uint64_t{0};
    for (const Key* k = first; k != last; ++k) {
      any |= k->chunk;
      all &= k->chunk;
    }
    const uint64_t varying = any ^ all;
    Key* from = first;
    Key* to = PoolAt<Key>(rows_.size() * sizeof(Key));  // the scratch half
    for (int shift = 0; shift < 64; shift += 8) {
      if ((varying >> shift & 255) == 0) continue;
      uint32_t count[256] = {};
      for (const Key* k = from; k != from + n; ++k) {
        ++count[k->chunk >> shift & 255];
      }
      uint32_t sum = 0;
      for (uint32_t& c : count) sum += std::exchange(c, sum);
      for (const Key* k = from; k != from + n; ++k) {
        to[count[k->chunk >> shift & 255]++] = *k;
      }
      std::swap(from, to);
    }
    if (from != first) std::copy(from, from + n, first);
  }

  // Sorts keys that agree before byte `from` by their texts and gives them
  // their ranks, from next_rank_ up: by the chunk at `from`, then each run
  // of equal chunks by the next chunk, until a run's texts end; texts that
  // agree up to their ends (and on zero padding) differ only in length, and
  // the shorter is the smaller.
  void SortKeys(Key* first, Key* last, std::size_t from) {
    SortByChunk(first, last);
    for (Key* run = first; run != last;) {
      Key* end = run + 1;
      while (end != last && end->chunk == run->chunk) ++end;
      bool longer = false;
      bool same_length = true;
      for (Key* k = run; k != end; ++k) {
        longer |= k->length > from + 8;
        same_length &= k->length == run->length;
      }
      if (longer && end - run > 1) {
        for (Key* k = run; k != end; ++k) {
          k->chunk = Chunk(Text(k->at), from + 8);
        }
        SortKeys(run, end, from + 8);
      } else {
        if (!same_length) {
          std::sort(run, end, [](const Key& a, const Key& b) {
            return a.length < b.length;
          });
        }
        for (Key* k = run; k != end; ++k) {
          if (k != run && k->length != k[-1].length) ++next_rank_;
          word_[k->at] = next_rank_ << 32 | k->at;
        }
        ++next_rank_;
      }
      run = end;
    }
  }

  // Fills the words: each row's rank and its own position.
  void RankKeys() {
    const std::span<Key> keys(PoolAt<Key>(0), rows_.size());
    for (uint32_t at = 0; at < keys.size(); ++at) {
      const std::string_view text = Text(at);
      keys[at] = {Chunk(text, 0), at,
                  static_cast<uint32_t>(
                      std::min<std::size_t>(text.size(), UINT32_MAX))};
    }
    SortKeys(keys.data(), keys.data() + keys.size(), 0);
  }

  // A table this small stays in the caches, where moving the rows with
  // their buffers is cheaper than copying their texts.
  static constexpr std::size_t kSmallTable = 4096;

  // Moves each row once into its place, following the cycles of the
  // permutation that the words describe.
  void MoveRows() {
    for (std::size_t start = 0; start < word_.size(); ++start) {
      if (static_cast<uint32_t>(word_[start]) == start) continue;
      ListingRow held = std::move(rows_[start]);
      std::size_t at = start;
      for (;;) {
        const uint32_t from = static_cast<uint32_t>(word_[at]);
        word_[at] = at;  // placed
        if (from == start) break;
        rows_[at] = std::move(rows_[from]);
        at = from;
      }
      rows_[at] = std::move(held);
    }
  }

  // Puts each row into its place. In a large table the texts are copied into
  // the buffers already at each place rather than moved there with their
  // buffers: the rows were built in order, and a report printed from rows whose
  // texts sit in memory in row order reads memory in order. They are gathered
  // in their new order first, with the rows and texts a few places ahead
  // fetched early (the reads jump about the table), then written back in
  // order; every name text has the same length, so no copy allocates.
  void PlaceRows() {
    const std::size_t n = word_.size();
    if (!gather_) {
      MoveRows();
      return;
    }
    auto from = [&](std::size_t k) { return static_cast<uint32_t>(word_[k]); };
    // The texts and their lengths, in the pool: it was sized for them.
    uint32_t* const lengths = PoolAt<uint32_t>(0);
    char* const texts = PoolAt<char>(3 * n * sizeof(uint32_t));
    std::size_t size = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (k + 16 < n) __builtin_prefetch(&rows_[from(k + 16)]);
      if (k + 8 < n) {
        const ListingRow& ahead = rows_[from(k + 8)];
        __builtin_prefetch(ahead.name.data());
      }
      const ListingRow& row = rows_[from(k)];
      uint32_t* length = lengths + 3 * k;
      for (const std::string* text : {&row.name, &row.date, &row.flag}) {
        std::memcpy(texts + size, text->data(), text->size());
        size += text->size();
        *length++ = static_cast<uint32_t>(text->size());
      }
    }
    std::size_t start = 0;
    for (std::size_t k = 0; k < n; ++k) {
      ListingRow& row = rows_[k];
      std::string* const row_texts[] = {&row.name, &row.date, &row.flag};
      for (std::size_t t = 0; t < 3; ++t) {
        const uint32_t length = lengths[3 * k + t];
        row_texts[t]->assign(texts + start, length);
        start += length;
      }
    }
  }

  // A pass of the partition moves i up over keys not above the pivot key
  // and j down over keys not below it, and swaps the two rows it stopped
  // at; the next pass starts again from both ends. Rows passed over keep
  // their outcome and swapped rows land where the scans have been, so the
  // k-th swap always exchanges the k-th row from the bottom whose key is
  // above the pivot key with the k-th row from the top whose key is below
  // it, as long as the first lies below the second. One scan of the range
  // lists both kinds of row, and the swaps follow from the lists, in the
  // same order, with no restarted scans.
  //
  // The first side is sorted by a recursive call and the second by going
  // round the loop again, which keeps the stack depth logarithmic.
  // Positions in the range stand for rows low_ apart: the draw for a range
  // of positions is the draw for its rows, moved by low_, since the count
  // is the same.
  void Sort(int low, int high) {
    while (low < high) {
      if (high - low == 1) {
        if (Rank(low) > Rank(high)) SwapRows(low, high);
        return;
      }
      SwapRows(high, RandomIndex(low, high, draw_));
      const uint64_t pivot = Rank(high);
      // Whole words: key below the pivot key <=> word < below; above it
      // <=> word >= above.
      const uint64_t below = pivot << 32;
      const uint64_t above = (pivot + 1) << 32;
      const uint64_t* const w = word_.data();
      // Positions of keys above the pivot key and below it.
      int* const up = PoolAt<int>(0);
      int* const down = PoolAt<int>(rows_.size() * sizeof(int));
      int ups = 0;
      int downs = 0;
      for (int k = low; k < high; ++k) {
        const uint64_t word = w[k];
        up[ups] = k;
        ups += word >= above;
        down[downs] = k;
        downs += word < below;
      }
      int swaps = 0;
      while (swaps < ups && swaps < downs &&
             up[swaps] < down[downs - 1 - swaps]) {
        SwapRows(up[swaps], down[downs - 1 - swaps]);
        ++swaps;
      }
      // Where the last pass stopped: at the next row above the pivot key,
      // or where the last swap left j, or at the top.
      int i = swaps < ups ? up[swaps] : high;
      if (swaps > 0) i = std::min(i, down[downs - swaps]);
      SwapRows(i, high);
      if (ups == 0 && downs == 0) {
        SortEqualRun(low, high - 1);
        return;
      }
      if (i - low < high - i) {
        Sort(low, i - 1);
        low = i + 1;
      } else {
        Sort(i + 1, high);
        high = i - 1;
      }
    }
  }

  // On a range whose keys are all equal every partition leaves the pivot at
  // the top: it draws, swaps the drawn row to the top, finds no row to swap,
  // swaps the top with itself and goes on with the rows below the top.
  void SortEqualRun(int low, int high) {
    for (; high - low > 1; --high) {
      SwapRows(high, RandomIndex(low, high, draw_));
      SwapRows(high, high);
    }
  }

  uint64_t Rank(int at) const {
    return word_[static_cast<std::size_t>(at)] >> 32;
  }

  void SwapRows(int a, int b) {
    if constexpr (kTraced) trace_->Swapped(a + low_, b + low_);
    std::swap(word_[static_cast<std::size_t>(a)],
              word_[static_cast<std::size_t>(b)]);
  }

  std::span<ListingRow> rows_;  // the range being sorted
  int low_;                     // the row index of its first row
  bool by_date_;
  const DrawFunction& draw_;
  SortTrace* trace_;
  std::vector<uint64_t> word_;         // by position: rank, position of the row
  std::unique_ptr<std::byte[]> pool_;  // see AllocatePool
  // Large tables put their rows in place by gathering the texts (every
  // text shorter than 4 GiB); small ones move the rows.
  bool gather_ = false;
  uint64_t next_rank_ = 0;
};

}  // namespace

int CompareTexts(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  if (n != 0) {
    // memcmp compares as unsigned char.
    int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int RandomIndex(int lower, int upper, const DrawFunction& draw) {
  double r = static_cast<double>(draw());
  // A generator that broke its [0, 1) promise must not move the pivot
  // outside the range.
  if (!(r >= 0.0)) r = 0.0;
  double count = static_cast<double>(upper) - lower + 1;
  // The product of a 24-bit fraction and a count below 2^31 is exact in
  // double, so the floor never rounds up to the count.
  double offset = std::min(std::floor(r * count), count - 1);
  return lower + static_cast<int>(offset);
}

void SortListingRows(std::span<ListingRow> rows, int low, int high,
                     SortChoice choice, const DrawFunction& draw,
                     SortTrace* trace) {
  if (rows.empty()) return;
  low = std::max(low, 0);
  high = std::min(high, static_cast<int>(rows.size()) - 1);
  if (low >= high) return;
  if (trace != nullptr) {
    RowSorter<true>(rows, low, high, choice, draw, trace).Run();
  } else {
    RowSorter<false>(rows, low, high, choice, draw, nullptr).Run();
  }
}

}  // namespace dayvex
