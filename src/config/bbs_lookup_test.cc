/*
 * Table tests that pin which display file, random pool or sequence each board package shows a
 * caller. Rows write folders and the expected answer as short strings: Folder turns a layout into
 * a LookupFolder, RunTable builds the query and calls LookUpDisplayFile, and Answer turns the
 * result back into text for comparison. Nothing touches a disk, so a row holds all the input its
 * lookup gets. The last test works on hand-built results instead and checks HidingFiles alone.
 */
#include "config/bbs_lookup.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace dayvex {
namespace {

// A folder written "PATH: FILE FILE ...", "!" before an empty file. A path
// under menus/ is a WWIV menu set's folder, one under mods/ Synchronet's
// mods folder.
LookupFolder Folder(const std::string& layout) {
  // The layout must start with a path that has its colon attached. "gfiles: !a.ans b.msg" gives
  // path "gfiles" and two files, a.ans empty and b.msg not; "gfiles:" alone gives a folder that
  // holds nothing.
  LookupFolder folder;
  // Words are split at white space, so neither a path nor a file name in a layout can contain a
  // blank.
  std::istringstream in(layout);
  in >> folder.path;
  // Drops the last character without looking at it: a path written without its colon would lose a
  // letter.
  folder.path.pop_back();  // the ":"
  // rfind with position 0 can match only at the start, which makes it a prefix test:
  // "menus/wwiv/gfiles" sets the flag, plain "gfiles" does not.
  folder.menu_set = folder.path.rfind("menus/", 0) == 0;
  folder.mods = folder.path.rfind("mods/", 0) == 0;
  // Files keep the order of the layout, and the expected pools and sequences below list them in
  // that order. A word read by >> is never empty, so looking at its first character is valid.
  for (std::string word; in >> word;) {
    const bool empty = word[0] == '!';
    // The mark is cut off here, so the lookup sees the bare name and learns of the empty file only
    // from the flag.
    folder.files.push_back({empty ? word.substr(1) : word, empty});
  }
  return folder;
}

// The answer written "file|random|sequence PATH/NAME ..." or "none", "!"
// before a file the caller sees empty.
std::string Answer(const LookupQuery& q, const LookupResult& r) {
  // Indexed by the value of LookupResult::Kind, so these words must stay in the order of that
  // enum; a new kind needs its word at the same place.
  static const char* const kKinds[] = {"none", "file", "random", "sequence"};
  std::string out = kKinds[static_cast<int>(r.kind)];
  // ShownFile::folder is an index into the query's folders, so q must be the query that produced
  // r. The files are written in the order of the result, which makes that order part of what a row
  // checks.
  for (const ShownFile& f : r.files) {
    // The mark goes before the path, not before the name as in a layout: an empty bullet.ans in
    // gfiles comes out as "!gfiles/bullet.ans".
    out += std::string(" ") + (f.empty ? "!" : "") + q.folders[f.folder].path +
           "/" + f.name;
  }
  return out;
}

// One row of a table. Rows are filled by position, so the order of these fields matters: `shown`
// is text in the form Answer writes, and `why` is the rule the row stands for, printed when it
// fails.
struct Case {
  BoardPackage package;
  const char* name;
  std::vector<std::string> folders;
  CallerTerminal terminal;
  const char* shown;
  const char* why;
};

// The values are ansi, utf8 and width, in the field order of CallerTerminal.
constexpr CallerTerminal kAnsi80{true, false, 80};
constexpr CallerTerminal kAnsi132{true, false, 132};
constexpr CallerTerminal kAnsi40{true, false, 40};
constexpr CallerTerminal kAscii{false, false, 80};
constexpr CallerTerminal kUtf8{true, true, 80};

// Runs each row as a query of its own, so no row depends on another. The extensions of the query
// are not set here and keep their defaults, .ANS and .ASC.
void RunTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The rows share one EXPECT_EQ, so without this trace a failure would not say which rule
    // broke.
    SCOPED_TRACE(c.why);
    LookupQuery q;
    q.package = c.package;
    q.name = c.name;
    // Folders go in as the row lists them: their order is the search order, and Answer looks paths
    // up by the same index.
    for (const std::string& layout : c.folders)
      q.folders.push_back(Folder(layout));
    q.terminal = c.terminal;
    // The right side is a std::string, so the text is compared and not the pointers. A row that
    // fails does not stop the rows after it.
    EXPECT_EQ(c.shown, Answer(q, LookUpDisplayFile(q)));
  }
}

constexpr BoardPackage kWwiv = BoardPackage::kWwiv;
constexpr BoardPackage kSbbs = BoardPackage::kSynchronet;
constexpr BoardPackage kMystic = BoardPackage::kMystic;
constexpr BoardPackage kEnigma = BoardPackage::kEnigma;

