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
};

constexpr FirstLineMode kReplace = FirstLineMode::kReplace;
constexpr FirstLineMode kInsert = FirstLineMode::kInsert;
constexpr SauceMode kStrip = SauceMode::kStrip;
constexpr SauceMode kKeep = SauceMode::kKeep;

constexpr std::array<PackageEntry, 7> kPackages = {{
    // What the DOS design did.
    {BoardPackage::kPcboard, "pcboard", kPcboardClearAnsi, kPcboardClearAscii,
     kReplace, kStrip, true},
    // @CLS@ clears in every display file; the Wildcat colour code @0F@
    // shows as text unless that dialect is on. SAUCE gives the width.
    {BoardPackage::kSynchronet, "synchronet", kClearScreenCode,
     kClearScreenCode, kInsert, kKeep, true},
    // Mystic's clear code is not confirmed from its documentation, so no
    // code is written that it might show as text (CLEARANSI=|CL sets it).
    {BoardPackage::kMystic, "mystic", "", "", kInsert, kKeep, true},
    // The menu clears the screen (cls: true); the art reads its SAUCE;
    // NAME.ANS beside NAME.ASC makes the art name ambiguous.
    {BoardPackage::kEnigma, "enigma", "", "", kInsert, kKeep, false},
    // No clear code is written that WWIV might show as text; it shows
    // .ans, .b&w and .msg files, never .asc.
    {BoardPackage::kWwiv, "wwiv", "", "", kInsert, kKeep, false},
    // Talisman ignores SAUCE records; no clear code is confirmed.
    {BoardPackage::kTalisman, "talisman", "", "", kInsert, kKeep, true},
    // The art as it is.
    {BoardPackage::kNone, "none", "", "", kInsert, kKeep, true},
}};

// The BBS= names in the table's order: "pcboard, synchronet, ...".
std::string PackageNameList() {
  std::string list;
  for (const PackageEntry& e : kPackages) {
    if (!list.empty()) list += ", ";
    list += e.name;
  }
  return list;
}

}  // namespace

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
  }
  return p;
}

RewriteOptions BoardProfile::OptionsFor(bool ascii) const {
  return {ascii ? clear_ascii : clear_ansi, first_line, sauce};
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

BoardProfile ParseBoardProfile(const std::vector<std::string>& lines,
                               int first_number) {
  // BBS= sets the base, wherever it stands; the overrides apply on top.
  std::optional<std::string> package_value;
  std::vector<std::string> warnings;
  std::vector<std::pair<std::string, std::string>> overrides;  // key, value
  std::vector<int> override_lines;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const int number = first_number + static_cast<int>(n);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (TrimBlanks(line).empty() || line[0] == ';' || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0 || line[0] == ' ') {
      warnings.push_back(where + "not a key line (KEY=value) nor a comment " +
                         "(;): ignored");
      continue;
    }
    const std::string key = ToUpperAscii(line.substr(0, eq + 1));
    const std::string value = line.substr(eq + 1);
    if (key == "BBS=") {
      package_value = value;
      continue;
    }
    if (key == "CLEARANSI=" || key == "CLEARASCII=" || key == "FIRSTLINE=" ||
        key == "SAUCE=" || key == "ASCIITWIN=") {
      overrides.emplace_back(key, value);
      override_lines.push_back(number);
      continue;
    }
    if (IsFirstLinesKey(line)) {
      warnings.push_back(where + key +
                         " is read only in the first 13 lines: ignored here");
    } else {
      warnings.push_back(where + "unknown key " + key + ": ignored");
    }
  }

  BoardProfile profile;
  std::optional<std::string> unknown;
  if (package_value) {
    if (auto package = PackageNamed(*package_value)) {
      profile = DefaultProfile(*package);
    } else {
      unknown = *package_value;
      warnings.push_back("BBS=" + *package_value + " is not one of " +
                         PackageNameList() + ": installed as " +
                         std::string(PackageName(BoardPackage::kPcboard)));
    }
  }
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    // Plain references, not a structured binding: the lambda below takes
    // them, which clang before 16 refuses for bindings.
    const auto& key = overrides[i].first;
    const auto& raw = overrides[i].second;
    const std::string where =
        "line " + std::to_string(override_lines[i]) + ": ";
    const std::string word = ToLowerAscii(TrimBlanks(raw));
    auto bad_value = [&](const char* allowed) {
      warnings.push_back(where + key + raw + " is not " + allowed +
                         ": ignored");
    };
    if (key == "CLEARANSI=" || key == "CLEARASCII=") {
      std::string bad;
      std::string text = UnescapeClearLine(raw, &bad);
      if (!bad.empty()) {
        warnings.push_back(where + key + ": " + bad +
                           " is not an escape (\\e \\f \\r \\n \\\\): kept as "
                           "written");
      }
      (key == "CLEARANSI=" ? profile.clear_ansi : profile.clear_ascii) = text;
    } else if (key == "FIRSTLINE=") {
      if (word == "replace") {
        profile.first_line = FirstLineMode::kReplace;
      } else if (word == "insert") {
        profile.first_line = FirstLineMode::kInsert;
      } else {
        bad_value("replace or insert");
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
    }
  }
  profile.warnings = std::move(warnings);
  profile.unknown_package = std::move(unknown);
  return profile;
}

std::string UnknownPackageWarning(const BoardProfile& profile) {
  return "dayvex: DAYVEX.INI: BBS=" + profile.unknown_package.value_or("") +
         " is not a board package dayvex knows; installing as BBS=" +
         std::string(PackageName(BoardPackage::kPcboard));
}

}  // namespace dayvex
