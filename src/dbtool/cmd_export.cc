// `dayvex-db export`: DAYVEX.DAT as the text table that import reads back.
#include <algorithm>

#include "dbtool/command_io.h"
#include "dbtool/commands.h"
#include "dbtool/db_text.h"
#include "holidaydb/record.h"

namespace dayvex {
namespace {

// The first line of every text export.
constexpr std::string_view kExportFirstLine = "# DAYVEX.DAT as text";

// The database a command names: a DAYVEX.DAT, or a board folder holding
// one; --board DIR, or the current folder's, when none is named.
std::string DatabaseName(FileSystem& files, const CommandLine& line,
                         const std::string* named) {
  if (named != nullptr) {
    if (line.Has("board")) {
      throw UsageError{"the database is given twice: --board and " + *named};
    }
    if (files.IsDirectory(*named)) return InBoard(*named, "DAYVEX.DAT");
    return *named;
  }
  return InBoard(line.Board(line.args.size()), "DAYVEX.DAT");
}

// An output that is the input itself: the arguments of import in export.
void RefuseOutputIsInput(FileSystem& files, const std::string& input,
                         const std::string& out) {
  if (!IsStandardOutput(out) && SameExistingFile(files, input, out)) {
    throw InputError{"export: " + out +
                     " is the input itself; nothing written (--force "
                     "writes it anyway)"};
  }
}

// A text file read as a database: only text bytes, and record 1's count
// word (two letters) claims more records than its size could hold.
void RefuseNonDatabase(const std::string& input,
                       const std::vector<uint8_t>& data) {
  // Record 1's month word holds the record count.
  const int count = data.size() >= kRecordSize
                        ? DecodeRecord(std::span<const uint8_t, kRecordSize>(
                                           data.data(), kRecordSize))
                              .month
                        : 0;
  const bool text_only = std::all_of(data.begin(), data.end(), [](uint8_t c) {
    return c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c < 127);
  });
  if (data.size() < kRecordSize ||
      (text_only && static_cast<std::size_t>(std::max(count, 0)) * kRecordSize >
                        data.size() + kRecordSize - 1)) {
    throw InputError{"export: " + input + " (" + std::to_string(data.size()) +
                     " bytes) does not look like a DAYVEX.DAT: its record "
                     "count does not fit its size; nothing written (--force "
                     "exports it anyway)"};
  }
}

// An existing output that is not an earlier text export.
void RefuseForeignOutput(FileSystem& files, const std::string& out) {
  if (IsStandardOutput(out)) return;
  try {
    FileInfo info = files.Stat(out);
    if (info.regular() && info.size > 0) {
      std::vector<uint8_t> head =
          files.ReadPrefix(out, kExportFirstLine.size());
      if (Text(head) != kExportFirstLine) {
        throw InputError{"export: " + out +
                         " exists and is not a text export of a database; "
                         "nothing written (--force replaces it)"};
      }
    }
  } catch (const Error&) {
    // What cannot be looked at is reported by the write itself.
  }
}

int Run(const CommandContext& c) {
  const CommandLine& line = c.line;
  if (line.args.size() > 2) {
    throw UsageError{"export: wrong number of arguments"};
  }
  const std::string input =
      DatabaseName(c.files, line, line.args.empty() ? nullptr : &line.args[0]);
  const std::string out = line.args.size() > 1 ? line.args[1] : "-";
  std::vector<uint8_t> data = ReadInput(c.files, input);
  if (!line.Has("force")) {
    RefuseOutputIsInput(c.files, input, out);
    RefuseNonDatabase(input, data);
    RefuseForeignOutput(c.files, out);
  }
  WriteOutput(c.files, out, Bytes(ExportText(data)));
  return kExitOk;
}

constexpr OptionEntry kOptions[] = {
    {"force", 'f', "",
     "write even over a file that is not a text export, or an input that "
     "does not look like a database"},
};

}  // namespace

const Command& ExportCommand() {
  static constexpr Command kCommand{
      "export",
      "export DAYVEX.DAT [OUT] [--force]\n"
      "export [BOARD [OUT]] [--force]",
      "the database as a text table",
      "Writes DAYVEX.DAT (the board's, or the file named) as a text table,\n"
      "one record a line, to OUT, or to standard output without OUT or with\n"
      "\"-\". import reads it back: export then import gives the same file\n"
      "byte for byte. An existing OUT that is not an earlier export, an OUT\n"
      "that is the input, and an input that does not look like a database\n"
      "are refused unless --force.\n"
      "\n"
      "Example:\n"
      "  dayvex-db export /srv/bbs/dayvex DAYVEX.TXT\n",
      kOptions,
      Run};
  return kCommand;
}

}  // namespace dayvex
