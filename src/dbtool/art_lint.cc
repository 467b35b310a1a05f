// The art lint of `dayvex-db check`.
#include "dbtool/art_lint.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/byte_stream.h"
#include "config/bbs_lookup.h"
#include "dbtool/describe.h"
#include "platform/terminal.h"
#include "swap/display_rewrite.h"

namespace dayvex {
namespace {

// The values double as indexes into the array that CountCodes returns, so they must run from 0
// without gaps, and the array sizes of 4 must grow with them.
enum class Dialect { kPcboardX, kAtCode, kPipe, kCtrlA };

struct DialectInfo {
  Dialect dialect;
  const char* what;
};

// The order here is the order in which LintScreenArt lists its dialect warnings.
constexpr std::array<DialectInfo, 4> kDialects = {{
    {Dialect::kPcboardX, "PCBoard colour codes (@Xnn)"},
    {Dialect::kAtCode, "@-codes (@CODE@)"},
    {Dialect::kPipe, "pipe codes (|nn)"},
    {Dialect::kCtrlA, "Ctrl-A codes"},
}};

// The dialects a package understands; the others show as text (or, for
// Ctrl-A, as a control byte).
bool Understands(BoardPackage package, Dialect dialect) {
  switch (package) {
    case BoardPackage::kPcboard:
      return dialect == Dialect::kPcboardX || dialect == Dialect::kAtCode;
    case BoardPackage::kSynchronet:
      return dialect == Dialect::kCtrlA || dialect == Dialect::kAtCode;
    // Mystic reads |NN colours and |XX codes (mystic/bbs_io.pas); @CLS@
    // shows as text. WWIV reads |NN, |#N and |@x (common/output.cpp).
    case BoardPackage::kMystic:
    case BoardPackage::kWwiv:
    case BoardPackage::kTalisman:
      return dialect == Dialect::kPipe;
    // ENiGMA reads only its %XY MCI codes in art (core/ansi_escape_parser.js):
    // pipe codes work in prompts and strings, and show as text in art.
    case BoardPackage::kEnigma:
      return false;
    case BoardPackage::kNone:
      // The art is copied as it is for no particular board, so no dialect is held against it.
      return true;
  }
  return true;
}

bool IsHex(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
         (c >= 'a' && c <= 'f');
}
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }

// How often one dialect occurs, and the bytes of its first code for quoting in the warning.
struct CodeCount {
  std::size_t count = 0;
  std::string first;
};

// Counts the codes of each dialect in the text (before the first Ctrl-Z).
std::array<CodeCount, 4> CountCodes(std::span<const uint8_t> text) {
  std::array<CodeCount, 4> counts;
  // Only the first hit of a dialect copies its bytes; later ones just raise the count.
  auto note = [&](Dialect d, std::size_t at, std::size_t length) {
    CodeCount& c = counts[static_cast<std::size_t>(d)];
    if (c.count++ == 0) {
      c.first.assign(reinterpret_cast<const char*>(text.data()) + at, length);
    }
  };
  // Each branch that finds a code moves i to the code's last byte and the loop steps past it, so
  // no byte counts twice. The @X test must stand before the @CODE@ test: in "@X07@" the latter
  // would otherwise take the colour code for an @-code named X07.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = text[i];
    const std::size_t left = text.size() - i;
    // The byte after the Ctrl-A belongs to the code whatever it is, so a "|" there does not start
    // a pipe code. A Ctrl-A as the last byte is not counted.
    if (c == 1 && left >= 2) {
      note(Dialect::kCtrlA, i, 2);
      ++i;
    } else if (c == '|' && left >= 3 &&
               ((IsDigit(text[i + 1]) && IsDigit(text[i + 2])) ||
                (IsUpper(text[i + 1]) && IsUpper(text[i + 2])))) {
      // Two digits or two capitals count, as in |07 or |CL; a mixture such as |0A does not. The
      // test of left comes first and keeps the two look-ahead reads inside the text.
      note(Dialect::kPipe, i, 3);
      i += 2;
    } else if (c == '@' && left >= 4 && (text[i + 1] == 'X') &&
               IsHex(text[i + 2]) && IsHex(text[i + 3])) {
      note(Dialect::kPcboardX, i, 4);
      i += 3;
    } else if (c == '@') {
      // Looks for a closing @ after 2 to 16 capitals, digits, "-" or ":". For "@CLS@" at i = 0 the
      // scan stops at j = 4 and the code is 5 bytes long.
      std::size_t j = i + 1;
      while (j < text.size() && j - i <= 16 &&
             (IsUpper(text[j]) || IsDigit(text[j]) || text[j] == '-' ||
              text[j] == ':')) {
        ++j;
      }
      if (j < text.size() && text[j] == '@' && j - i >= 3) {
        note(Dialect::kAtCode, i, j - i + 1);
        // The closing @ is used up and cannot open another code. When no code is found, i stays
        // put, so a real code that begins inside the scanned stretch is still seen.
        i = j;
      }
    }
  }
  return counts;
}

// Decides whether losing the record is worth a warning; it is separate from the profile's sauce
// setting, which says whether the record is kept.
bool ReadsSauce(BoardPackage package) {
  return package == BoardPackage::kSynchronet ||
         package == BoardPackage::kEnigma;
}

std::string Shown(const std::string& code) {
  std::string out;
  for (char ch : code) {
    const auto c = static_cast<uint8_t>(ch);
    // Control bytes are shown in caret form by adding 64: Ctrl-A is 1, and 1 + 64 is "A", so the
    // code Ctrl-A H reads "^AH".
    out += c < 32 ? "^" + std::string(1, static_cast<char>(c + '@'))
                  : ConsoleText(std::string(1, ch), LocaleIsUtf8());
  }
  return out;
}

}  // namespace

