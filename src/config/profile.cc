// Board profiles and the DAYVEX.INI keys after the 13th line.
#include "config/profile.h"

#include <array>
#include <utility>

#include "config/config.h"
#include "platform/dos_name.h"
#include "platform/text.h"

namespace dayvex {
namespace {

// Each package's BBS= name and what its display files need.
struct PackageEntry {
  BoardPackage package;
  std::string_view name;
  std::string_view clear_ansi;
  std::string_view clear_ascii;
  FirstLineMode first_line;
  SauceMode sauce;
  bool ascii_twin;
  LineEnds line_ends;
  std::string_view ascii_display_ext;
  std::span<const DisplayCode> codes;
};

constexpr FirstLineMode kReplace = FirstLineMode::kReplace;
constexpr FirstLineMode kInsert = FirstLineMode::kInsert;
constexpr SauceMode kStrip = SauceMode::kStrip;
constexpr SauceMode kKeep = SauceMode::kKeep;

constexpr FirstLineMode kPrefix = FirstLineMode::kPrefix;
constexpr LineEnds kDos = LineEnds::kDos;
constexpr LineEnds kAsIs = LineEnds::kAsIs;

// The codes each package reads, as its caller sees them.
constexpr DisplayCode kPcboardCodes[] = {
    {kClearScreenCode, kAnsiClearScreen},
    {kWhiteOnBlackCode, "\x1b[0;1;37m"},
};
constexpr DisplayCode kSynchronetCodes[] = {
    {kSynchronetClear, kAnsiClearScreen, true},
    {kClearScreenCode, kAnsiClearScreen},
};
constexpr DisplayCode kMysticCodes[] = {{kMysticClear, kAnsiClearScreen}};
constexpr DisplayCode kWwivCodes[] = {{kWwivClear, kAnsiClearScreen}};
constexpr std::span<const DisplayCode> kNoCodes;

// Each package's rules, read from its public source (see the sysop guide
// for the files).
constexpr std::array<PackageEntry, 7> kPackages = {{
    // What the DOS design did.
    {BoardPackage::kPcboard, "pcboard", kPcboardClearAnsi, kPcboardClearAscii,
     kReplace, kStrip, true, kDos, "", kPcboardCodes},
    // @CLEAR@ clears and swallows the line end after it, so the art starts
    // on row 1 (@CLS@ leaves row 1 blank). SAUCE gives the width; menu()
    // stops at the Ctrl-Z, so it never shows.
    {BoardPackage::kSynchronet, "synchronet", kSynchronetClear,
     kSynchronetClear, kInsert, kKeep, true, kAsIs, "", kSynchronetCodes},
    // |CL clears (ESC[2J for ANSI callers, a form feed for others); at the
    // start of the first row it takes no row of its own. Reading stops at
    // the first Ctrl-Z.
    {BoardPackage::kMystic, "mystic", kMysticClear, kMysticClear, kPrefix,
     kKeep, true, kAsIs, "", kMysticCodes},
    // The menu clears the screen (cls: true); the art reads its SAUCE;
    // an ASCII twin joins the random pool and shows empty.
    {BoardPackage::kEnigma, "enigma", "", "", kPrefix, kKeep, false, kAsIs, "",
     kNoCodes},
    // |[2J clears; every line gets a line end, so the code goes at the
    // start of the first line. WWIV prints the line that holds the Ctrl-Z
    // whole, SAUCE included: it is stripped. ASCII screens are read as
    // NAME.msg, never NAME.asc.
    {BoardPackage::kWwiv, "wwiv", kWwivClear, kWwivClear, kPrefix, kStrip,
     false, kAsIs, ".MSG", kWwivCodes},
    // Talisman's rules are not confirmed: the art as it is.
    {BoardPackage::kTalisman, "talisman", "", "", kPrefix, kKeep, true, kAsIs,
     "", kNoCodes},
    // The art as it is, copied.
    {BoardPackage::kNone, "none", "", "", kPrefix, kKeep, true, kAsIs, "",
     kNoCodes},
}};

// The keys of the lines after the 13th.
constexpr std::array<std::string_view, 7> kProfileKeys = {
    "BBS=",   "CLEARANSI=", "CLEARASCII=", "FIRSTLINE=",
    "SAUCE=", "ASCIITWIN=", "SIBLINGS="};

}  // namespace

// The BBS= names in the table's order: "pcboard, synchronet, ...".
std::string PackageNameList() {
  std::string list;
  for (const PackageEntry& e : kPackages) {
    if (!list.empty()) list += ", ";
    list += e.name;
  }
  return list;
}

std::string_view PackageName(BoardPackage package) {
  for (const PackageEntry& e : kPackages) {
    if (e.package == package) return e.name;
  }
  return kPackages.front().name;
}

std::optional<BoardPackage> PackageNamed(std::string_view value) {
  const std::string name = ToLowerAscii(TrimBlanks(value));
  for (const PackageEntry& e : kPackages) {
    if (e.name == name) return e.package;
  }
  return std::nullopt;
}

std::span<const DisplayCode> DisplayCodes(BoardPackage package) {
  for (const PackageEntry& e : kPackages) {
    if (e.package == package) return e.codes;
  }
  return {};
}

BoardProfile DefaultProfile(BoardPackage package) {
  BoardProfile p;
  for (const PackageEntry& e : kPackages) {
    if (e.package != package) continue;
    p.package = package;
    p.clear_ansi = e.clear_ansi;
    p.clear_ascii = e.clear_ascii;
    p.first_line = e.first_line;
    p.sauce = e.sauce;
    p.ascii_twin = e.ascii_twin;
    p.line_ends = e.line_ends;
    p.ascii_display_ext = e.ascii_display_ext;
  }
  return p;
}

RewriteOptions BoardProfile::OptionsFor(bool ascii) const {
  return {ascii ? clear_ascii : clear_ansi, first_line, sauce, line_ends};
}

std::string BoardProfile::DisplayExtension(bool ascii,
                                           const std::string& ansi_ext,
                                           const std::string& ascii_ext) const {
  if (!ascii) return ansi_ext;
  return ascii_display_ext.empty() ? ascii_ext : ascii_display_ext;
}

std::string BoardProfile::Summary() const {
  std::string out = "BBS=" + std::string(PackageName(package)) + " (";
  const std::string aside = siblings == SiblingsMode::kAside
                                ? "; siblings that hide it set aside"
                                : "";
  if (!rewrites()) return out + "the art copied as it is" + aside + ")";
  auto clear = [](const std::string& code) {
    std::string shown;
    for (char c : code) {
      if (c == '\x1b') {
        shown += "\\e";
      } else if (c == '\f') {
        shown += "\\f";
      } else if (c == '\r') {
        shown += "\\r";
      } else if (c == '\n') {
        shown += "\\n";
      } else {
        shown += c;
      }
    }
    return shown;
  };
  if (clear_ansi.empty() && clear_ascii.empty()) {
    out += "no clear code";
  } else {
    out += clear(clear_ansi.empty() ? clear_ascii : clear_ansi);
    switch (first_line) {
      case FirstLineMode::kReplace:
        out += " replaces the first line";
        break;
      case FirstLineMode::kInsert:
        out += " on a line above the art";
        break;
      case FirstLineMode::kPrefix:
        out += " starts the first line";
        break;
    }
  }
  out += sauce == SauceMode::kKeep ? "; SAUCE kept" : "; SAUCE stripped";
  out += line_ends == LineEnds::kAsIs ? "; the art's own line ends"
                                      : "; lines end in CR LF";
  if (!ascii_display_ext.empty()) {
    out += "; ASCII screens as NAME" + ascii_display_ext;
  }
  out += ascii_twin ? "; an empty ASCII twin" : "; no ASCII twin";
  return out + aside + ")";
}

std::string UnescapeClearLine(std::string_view value, std::string* bad) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out.push_back(value[i]);
      continue;
    }
    const char e = value[++i];
    switch (e) {
      case 'e':
        out.push_back('\x1b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default:
        if (bad && bad->empty()) *bad = std::string("\\") + e;
        out.push_back('\\');
        out.push_back(e);
    }
  }
  return out;
}

