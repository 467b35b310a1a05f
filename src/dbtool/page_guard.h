// What `dayvex-db calendar --html FILE` may write over: its own earlier page,
// a new file, or (with --force) another file, but never a file the board
// itself uses.
#ifndef DAYVEX_DBTOOL_PAGE_GUARD_H_
#define DAYVEX_DBTOOL_PAGE_GUARD_H_

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "dbtool/board.h"
#include "holidaydb/record.h"
#include "platform/file_system.h"

namespace dayvex {

/// The comment every calendar page carries near its start, by which a later
/// calendar knows the file for one of its own pages.
inline constexpr std::string_view kPageMarker =
    "<!-- dayvex-db calendar page: dayvex-db calendar --html may replace "
    "this file -->";

/// `page` with the marker on the line after its DOCTYPE (or first).
std::string WithPageMarker(std::string page);

/// Throws InputError when the page must not be written to `name` (read
/// through `files`): a file the board uses (DAYVEX.INI, DAYVEX.DAT and its
/// text DAYVEX.TXT, the lock, the archive, a screen file of the database, a
/// display file of a target), whatever `force` says; or an existing file of
/// at least one byte that holds no marker, unless `force`. Standard output,
/// devices and FIFOs (written in place, nothing replaced) pass.
void RefusePageTarget(FileSystem& files, BoardFiles& board,
                      const Settings& settings,
                      const std::vector<HolidayRecord>& table,
                      const std::string& name, bool force);

}  // namespace dayvex

#endif  // DAYVEX_DBTOOL_PAGE_GUARD_H_