TEST(BbsLookupTest, Wwiv) {
  // Ends with the colon, so it stands alone as an empty menu set folder. Rows that add files start
  // them with a blank; without it the first name would run into the path.
  const std::string menu = "menus/wwiv/gfiles:";
  RunTable({
      {kWwiv,
       "bullet",
       {menu, "gfiles: bullet.ans bullet.msg"},
       kAnsi80,
       "file gfiles/bullet.ans",
       "ANSI callers get .ans"},
      {kWwiv,
       "bullet",
       {menu, "gfiles: bullet.ans bullet.msg"},
       kAscii,
       "file gfiles/bullet.msg",
       "others get .msg"},
      {kWwiv,
       "bullet",
       {menu, "gfiles: bullet.ans bullet.asc"},
       kAscii,
       "none",
       ".asc is never read"},
      {kWwiv,
       "bullet",
       {menu, "gfiles: bullet.msg bullet.asc"},
       kAnsi80,
       "file gfiles/bullet.msg",
       "an ANSI caller falls back on .msg"},
      {kWwiv,
       "bullet",
       {menu, "gfiles: bullet.b&w bullet.msg"},
       kAnsi80,
       "file gfiles/bullet.b&w",
       ".b&w before .msg"},
      {kWwiv,
       "bullet",
       {menu, "gfiles: BULLET.ANS"},
       kAnsi80,
       "none",
       "names are case-sensitive"},
      {kWwiv,
       "bullet",
       {menu, "gfiles: bullet.ans bullet.80.ans bullet.40.ans bullet.132.ans"},
       kAnsi80,
       "file gfiles/bullet.80.ans",
       "the widest variant not above the width"},
      {kWwiv,
       "bullet",
       {menu, "gfiles: bullet.ans bullet.132.ans"},
       kAnsi80,
       "file gfiles/bullet.ans",
       "a wider variant does not count"},
      {kWwiv,
       "bullet",
       {menu, "gfiles: bullet.80.ans"},
       kAnsi80,
       "none",
       "a variant counts only beside its base"},
      {kWwiv,
       "bullet",
       {menu + " bullet.msg", "gfiles: bullet.ans"},
       kAnsi80,
       "file menus/wwiv/gfiles/bullet.msg",
       "the menu set's folder first, whatever the extension"},
      {kWwiv,
       "welcome",
       {menu + " welcome.0 welcome.1 welcome.3", "gfiles: welcome.ans"},
       kAnsi80,
       "random menus/wwiv/gfiles/welcome.0 menus/wwiv/gfiles/welcome.1",
       "welcome.0 on: a pool of consecutive numbers, gfiles never shown"},
      {kWwiv,
       "welcome",
       {menu + " welcome.1", "gfiles: welcome.ans"},
       kAnsi80,
       "file gfiles/welcome.ans",
       "no welcome.0: no pool"},
      {kWwiv,
       "bullet",
       {menu + " bullet.0", "gfiles: bullet.ans"},
       kAnsi80,
       "file gfiles/bullet.ans",
       "only the welcome screen is random"},
      {kWwiv,
       "bullet",
       {menu, "gfiles: !bullet.ans bullet.msg"},
       kAnsi80,
       "file !gfiles/bullet.ans",
       "an empty file is still the one shown"},
  });
}