namespace {

struct ProfileOverride {
  std::string key;    // with its '='
  std::string value;  // as written
  int number;         // the line's number in the file
};

// The profile's lines sorted by what they set: the BBS= value (the last one
// written), the overrides in file order, and a warning for each line that is
// neither.
struct ProfileLines {
  std::optional<std::string> package_value;
  std::string package_where;
  std::vector<ProfileOverride> overrides;
  std::vector<std::string> warnings;
};

ProfileLines SortProfileLines(const std::vector<std::string>& lines,
                              int first_number) {
  ProfileLines sorted;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const int number = first_number + static_cast<int>(n);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (TrimBlanks(line).empty() || line[0] == ';' || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0 || line[0] == ' ') {
      sorted.warnings.push_back(
          where + "not a key line (KEY=value) nor a comment " + "(;): ignored");
      continue;
    }
    const std::string key = ToUpperAscii(line.substr(0, eq + 1));
    const std::string value = line.substr(eq + 1);
    if (key == "BBS=") {
      sorted.package_value = value;
      sorted.package_where = where;
      continue;
    }
    if (IsProfileKey(key)) {
      sorted.overrides.push_back({key, value, number});
      continue;
    }
    if (IsFirstLinesKey(line)) {
      sorted.warnings.push_back(
          where + key + " is read only in the first 13 lines: ignored here");
    } else {
      sorted.warnings.push_back(where + "unknown key " + key + ": ignored");
    }
  }
  return sorted;
}

