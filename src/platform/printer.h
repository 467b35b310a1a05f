// The printer LPT1: a byte sink with the print-zone conventions.
#ifndef DAYVEX_PLATFORM_PRINTER_H_
#define DAYVEX_PLATFORM_PRINTER_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/zone_writer.h"

namespace dayvex {

/// Line breaks are CR LF. Texts are CP437 bytes.
class Printer : public ZoneWriter {
 public:
  /// Writes bytes as they are (a form feed, for instance).
  virtual void WriteRaw(std::string_view bytes) = 0;
  /// Finishes the print job. Throws a service error when the printer fails.
  virtual void Close() = 0;
};

/// How long a printer device may take no data before the job ends with
/// kDeviceTimeout.
inline constexpr std::chrono::milliseconds kPrinterTimeout{30000};

/// Where LPT1 goes.
struct PrinterTarget {
  /// A file or device that gets the raw CP437 bytes; a regular file is
  /// created or truncated. Empty: the system print spooler.
  std::string device;
  /// For the spooler: the queue (`lp -d`); none: the queue lp chooses
  /// itself (LPDEST, PRINTER, the default queue).
  std::optional<std::string> queue;
  /// The directories, ":"-separated as in PATH, searched for `lp`.
  std::string search_path;
  /// The longest time a device, a FIFO or lp may take no data. Tests
  /// shorten it.
  std::chrono::milliseconds timeout = kPrinterTimeout;
};

/// The target from the environment: DAYVEX_PRINTER (unset or empty: the
/// spooler's own choice of queue; "queue:NAME": the spooler's queue NAME;
/// anything else: a file or device) and PATH (unset: "/bin:/usr/bin").
PrinterTarget PrinterTargetFromEnvironment();

/// Opens LPT1 on `target`.
///
/// A device or file is opened without blocking: a FIFO without a reader is
/// waited for, and a device or FIFO that takes no data for
/// `target.timeout` is kDeviceTimeout. A name in a missing directory is
/// kPathNotFound; other failures to open or write are the errno's service
/// error (ThrowSystemError).
///
/// For the spooler, starts `lp` (no shell) with the report on its standard
/// input as a text/plain job in ASCII: each CP437 character becomes its
/// nearest ASCII character (the check mark "v", box drawing "+ - |"),
/// because a text-only queue's filter drops the whole job at the first
/// character its printer's encoding lacks. CR LF line breaks and form feeds
/// are kept. lp's own line with the job id goes to standard output. A
/// non-zero exit of lp is kDeviceFault at Close. Throws kDeviceUnavailable
/// naming DAYVEX_PRINTER when no lp is found, and kBadFileName naming
/// DAYVEX_PRINTER for a queue name that is empty or holds blanks, control
/// characters, "/" or "#". Writing to an lp that has quit needs SIGPIPE
/// ignored, as the terminal console sets it.
[[gnu::cold]] std::unique_ptr<Printer> OpenPrinter(const PrinterTarget& target);

/// OpenPrinter(PrinterTargetFromEnvironment()).
[[gnu::cold]] std::unique_ptr<Printer> OpenSystemPrinter();

}  // namespace dayvex

#endif  // DAYVEX_PLATFORM_PRINTER_H_