// Two width forms are told apart: .80col must equal the terminal's width, while .c80 also serves
// wider ones. In the logon sequence a gap after a found number ends it: logon4 is left out because
// logon3 is missing, yet logon and logon1 may both be absent.
TEST(BbsLookupTest, Synchronet) {
  const std::string text = "text/menu:";
  // Listed before the text folder in the rows that use it. With answer.msg here and answer.ans in
  // text/menu, an ANSI caller gets the latter: .ans is tried in both folders before .msg is tried
  // in either.
  const std::string mods = "mods/text/menu:";
  RunTable({
      {kSbbs,
       "answer",
       {text + " answer.ans answer.asc answer.msg"},
       kAnsi80,
       "file text/menu/answer.ans",
       "ANSI first"},
      {kSbbs,
       "answer",
       {text + " answer.ans answer.asc answer.msg"},
       kAscii,
       "file text/menu/answer.asc",
       ".asc first for ASCII terminals"},
      {kSbbs,
       "answer",
       {text + " answer.asc answer.msg"},
       kAnsi80,
       "file text/menu/answer.msg",
       ".msg before .asc for the others"},
      {kSbbs,
       "answer",
       {text + " ANSWER.ANS"},
       kAnsi80,
       "file text/menu/ANSWER.ANS",
       "any letter case"},
      {kSbbs,
       "answer",
       {text + " answer.ans answer.80col.ans"},
       kAnsi80,
       "file text/menu/answer.80col.ans",
       "the exact width first"},
      {kSbbs,
       "answer",
       {text + " answer.ans answer.80col.ans"},
       kAnsi132,
       "file text/menu/answer.ans",
       "another width: the base"},
      {kSbbs,
       "answer",
       {text + " answer.ans answer.c40.ans answer.c80.ans answer.c132.ans"},
       kAnsi80,
       "file text/menu/answer.c80.ans",
       "the largest c<N> not above the width"},
      {kSbbs,
       "answer",
       {text + " answer.c80.ans"},
       kAnsi40,
       "none",
       "no c<N> fits, no base"},
      {kSbbs,
       "answer",
       {text + " answer.c80.ans"},
       kAnsi80,
       "file text/menu/answer.c80.ans",
       "a width variant needs no base"},
      {kSbbs,
       "answer",
       {text + " answer.ans !answer.asc"},
       kAscii,
       "file !text/menu/answer.asc",
       "an empty twin blanks ASCII callers"},
      {kSbbs,
       "answer",
       {mods + " answer.msg", text + " answer.ans"},
       kAnsi80,
       "file text/menu/answer.ans",
       "mods wins one extension at a time, and .ans comes first"},
      {kSbbs,
       "answer",
       {mods + " answer.ans", text + " answer.ans"},
       kAnsi80,
       "file mods/text/menu/answer.ans",
       "mods' own NAME.ans"},
      {kSbbs,
       "welcome",
       {text + " welcome.ans welcome1.ans"},
       kAnsi80,
       "file text/menu/welcome.ans",
       "menu(\"welcome\") never reads welcome1"},
      {kSbbs,
       "logon",
       {text + " logon.ans logon1.ans logon2.msg logon4.ans"},
       kAnsi80,
       "sequence text/menu/logon.ans text/menu/logon1.ans text/menu/logon2.msg",
       "logon, logon1, logon2 ... one after the other, not at random"},
      {kSbbs,
       "logon",
       {text + " logon2.ans logon3.ans"},
       kAnsi80,
       "sequence text/menu/logon2.ans text/menu/logon3.ans",
       "logon and logon1 may be missing"},
      {kSbbs,
       "answer",
       {"text/menu/de:", text + " answer.ans"},
       kAnsi80,
       "file text/menu/answer.ans",
       "an empty language folder"},
      {kSbbs,
       "answer",
       {"text/menu/de: answer.msg", text + " answer.ans"},
       kAnsi80,
       "file text/menu/de/answer.msg",
       "the language folder first"},
  });
}

// The pool hangs on .an1: with .an1, .an2 and .an8 present each joins the base, while .an2 without
// .an1 leaves the base alone.
TEST(BbsLookupTest, Mystic) {
  const std::string theme = "themes/default/text:";
  RunTable({
      {kMystic,
       "prelogon",
       {theme + " prelogon.ans prelogon.asc"},
       kAnsi80,
       "file themes/default/text/prelogon.ans",
       "ANSI callers get .ans"},
      {kMystic,
       "prelogon",
       {theme + " prelogon.ans"},
       kAscii,
       "none",
       "an ASCII caller never gets .ans"},
      {kMystic,
       "prelogon",
       {theme + " prelogon.ans !prelogon.asc"},
       kAscii,
       "file !themes/default/text/prelogon.asc",
       "nor with an empty twin"},
      {kMystic,
       "prelogon",
       {theme + " PRELOGON.ANS"},
       kAnsi80,
       "none",
       "extensions in small letters, names case-sensitive"},
      {kMystic,
       "prelogon",
       {theme + " prelogon.ans prelogon.an1 prelogon.an2 prelogon.an8 "
                "prelogon.an9"},
       kAnsi80,
       "random themes/default/text/prelogon.ans "
       "themes/default/text/prelogon.an1 themes/default/text/prelogon.an2 "
       "themes/default/text/prelogon.an8",
       ".an1 on: Random(9) picks the base or .an1 to .an8; .an9 never"},
      {kMystic,
       "prelogon",
       {theme + " prelogon.ans prelogon.an2"},
       kAnsi80,
       "file themes/default/text/prelogon.ans",
       "no .an1: no pool"},
      {kMystic,
       "prelogon",
       {theme + " prelogon.asc prelogon.as1"},
       kAscii,
       "random themes/default/text/prelogon.asc "
       "themes/default/text/prelogon.as1",
       "ASCII callers: .as1 ..."},
      {kMystic,
       "prelogon",
       {theme, "text: prelogon.ans"},
       kAnsi80,
       "file text/prelogon.ans",
       "the system folder when the theme falls back"},
  });
}

