// Byte layout of a DAYVEX.DAT record.
#include "holidaydb/record.h"

namespace dayvex {
namespace {

void PutWord(std::array<uint8_t, kRecordSize>& bytes, std::size_t offset,
             int16_t value) {
  auto bits = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<uint8_t>(bits & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(bits >> 8);
}

void PutText(std::array<uint8_t, kRecordSize>& bytes, std::size_t offset,
             std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes[offset + i] =
        i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '};
  }
}

}  // namespace

std::array<uint8_t, kRecordSize> EncodeRecord(const HolidayRecord& record) {
  std::array<uint8_t, kRecordSize> bytes{};
  PutText(bytes, 0, kNameWidth, record.name);
  PutText(bytes, 30, kScreenFileWidth, record.screenFile);
  PutWord(bytes, 42, record.reserved);
  PutWord(bytes, 44, record.off);
  PutWord(bytes, 46, record.ruleType);
  PutWord(bytes, 48, record.month);
  PutWord(bytes, 50, record.day);
  PutWord(bytes, 52, record.param1);
  PutWord(bytes, 54, record.param2);
  return bytes;
}

}  // namespace dayvex
