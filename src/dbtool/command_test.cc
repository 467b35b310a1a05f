// The command line of a dayvex-db command: the GNU forms getopt_long reads,
// the board folder given either way, and the errors a mistyped line gets.
#include "dbtool/command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbtool/commands.h"

namespace dayvex {
namespace {

// A handler to fill the row below; the tests stop at parsing and do not run it.
int Nothing(const CommandContext&) { return 0; }

// One option of each shape: a value with a short letter, a value with a long name only, and a
// flag.
constexpr OptionEntry kOptions[] = {
    {"target", 't', "N", "a number"},
    {"html", 0, "FILE", "a file"},
    {"force", 'f', "", "a flag"},
};
constexpr Command kCommand{"try",  "try ARG", "a test",
                           "help", kOptions,  Nothing};

// Short options are stored under their long names, so "-t2" and "--target=2" compare equal. The
// cases also fix that options may follow arguments, that a value is split off at the first "=",
// that "--" turns the rest into arguments, that "--tar" is completed to "--target", and that the
// last of two values wins. "--board" is accepted although kOptions does not list it.
TEST(CommandTest, ReadsTheGnuForms) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> args;
    std::map<std::string, std::string, std::less<>> options;
  } cases[] = {
      {{"2027", "--target=2"}, {"2027"}, {{"target", "2"}}},
      {{"--target", "2", "2027"}, {"2027"}, {{"target", "2"}}},
      {{"-t2", "2027", "-f"}, {"2027"}, {{"target", "2"}, {"force", ""}}},
      {{"2027", "--html=a=b.html", "board"},
       {"2027", "board"},
       {{"html", "a=b.html"}}},
      {{"2027", "--", "--force", "-"}, {"2027", "--force", "-"}, {}},
      {{"--board=x", "2027"}, {"2027"}, {{"board", "x"}}},
      {{"--tar", "3", "--target", "1"}, {}, {{"target", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    CommandLine line = ParseCommandLine(kCommand, c.words);
    EXPECT_EQ(c.args, line.args);
    EXPECT_EQ(c.options, line.options);
  }
}

// A fault in a short option with a known letter is reported under the long name: "-t" without its
// value complains of "--target".
TEST(CommandTest, MistypedLinesAreUsageErrors) {
  struct Case {
    std::vector<std::string> words;
    const char* message;
  } cases[] = {
      {{"--week"}, "try: unknown option \"--week\""},
      {{"-x"}, "try: unknown option \"-x\""},
      {{"--target"}, "try: --target needs a value"},
      {{"-t"}, "try: --target needs a value"},
      {{"--force=yes"}, "try: --force takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    try {
      ParseCommandLine(kCommand, c.words);
      // Without this a line that parses would pass unnoticed. It records the failure and lets the
      // other cases run.
      ADD_FAILURE() << "no error";
    } catch (const UsageError& e) {
      EXPECT_EQ(c.message, e.message);
    }
  }
}

TEST(CommandTest, TheBoardFolderComesOneWay) {
  // Parsing accepts both ways at once; the clash is raised by Board(1), whose argument is the
  // place of the folder among the arguments, here after "2027".
  CommandLine both = ParseCommandLine(kCommand, {"2027", "b", "--board", "c"});
  EXPECT_THROW(both.Board(1), UsageError);
  EXPECT_EQ("c", ParseCommandLine(kCommand, {"2027", "-b", "c"}).Board(1));
  EXPECT_EQ("b", ParseCommandLine(kCommand, {"2027", "b"}).Board(1));
  EXPECT_EQ("", ParseCommandLine(kCommand, {"2027"}).Board(1));
}

TEST(CommandTest, EveryCommandExplainsItselfWithAnExample) {
  for (const Command* c : AllCommands()) {
    SCOPED_TRACE(std::string(c->name));
    // FindCommand returns the first row with the name, so a second row of the same name fails
    // here.
    EXPECT_EQ(c, FindCommand(c->name));
    const std::string help = CommandHelp(*c);
    EXPECT_TRUE(help.starts_with("Usage: dayvex-db " + std::string(c->name)));
    EXPECT_THAT(help, ::testing::HasSubstr("Example"));
    EXPECT_THAT(help,
                ::testing::HasSubstr("  dayvex-db " + std::string(c->name)));
    EXPECT_THAT(help, ::testing::HasSubstr("--board=DIR"));
    for (std::string_view line : {help}) {
      std::size_t start = 0;
      while (start < line.size()) {
        std::size_t end = line.find('\n', start);
        // `end` is the newline itself, so it is not counted in the 79.
        EXPECT_LE(end - start, 79u) << line.substr(start, end - start);
        start = end + 1;
      }
    }
  }
}

// The usage of each command shows every option of its table, with its
// value, and no option the command does not take.
TEST(CommandTest, EveryUsageShowsTheOptionsOfItsTable) {
  for (const Command* c : AllCommands()) {
    SCOPED_TRACE(std::string(c->name));
    std::string usage;
    // The newline after each line also gives the search for the end of an option name below
    // something to stop at.
    for (const std::string& line : SynopsisLines(*c)) usage += line + "\n";
    for (const OptionEntry& o : c->options) {
      // Options are expected in brackets with a blank before the value, as in "[--target N".
      std::string shown = "[--" + std::string(o.long_name);
      if (!o.value.empty()) shown += " " + std::string(o.value);
      EXPECT_THAT(usage, ::testing::HasSubstr(shown));
    }
    for (std::size_t at = usage.find("--"); at != std::string::npos;
         at = usage.find("--", at + 2)) {
      // In "[--target N]" the dashes are at 1 and the blank at 9, so the name is the 6 characters
      // from 3 on: "target".
      const std::size_t end = usage.find_first_of(" ]\n", at);
      const std::string name = usage.substr(at + 2, end - at - 2);
      bool known = false;
      for (const OptionEntry& o : c->options) known |= o.long_name == name;
      EXPECT_TRUE(known) << "--" << name;
    }
    // A form too long for a line goes on under the words of its first.
    const std::vector<std::string> lines = UsageLines(*c, "Usage: ");
    EXPECT_TRUE(lines.at(0).starts_with("Usage: dayvex-db "));
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 79u) << line;
      // Three starts are allowed: the first form, a further form with seven blanks in place of
      // "Usage: ", and a continued line with at least 18 blanks.
      EXPECT_TRUE(line.starts_with("Usage: dayvex-db ") ||
                  line.starts_with("       dayvex-db ") ||
                  line.starts_with(std::string(18, ' ')))
          << line;
    }
  }
}

}  // namespace
}  // namespace dayvex
