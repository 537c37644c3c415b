// The Latin-1 character table: class, lower case and upper case per byte.
#include <array>

#include "sound/SoundInternal.h"

namespace trv::sound {
namespace {

// 170, 181 and 186 are the letters outside the main ranges; the gaps at 215 and 247 are the
// multiplication and division signs.
constexpr bool isLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 170 || c == 181 || c == 186 ||
         (c >= 192 && c <= 214) || (c >= 216 && c <= 246) || c >= 248;
}
constexpr bool isSpace(int c) { return (c >= 9 && c <= 13) || c == 32 || c == 160; }
// Leaves out 223, a lower-case letter that has no capital in Latin-1: adding 32 would turn it into
// 255, a different letter.
constexpr bool hasLower(int c) { return (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222); }
constexpr bool hasUpper(int c) { return (c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254); }

constexpr std::array<uint8_t, TRV_SOUND_ASCII_TABLE_SIZE> build() {
  std::array<uint8_t, TRV_SOUND_ASCII_TABLE_SIZE> t{};
  for (int c = 0; c < 256; ++c) {
    // Three bytes per character, so 'A' (65) fills 195 to 197 with 0, 97, 65; digits and
    // punctuation get class 2.
    t[3 * c] = isLetter(c) ? 0 : isSpace(c) ? 1 : 2;
    t[3 * c + 1] = uint8_t(hasLower(c) ? c + 32 : c);
    t[3 * c + 2] = uint8_t(hasUpper(c) ? c - 32 : c);
  }
  return t;
}

}  // namespace

constinit const std::array<uint8_t, TRV_SOUND_ASCII_TABLE_SIZE> kCharTable = build();

}  // namespace trv::sound

// The caller's table must have room for TRV_SOUND_ASCII_TABLE_SIZE bytes.
extern "C" TRV_API int InitASCIItable(uint8_t *table) {
  if (table == nullptr) return kTrvErrNullArg;
  MemMove(table, trv::sound::kCharTable.data(), TRV_SOUND_ASCII_TABLE_SIZE);
  return kTrvOk;
}
