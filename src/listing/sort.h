// The rows of the -LIST report and their sort by date or by name: a
// recursive quicksort with a random pivot that always moves whole rows.
#ifndef DAYVEX_LISTING_SORT_H_
#define DAYVEX_LISTING_SORT_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dayvex {

/// One row of `ListingKeys`: the three texts that travel together.
struct ListingRow {
  std::string name;  // 30 characters, blanks kept
  std::string date;  // "MM/DD"
  std::string flag;  // `off` in decimal, " 0" when switched on

  bool operator==(const ListingRow&) const = default;
};

/// `ListingKeys`: row r of the report is element r; element 0 stays empty.
using ListingKeys = std::vector<ListingRow>;

/// `SortChoice`: the operator's choice of order.
enum class SortChoice : int16_t {
  kDatabase = 0,
  kByDate = 1,
  kByName = 2,
};

/// A source of numbers uniform in [0, 1), one per call.
using DrawFunction = std::function<float()>;

/// Texts compared byte by byte as unsigned values; of two texts that agree
/// over the shorter one's length, the shorter is the smaller. Negative,
/// zero or positive like strcmp.
int CompareTexts(std::string_view a, std::string_view b);

/// `RandomIndex`: lower + floor(r * (upper - lower + 1)) for one drawn r,
/// so a value from lower to upper inclusive. Needs lower <= upper.
int RandomIndex(int lower, int upper, const DrawFunction& draw);

/// Told of every swap a sort makes, so a test can follow it step by step.
class SortTrace {
 public:
  virtual ~SortTrace() = default;
  /// Rows a and b were exchanged (a equals b for the swaps that move
  /// nothing, which are reported too).
  virtual void Swapped(int a, int b) = 0;
};

/// `SortListingRows`: sorts rows[low] to rows[high] by the date text
/// (kByDate) or else by the name text, swapping whole rows. Ranges of zero,
/// one or two rows draw no number; larger ranges draw one pivot each. Rows
/// with equal keys end up together, in an order that depends on the draws.
/// Indices outside `rows` are clamped to it. The stack depth stays
/// logarithmic in the number of rows whatever the keys, and the time
/// n log n on average for n rows in any order.
[[gnu::cold]] void SortListingRows(std::span<ListingRow> rows, int low,
                                   int high, SortChoice choice,
                                   const DrawFunction& draw,
                                   SortTrace* trace = nullptr);

}  // namespace dayvex

#endif  // DAYVEX_LISTING_SORT_H_
