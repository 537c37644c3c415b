// Unaligned, endian-explicit reads and writes of byte buffers. Every decoder of
// file data goes through these, never through a cast pointer.
#ifndef TARVIK_SUPPORT_BYTE_ORDER_H
#define TARVIK_SUPPORT_BYTE_ORDER_H

#include <cstdint>

namespace trv {

constexpr uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
constexpr uint32_t be32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
constexpr uint64_t be64(const uint8_t *p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }
constexpr uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
constexpr uint32_t le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void putLe16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void putLe32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace trv

#endif
