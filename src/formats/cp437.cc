// The CP437 character set: each byte's Unicode character and its nearest
// ASCII.
#include "formats/cp437.h"

#include <array>

namespace dayvex {
namespace {

constexpr std::array<const char*, 256> kCp437 = {
    " ", "☺", "☻", "♥",      "♦", "♣", "♠",  "•", "◘",  "○", "◙", "♂", "♀", "♪",
    "♫", "☼", "►", "◄",      "↕", "‼", "¶",  "§", "▬",  "↨", "↑", "↓", "→", "←",
    "∟", "↔", "▲", "▼",      " ", "!", "\"", "#", "$",  "%", "&", "'", "(", ")",
    "*", "+", ",", "-",      ".", "/", "0",  "1", "2",  "3", "4", "5", "6", "7",
    "8", "9", ":", ";",      "<", "=", ">",  "?", "@",  "A", "B", "C", "D", "E",
    "F", "G", "H", "I",      "J", "K", "L",  "M", "N",  "O", "P", "Q", "R", "S",
    "T", "U", "V", "W",      "X", "Y", "Z",  "[", "\\", "]", "^", "_", "`", "a",
    "b", "c", "d", "e",      "f", "g", "h",  "i", "j",  "k", "l", "m", "n", "o",
    "p", "q", "r", "s",      "t", "u", "v",  "w", "x",  "y", "z", "{", "|", "}",
    "~", "⌂", "Ç", "ü",      "é", "â", "ä",  "à", "å",  "ç", "ê", "ë", "è", "ï",
    "î", "ì", "Ä", "Å",      "É", "æ", "Æ",  "ô", "ö",  "ò", "û", "ù", "ÿ", "Ö",
    "Ü", "¢", "£", "¥",      "₧", "ƒ", "á",  "í", "ó",  "ú", "ñ", "Ñ", "ª", "º",
    "¿", "⌐", "¬", "½",      "¼", "¡", "«",  "»", "░",  "▒", "▓", "│", "┤", "╡",
    "╢", "╖", "╕", "╣",      "║", "╗", "╝",  "╜", "╛",  "┐", "└", "┴", "┬", "├",
    "─", "┼", "╞", "╟",      "╚", "╔", "╩",  "╦", "╠",  "═", "╬", "╧", "╨", "╤",
    "╥", "╙", "╘", "╒",      "╓", "╫", "╪",  "┘", "┌",  "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π",      "Σ", "σ", "µ",  "τ", "Φ",  "Θ", "Ω", "δ", "∞", "φ",
    "ε", "∩", "≡", "±",      "≥", "≤", "⌠",  "⌡", "÷",  "≈", "°", "∙", "·", "√",
    "ⁿ", "²", "■", "\u00a0",
};

// The nearest ASCII of CP437 0x80-0xFF, one character each.
constexpr std::string_view kCp437HighAscii =
    "CueaaaaceeeiiiAA"  // 0x80 Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUcLYPf"  // 0x90 É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao?--\?\?!<>"  // 0xA0 á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "###|++++++|+++++"  // 0xB0 ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "++++-++++++++-++"  // 0xC0 └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "+++++++++++#####"  // 0xD0 ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "asGpSsutFOOd8fen"  // 0xE0 α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "=+><()/~o..vn2# ";  // 0xF0 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ nbsp
static_assert(kCp437HighAscii.size() == 128);

}  // namespace

std::string_view Cp437ToUtf8(uint8_t byte) { return kCp437[byte]; }

std::string Cp437TextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out += kCp437[static_cast<uint8_t>(c)];
  return out;
}

char Cp437ToAscii(uint8_t byte) {
  if (byte < 32 || byte == 127) return '?';
  if (byte < 128) return static_cast<char>(byte);
  return kCp437HighAscii[byte - 128u];
}

}  // namespace dayvex
