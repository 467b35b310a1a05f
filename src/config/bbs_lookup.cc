// The lookup models, one function per package. Each cites the file of the
// package's repository where its rule is decided.
#include "config/bbs_lookup.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/dos_name.h"

namespace dayvex {
namespace {

using Kind = LookupResult::Kind;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The file of that name in the folder, in its exact letter case or in any.
const LookupFile* Find(const LookupFolder& folder, std::string_view name,
                       bool any_case) {
  const LookupFile* twin = nullptr;
  for (const LookupFile& f : folder.files) {
    if (f.name == name) return &f;
    if (any_case && twin == nullptr && EqualsIgnoringCase(f.name, name)) {
      twin = &f;
    }
  }
  return twin;
}

ShownFile Shown(std::size_t folder, const LookupFile& f) {
  return {folder, f.name, f.empty};
}

LookupResult One(std::size_t folder, const LookupFile& f) {
  return {Kind::kFile, {Shown(folder, f)}};
}

LookupResult Pool(std::vector<ShownFile> files) {
  if (files.empty()) return {};
  const Kind kind = files.size() == 1 ? Kind::kFile : Kind::kRandom;
  return {kind, std::move(files)};
}

// The digits of `text` after `prefix` and before `suffix` (exact case), as
// a number; nullopt when the name is not of that shape.
std::optional<long> NumberBetween(std::string_view text,
                                  std::string_view prefix,
                                  std::string_view suffix, bool any_case) {
  if (text.size() <= prefix.size() + suffix.size()) return std::nullopt;
  const std::string_view head = text.substr(0, prefix.size());
  const std::string_view tail = text.substr(text.size() - suffix.size());
  const bool match = any_case ? EqualsIgnoringCase(head, prefix) &&
                                    EqualsIgnoringCase(tail, suffix)
                              : head == prefix && tail == suffix;
  if (!match) return std::nullopt;
  const std::string_view digits =
      text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  if (digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), IsDigit)) {
    return std::nullopt;
  }
  return std::stol(std::string(digits));
}

// WWIV 5 (wwivbbs/wwiv). bbs/lilo.cpp shows the welcome screen through
// printfile_random("welcome"): in the menu set's gfiles folder, welcome.0,
// welcome.1, ... (consecutive, no extension) are a random pool as soon as
// welcome.0 exists. Otherwise common/printfile.cpp, CreateFullPathToPrint:
// in each folder NAME.ans (ANSI colour callers), NAME.b&w (ANSI callers),
// NAME.msg, never NAME.asc; CreateFullPathToPrintWithCols then prefers
// NAME.<N>.ext in the same folder, the largest N not above the caller's
// width. Names are case-sensitive (core/file.cpp).
LookupResult LookUpWwiv(const LookupQuery& q) {
  if (q.name == "welcome") {
    for (std::size_t i = 0; i < q.folders.size(); ++i) {
      if (!q.folders[i].menu_set) continue;
      std::vector<ShownFile> pool;
      for (int n = 0; n < 1000; ++n) {
        const LookupFile* f =
            Find(q.folders[i], q.name + "." + std::to_string(n), false);
        if (f == nullptr) break;
        pool.push_back(Shown(i, *f));
      }
      if (!pool.empty()) return Pool(std::move(pool));
      break;
    }
  }
  std::vector<std::string_view> exts;
  if (q.terminal.ansi) exts = {".ans", ".b&w"};
  exts.push_back(".msg");
  for (std::size_t i = 0; i < q.folders.size(); ++i) {
    for (std::string_view ext : exts) {
      const LookupFile* base =
          Find(q.folders[i], q.name + std::string(ext), false);
      if (base == nullptr) continue;
      const LookupFile* best = nullptr;
      long best_n = -1;
      for (const LookupFile& f : q.folders[i].files) {
        auto n = NumberBetween(f.name, q.name + ".", ext, false);
        if (n && *n <= q.terminal.width && *n > best_n) {
          best = &f;
          best_n = *n;
        }
      }
      return One(i, best ? *best : *base);
    }
  }
  return {};
}

