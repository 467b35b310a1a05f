// Byte layout of a DAYVEX.DAT record.
#include "holidaydb/record.h"

namespace dayvex {
namespace {

int16_t Word(std::span<const uint8_t, kRecordSize> bytes, std::size_t offset) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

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

HolidayRecord DecodeRecord(std::span<const uint8_t, kRecordSize> bytes) {
  // Built in place: the texts are made once, from the record's bytes.
  const char* text = reinterpret_cast<const char*>(bytes.data());
  return HolidayRecord{.name = {text, kNameWidth},
                       .screenFile = {text + 30, kScreenFileWidth},
                       .reserved = Word(bytes, 42),
                       .off = Word(bytes, 44),
                       .ruleType = Word(bytes, 46),
                       .month = Word(bytes, 48),
                       .day = Word(bytes, 50),
                       .param1 = Word(bytes, 52),
                       .param2 = Word(bytes, 54)};
}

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
