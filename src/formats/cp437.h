// The CP437 character set of DOS screens: each byte as its Unicode character
// in UTF-8, or as its nearest ASCII character.
#ifndef DAYVEX_FORMATS_CP437_H_
#define DAYVEX_FORMATS_CP437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace dayvex {

/// The Unicode character (as UTF-8) for one CP437 byte.
std::string_view Cp437ToUtf8(uint8_t byte);
/// A CP437 text as UTF-8.
std::string Cp437TextToUtf8(std::string_view text);

/// The nearest ASCII character of one CP437 byte, as the console shows it
/// outside a UTF-8 locale: "?" for a control byte (0-31, 127), box drawing
/// as "+", "-" and "|", the check mark as "v", letters without their
/// accents; one byte for one.
char Cp437ToAscii(uint8_t byte);

}  // namespace dayvex

#endif  // DAYVEX_FORMATS_CP437_H_