// Synchronet (SynchronetBBS/sbbs, src/sbbs3/prntfile.cpp). menu() tries the
// user's language subfolder first, then, extension by extension, .ans for
// ANSI terminals, then .msg and .asc (.asc first for ASCII-only ones);
// menu_exists() takes mods/text/menu's NAME.ext over text/menu's, then
// prefers NAME.<cols>col.ext (the exact width) and NAME.c<N>.ext (the
// largest N not above the width) to NAME.ext. Names match in any case
// (xpdev/dirwrap.c, fexistcase). exec/logon.js shows logon, logon1,
// logon2, ... one after the other.
std::optional<ShownFile> SynchronetIn(const LookupQuery& q, std::size_t first,
                                      std::size_t count,
                                      std::string_view name) {
  std::vector<std::string> exts;
  if (q.terminal.ansi) exts.push_back(".ans");
  if (q.terminal.ansi) {
    exts.insert(exts.end(), {".msg", ".asc"});
  } else {
    exts.insert(exts.end(), {".asc", ".msg"});
  }
  const std::string base(name);
  for (const std::string& ext : exts) {
    // The folder whose NAME.ext counts: the mods folder's when it has one.
    std::size_t at = first + count - 1;
    if (count == 2 && Find(q.folders[first], base + ext, true)) at = first;
    const LookupFolder& folder = q.folders[at];
    const std::string cols =
        base + "." + std::to_string(q.terminal.width) + "col" + ext;
    if (const LookupFile* f = Find(folder, cols, true)) return Shown(at, *f);
    const LookupFile* best = nullptr;
    long best_n = 0;
    for (const LookupFile& f : folder.files) {
      auto n = NumberBetween(f.name, base + ".c", ext, true);
      if (n && *n <= q.terminal.width && *n > best_n) {
        best = &f;
        best_n = *n;
      }
    }
    if (best) return Shown(at, *best);
    if (const LookupFile* f = Find(folder, base + ext, true)) {
      return Shown(at, *f);
    }
  }
  return std::nullopt;
}

std::optional<ShownFile> SynchronetMenu(const LookupQuery& q,
                                        std::string_view name) {
  // Folders go in groups: a mods folder with the text folder after it.
  for (std::size_t i = 0; i < q.folders.size();) {
    const std::size_t count =
        q.folders[i].mods && i + 1 < q.folders.size() ? 2 : 1;
    if (auto f = SynchronetIn(q, i, count, name)) return f;
    i += count;
  }
  return std::nullopt;
}

// exec/logon.js: logon, logon1, logon2, ... each shown by menu() while
// text/menu (the last folder) holds a file of that name with any
// extension; logon and logon1 may be missing, the first other gap ends it.
bool HasAnyExtension(const LookupFolder& folder, std::string_view base) {
  return std::any_of(
      folder.files.begin(), folder.files.end(), [&](const LookupFile& f) {
        return f.name.size() > base.size() && f.name[base.size()] == '.' &&
               EqualsIgnoringCase(
                   std::string_view(f.name).substr(0, base.size()), base);
      });
}

LookupResult LookUpSynchronet(const LookupQuery& q) {
  if (!EqualsIgnoringCase(q.name, "logon") || q.folders.empty()) {
    std::optional<ShownFile> shown = SynchronetMenu(q, q.name);
    return shown ? LookupResult{Kind::kFile, {*shown}} : LookupResult{};
  }
  std::vector<ShownFile> shown;
  for (int n = 0; n < 1000; ++n) {
    const std::string name = n ? q.name + std::to_string(n) : q.name;
    if (!HasAnyExtension(q.folders.back(), name)) {
      if (n > 1) break;
      continue;
    }
    if (auto f = SynchronetMenu(q, name)) shown.push_back(*f);
  }
  if (shown.empty()) return {};
  return {shown.size() == 1 ? Kind::kFile : Kind::kSequence, shown};
}

// Mystic 1.10 (FIDOSOFT/mysticbbs, mystic/bbs_io.pas, TBBSIO.OutFile and
// CheckFileInPath): in the theme's text folder, then the system's, NAME.ans
// for ANSI callers, else NAME.asc, else the name as given, extensions in
// small letters, names case-sensitive. When NAME.an1 (NAME.as1) exists,
// Random(9) picks among the base file and NAME.an1 ... NAME.an8 that exist:
// NAME.an9 is never shown.
LookupResult LookUpMystic(const LookupQuery& q) {
  for (std::size_t i = 0; i < q.folders.size(); ++i) {
    const LookupFolder& folder = q.folders[i];
    std::string ext;
    const LookupFile* base = nullptr;
    if (q.terminal.ansi && (base = Find(folder, q.name + ".ans", false))) {
      ext = ".ans";
    } else if ((base = Find(folder, q.name + ".asc", false))) {
      ext = ".asc";
    } else if ((base = Find(folder, q.name, false))) {
      return One(i, *base);
    } else {
      continue;
    }
    const std::string stem = q.name + ext.substr(0, 3);
    if (q.name.find('.') != std::string::npos ||
        Find(folder, stem + "1", false) == nullptr) {
      return One(i, *base);
    }
    std::vector<ShownFile> pool = {Shown(i, *base)};
    for (char n = '1'; n <= '8'; ++n) {
      if (const LookupFile* f = Find(folder, stem + n, false)) {
        pool.push_back(Shown(i, *f));
      }
    }
    return Pool(std::move(pool));
  }
  return {};
}