// Only digits may stand between the name and the extension: CONNECT10.ans and connect01.PCB join
// the pool, CONNECTED.ANS does not, and CONNECT.DIZ fails on its extension. The first folder with
// a match ends the search, so one theme file keeps a whole art/general pool from showing.
TEST(BbsLookupTest, Enigma) {
  const std::string theme = "art/themes/luciano:";
  RunTable({
      {kEnigma,
       "CONNECT",
       {theme + " CONNECT.ANS"},
       kAnsi80,
       "file art/themes/luciano/CONNECT.ANS",
       "one file"},
      {kEnigma,
       "CONNECT",
       {theme + " CONNECT.ANS CONNECT10.ans connect01.PCB CONNECTED.ANS "
                "CONNECT.DIZ"},
       kAnsi80,
       "random art/themes/luciano/CONNECT.ANS art/themes/luciano/CONNECT10.ans "
       "art/themes/luciano/connect01.PCB",
       "NAME + any number, seven art types, any case"},
      {kEnigma,
       "CONNECT",
       {theme + " CONNECT.ANS !CONNECT.ASC"},
       kAnsi80,
       "random art/themes/luciano/CONNECT.ANS !art/themes/luciano/CONNECT.ASC",
       "the empty ASCII twin is in the pool"},
      {kEnigma,
       "CONNECT",
       {theme + " CONNECT.ANS CONNECT.UTF8ANS"},
       kUtf8,
       "file art/themes/luciano/CONNECT.UTF8ANS",
       "UTF-8 callers get only .utf8ans"},
      {kEnigma,
       "CONNECT",
       {theme + " CONNECT.ANS CONNECT.UTF8ANS"},
       kAnsi80,
       "file art/themes/luciano/CONNECT.ANS",
       "the others get it last"},
      {kEnigma,
       "CONNECT",
       {theme + " CONNECT.UTF8ANS"},
       kAnsi80,
       "file art/themes/luciano/CONNECT.UTF8ANS",
       "when nothing else matches"},
      {kEnigma,
       "WELCOME",
       {theme, "art/general: WELCOME1.ANS WELCOME2.ANS"},
       kAnsi80,
       "random art/general/WELCOME1.ANS art/general/WELCOME2.ANS",
       "art/general's shipped pair"},
      {kEnigma,
       "WELCOME",
       {theme + " welcome.ans", "art/general: WELCOME1.ANS"},
       kAnsi80,
       "file art/themes/luciano/welcome.ans",
       "the theme's file hides art/general"},
  });
}

// Names are asked for in capitals and found in small letters, so these packages match in any case.
// The last row shows an ANSI caller falling back on the ASCII extension.
TEST(BbsLookupTest, PlainPackages) {
  RunTable({
      {BoardPackage::kPcboard,
       "BULLET",
       {"display: bullet.ans bullet.asc"},
       kAnsi80,
       "file display/bullet.ans",
       "ANSI callers: ANSI="},
      {BoardPackage::kTalisman,
       "BULLET",
       {"display: bullet.ans bullet.asc"},
       kAscii,
       "file display/bullet.asc",
       "others: ASCII="},
      {BoardPackage::kNone,
       "BULLET",
       {"display: bullet.asc"},
       kAnsi80,
       "file display/bullet.asc",
       "an ASCII screen only"},
  });
}

// The results are written by hand, so a change in a package's lookup rules cannot break this test.
TEST(BbsLookupTest, HidingFiles) {
  LookupResult random{LookupResult::Kind::kRandom,
                      {{0, "a.ans", false}, {0, "a1.ans", false}}};
  // The pool's other file is returned, never the installed one. ShownFile compares folder, name
  // and empty flag, so all three must agree.
  EXPECT_EQ((std::vector<ShownFile>{{0, "a1.ans", false}}),
            random.HidingFiles(0, "a.ans"));
  LookupResult sequence{LookupResult::Kind::kSequence,
                        {{0, "logon.ans", false}, {0, "logon1.ans", false}}};
  // A sequence shows each of its files, so a member is hidden by none of the others.
  EXPECT_TRUE(sequence.HidingFiles(0, "logon.ans").empty());
  // The same name in folder 1 is another file and not in the sequence, so both files of the
  // sequence count as hiding it.
  EXPECT_EQ(2u, sequence.HidingFiles(1, "logon.ans").size());
  LookupResult one{LookupResult::Kind::kFile, {{0, "a.80.ans", false}}};
  // The width variant is shown in place of the base, so it is the one file hiding a.ans; asked
  // about itself, the answer is empty.
  EXPECT_EQ(1u, one.HidingFiles(0, "a.ans").size());
  EXPECT_TRUE(one.HidingFiles(0, "a.80.ans").empty());
  // A default result is kNone with no files: nothing is shown, so nothing hides the file either.
  EXPECT_TRUE(LookupResult{}.HidingFiles(0, "a.ans").empty());
}

}  // namespace
}  // namespace dayvex