// The package's defaults named by BBS= (PCBoard's when there is none or the
// name is unknown; an unknown name is kept in unknown_package and warned of).
BoardProfile PackageBase(const ProfileLines& sorted,
                         std::vector<std::string>& warnings) {
  BoardProfile profile;
  if (!sorted.package_value) return profile;
  const std::string& value = *sorted.package_value;
  if (auto package = PackageNamed(value)) return DefaultProfile(*package);
  profile.unknown_package = value;
  warnings.push_back(sorted.package_where + "BBS=" + value + " is not one of " +
                     PackageNameList() + ": installed as " +
                     std::string(PackageName(BoardPackage::kPcboard)));
  return profile;
}

// One override line applied on top of the package's defaults; a value the
// key does not take is warned of (in warnings and bad_values) and ignored.
void ApplyOverride(const ProfileOverride& line, BoardProfile& profile,
                   std::vector<std::string>& warnings,
                   std::vector<std::string>& bad_values) {
  const std::string& key = line.key;
  const std::string& raw = line.value;
  const std::string where = "line " + std::to_string(line.number) + ": ";
  const std::string word = ToLowerAscii(TrimBlanks(raw));
  auto bad_value = [&](const char* allowed) {
    warnings.push_back(where + key + raw + " is not " + allowed + ": ignored");
    bad_values.push_back(warnings.back());
  };
  if (key == "CLEARANSI=" || key == "CLEARASCII=") {
    std::string bad;
    std::string text = UnescapeClearLine(raw, &bad);
    if (!bad.empty()) {
      warnings.push_back(where + key + ": " + bad +
                         " is not an escape (\\e \\f \\r \\n \\\\): kept as "
                         "written");
      bad_values.push_back(warnings.back());
    }
    (key == "CLEARANSI=" ? profile.clear_ansi : profile.clear_ascii) = text;
  } else if (key == "FIRSTLINE=") {
    if (word == "replace") {
      profile.first_line = FirstLineMode::kReplace;
    } else if (word == "insert") {
      profile.first_line = FirstLineMode::kInsert;
    } else if (word == "prefix") {
      profile.first_line = FirstLineMode::kPrefix;
    } else {
      bad_value("replace, insert or prefix");
    }
  } else if (key == "SAUCE=") {
    if (word == "strip") {
      profile.sauce = SauceMode::kStrip;
    } else if (word == "keep") {
      profile.sauce = SauceMode::kKeep;
    } else {
      bad_value("strip or keep");
    }
  } else if (key == "ASCIITWIN=") {
    if (word == "empty") {
      profile.ascii_twin = true;
    } else if (word == "none") {
      profile.ascii_twin = false;
    } else {
      bad_value("empty or none");
    }
  } else if (key == "SIBLINGS=") {
    if (word == "warn") {
      profile.siblings = SiblingsMode::kWarn;
    } else if (word == "aside") {
      profile.siblings = SiblingsMode::kAside;
    } else {
      bad_value("warn or aside");
    }
  }
}

}  // namespace

BoardProfile ParseBoardProfile(const std::vector<std::string>& lines,
                               int first_number) {
  // BBS= sets the base, wherever it stands; the overrides apply on top.
  ProfileLines sorted = SortProfileLines(lines, first_number);
  std::vector<std::string> warnings = std::move(sorted.warnings);
  std::vector<std::string> bad_values;
  BoardProfile profile = PackageBase(sorted, warnings);
  for (const ProfileOverride& line : sorted.overrides) {
    ApplyOverride(line, profile, warnings, bad_values);
  }
  profile.warnings = std::move(warnings);
  profile.bad_values = std::move(bad_values);
  return profile;
}

bool IsProfileKey(std::string_view line, std::string* key) {
  for (std::string_view k : kProfileKeys) {
    if (line.size() >= k.size() &&
        ToUpperAscii(line.substr(0, k.size())) == k) {
      if (key) *key = std::string(k);
      return true;
    }
  }
  return false;
}

std::string MisplacedProfileKey(int number, std::string_view key) {
  return "line " + std::to_string(number) + ": " + std::string(key) +
         " is read only after line 13";
}

std::vector<std::string> ProfileRunWarnings(const BoardProfile& profile) {
  std::vector<std::string> out;
  for (const auto* list : {&profile.misplaced, &profile.bad_values}) {
    for (const std::string& text : *list) {
      out.push_back("dayvex: DAYVEX.INI: warning: " + text);
    }
  }
  return out;
}

std::string UnknownPackageWarning(const BoardProfile& profile) {
  return "dayvex: DAYVEX.INI: BBS=" + profile.unknown_package.value_or("") +
         " is not a board package dayvex knows; installing as BBS=" +
         std::string(PackageName(BoardPackage::kPcboard));
}

}  // namespace dayvex