// ENiGMA½ (NuSkooler/enigma-bbs). core/theme.js looks in the user's theme,
// the default theme, then art/general, with random lookup on; core/art.js,
// getArt: every file with one of the seven art extensions (any case) whose
// base name, in small letters, is NAME followed by nothing or by what
// parseInt reads as a number (NAME1, NAME01, NAME10) is in the pool of the
// first folder that has any. The terminal ranks the types (the ANSI
// emulation's artTypes in core/term/): UTF-8 callers get only .utf8ans
// files when there are any; other callers get them only when nothing else
// matches.
constexpr std::array<std::string_view, 7> kEnigmaTypes = {
    ".ans", ".utf8ans", ".asc", ".pcb", ".bbs", ".amiga", ".txt"};

bool EnigmaCandidate(std::string_view file, std::string_view name,
                     std::string* type) {
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string ext = ToLowerAscii(file.substr(dot));
  if (std::find(kEnigmaTypes.begin(), kEnigmaTypes.end(), ext) ==
      kEnigmaTypes.end()) {
    return false;
  }
  const std::string base = ToLowerAscii(file.substr(0, dot));
  const std::string want = ToLowerAscii(name);
  if (base.compare(0, want.size(), want) != 0) return false;
  std::string_view rest = std::string_view(base).substr(want.size());
  if (!rest.empty()) {
    // parseInt(rest, 10) is a number: blanks, a sign, then a digit.
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
    if (i >= rest.size() || !IsDigit(rest[i])) return false;
  }
  *type = ext;
  return true;
}

LookupResult LookUpEnigma(const LookupQuery& q) {
  for (std::size_t i = 0; i < q.folders.size(); ++i) {
    std::vector<ShownFile> utf8, others;
    for (const LookupFile& f : q.folders[i].files) {
      std::string type;
      if (!EnigmaCandidate(f.name, q.name, &type)) continue;
      (type == ".utf8ans" ? utf8 : others).push_back(Shown(i, f));
    }
    if (q.terminal.utf8 && !utf8.empty()) return Pool(std::move(utf8));
    if (!others.empty()) return Pool(std::move(others));
    if (!utf8.empty()) return Pool(std::move(utf8));
  }
  return {};
}

// PCBoard, Talisman and BBS=none: the display file of the caller's kind,
// NAME with the board's ANSI= or ASCII= extension, in any case.
LookupResult LookUpPlain(const LookupQuery& q) {
  for (std::size_t i = 0; i < q.folders.size(); ++i) {
    if (q.terminal.ansi) {
      if (const LookupFile* f = Find(q.folders[i], q.name + q.ansi_ext, true)) {
        return One(i, *f);
      }
    }
    if (const LookupFile* f = Find(q.folders[i], q.name + q.ascii_ext, true)) {
      return One(i, *f);
    }
  }
  return {};
}

}  // namespace

bool LookupResult::Shows(std::size_t folder, std::string_view name) const {
  return std::any_of(files.begin(), files.end(), [&](const ShownFile& f) {
    return f.folder == folder && f.name == name;
  });
}

std::vector<ShownFile> LookupResult::HidingFiles(std::size_t folder,
                                                 std::string_view name) const {
  if (kind == Kind::kSequence && Shows(folder, name)) return {};
  std::vector<ShownFile> out;
  for (const ShownFile& f : files) {
    if (f.folder != folder || f.name != name) out.push_back(f);
  }
  return out;
}

LookupResult LookUpDisplayFile(const LookupQuery& query) {
  switch (query.package) {
    case BoardPackage::kWwiv:
      return LookUpWwiv(query);
    case BoardPackage::kSynchronet:
      return LookUpSynchronet(query);
    case BoardPackage::kMystic:
      return LookUpMystic(query);
    case BoardPackage::kEnigma:
      return LookUpEnigma(query);
    case BoardPackage::kPcboard:
    case BoardPackage::kTalisman:
    case BoardPackage::kNone:
      return LookUpPlain(query);
  }
  return {};
}

}  // namespace dayvex
