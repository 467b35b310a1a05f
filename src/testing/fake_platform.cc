// The fake platform.
#include "testing/fake_platform.h"

#include <memory>

namespace dayvex::testing {
namespace {

// A printer whose bytes go into a string the test keeps.
class KeptPrinter final : public Printer {
 public:
  explicit KeptPrinter(std::string& bytes) : bytes_(bytes) {}
  void WriteRaw(std::string_view bytes) override { bytes_ += bytes; }
  void Close() override {}

 protected:
  void Emit(std::string_view cp437) override { bytes_ += cp437; }
  void EmitLineBreak() override { bytes_ += "\r\n"; }

 private:
  std::string& bytes_;
};

}  // namespace

// `platform` is declared after the fakes, so they are already built when platform_over runs here.
FakePlatform::FakePlatform(CivilDate today)
    : date(today), platform(platform_over(files)) {}

Platform FakePlatform::platform_over(FileSystem& over) {
  Platform p{over, console, speaker};
  // The callbacks read the fields when called, so a test may change `date` or `seed` after
  // construction. They hold `this`, so the FakePlatform must outlive every Platform made from it.
  p.today = [this] { return date; };
  p.seed = [this] { return seed; };
  p.open_printer = [this]() -> std::unique_ptr<Printer> {
    ++printers_opened;
    // All jobs append to `printed` with nothing between them; `printers_opened` tells how many
    // there were.
    return std::make_unique<KeptPrinter>(printed);
  };
  p.warn = [this](const std::string& line) { warnings.push_back(line); };
  return p;
}

}  // namespace dayvex::testing