// Runs three independent checks on the screen, each adding to the same list: art lost under the
// clear line, codes the package does not read, and the SAUCE record. An empty result means that
// none of them applied.
std::vector<std::string> LintScreenArt(const BoardProfile& profile, bool ascii,
                                       std::string_view name,
                                       std::span<const uint8_t> bytes) {
  std::vector<std::string> out;
  const std::string bbs = "BBS=" + std::string(PackageName(profile.package));
  const std::string screen = ShownText(name);
  const RewriteOptions options = profile.OptionsFor(ascii);
  MemorySource source(bytes);
  const ScreenShape shape = ScanScreen(source, options.line_ends);
  // The first line as the rewrite sees it: up to a CR for the design's
  // lines, up to a CR or an LF for the art as it is.
  const bool as_is = options.line_ends == LineEnds::kAsIs;
  // The two measures differ for art with lone LF line ends: as DOS lines, the first line runs on
  // past the LF to the next CR, so far more of the art can be lost.
  const uint64_t first_bytes =
      as_is ? shape.plain_first_line_bytes : shape.first_line_bytes;
  const uint64_t first_visible =
      as_is ? shape.plain_first_line_visible : shape.first_line_visible;

  // A first line of escape codes only (the art's own clear) is no loss.
  if (profile.rewrites() && first_visible > 0 &&
      ReplacesFirstLine(shape, options)) {
    const std::string replaced =
        screen + ": its first line, which the clear line replaces, holds ";
    // Doubling avoids a division that would round: with 100 bytes of text, a first line of 51
    // counts as most of the art, while one of 50 gets the milder message below.
    if (first_bytes * 2 > shape.text_bytes) {
      out.push_back(replaced + std::to_string(first_bytes) + " of its " +
                    std::to_string(shape.text_bytes) +
                    " bytes: most of the art is lost (FIRSTLINE=insert "
                    "keeps it)");
    } else {
      out.push_back(replaced + std::to_string(first_visible) +
                    " visible characters of art (FIRSTLINE=insert keeps "
                    "them)");
    }
  }

  // Byte 26 is Ctrl-Z. Without one, find returns the end and the whole input is searched; with
  // one, a SAUCE record behind it cannot be mistaken for colour codes.
  const auto text = bytes.first(static_cast<std::size_t>(
      std::find(bytes.begin(), bytes.end(), uint8_t{26}) - bytes.begin()));
  const auto counts = CountCodes(text);
  for (const DialectInfo& d : kDialects) {
    const CodeCount& c = counts[static_cast<std::size_t>(d.dialect)];
    if (c.count == 0 || Understands(profile.package, d.dialect)) continue;
    out.push_back(screen + ": holds " + std::to_string(c.count) + " " + d.what +
                  ", the first \"" + Shown(c.first) + "\", which " + bbs +
                  " does not read: they show as text");
  }

  if (shape.sauce) {
    const sauce::Sauce& t = *shape.sauce;
    // Needs all three: a file that is rewritten, a record that the rewrite drops, and a package
    // that would have used it.
    if (profile.rewrites() && options.sauce == SauceMode::kStrip &&
        ReadsSauce(profile.package)) {
      out.push_back(screen + ": " + bbs +
                    " reads its SAUCE record (width, font), but SAUCE=strip "
                    "drops it (SAUCE=keep keeps it)");
    }
    // Applies to BBS=none as well, since the width matters whether or not the file is rewritten.
    // Exactly 80 columns passes; 81 is reported. The width is judged only for records of data type
    // 1.
    if (t.data_type() == 1 && t.width() > 80) {
      out.push_back(screen + ": its SAUCE record says " +
                    std::to_string(t.width()) +
                    " columns: wider than the 80-column screen of most "
                    "callers");
    }
  }
  return out;
}

// Asks the package's own lookup rules, target by target, whether the empty twin would be shown,
// instead of listing the affected packages here.
std::vector<std::string> LintAsciiTwin(const Settings& settings) {
  std::vector<std::string> out;
  const BoardProfile& profile = settings.profile;
  // Without a rewrite or without a twin there is no empty file to warn about.
  if (!profile.rewrites() || !profile.ascii_twin) return out;
  for (const std::string& base : settings.targets) {
    if (base.empty()) continue;
    // The target folder as a day with an ANSI screen leaves it.
    const std::string ansi =
        base + profile.DisplayExtension(false, settings.ANSI, settings.ASCII);
    // Goes through DisplayExtension because a package may read ASCII screens under a fixed
    // extension instead of ASCII=.
    const std::string twin =
        base + profile.DisplayExtension(true, settings.ANSI, settings.ASCII);
    LookupQuery query;
    query.package = profile.package;
    query.name = base;
    // The query describes the folder by hand, holding just the ANSI screen and its twin, so the
    // answer does not depend on other files beside them.
    query.folders = {{settings.TARGETPATH, {{ansi, false}, {twin, true}}}};
    query.ansi_ext = settings.ANSI;
    query.ascii_ext = settings.ASCII;
    const LookupResult shown = LookUpDisplayFile(query);
    // A twin that the lookup does not pick for this query is harmless to ANSI callers and gets no
    // warning.
    if (!shown.Shows(0, twin)) continue;
    out.push_back("BBS=" + std::string(PackageName(profile.package)) +
                  " shows ANSI " + "callers the empty " +
                  ShownText(settings.TARGETPATH + twin) +
                  " that ASCIITWIN=empty writes beside an ANSI screen" +
                  (shown.kind == LookupResult::Kind::kRandom
                       ? " on some logons (it picks at random among both)"
                       : "") +
                  ": a blank screen (ASCIITWIN=none writes no twin)");
  }
  return out;
}

}  // namespace dayvex
