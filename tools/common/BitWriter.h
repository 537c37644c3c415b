// The one bit writer of the compilers. Dictionary streams are written most
// significant bit first within each byte, the sound word list least
// significant first; the order is a template argument so both share the code.
#ifndef TARVIK_TOOLS_COMMON_BITWRITER_H
#define TARVIK_TOOLS_COMMON_BITWRITER_H

#include <cstdint>
#include <vector>

namespace trvtools {

enum class BitOrder { kMsbFirst, kLsbFirst };

template <BitOrder Order>
class BitWriter {
 public:
  void putBit(bool bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= uint8_t(Order == BitOrder::kMsbFirst ? 0x80 >> (count_ % 8) : 1 << (count_ % 8));
    ++count_;
  }
  // The low `width` bits of value (at most 64), the most significant of them first.
  void put(uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;) putBit((value >> i) & 1);
  }
  // A sequence of bits, one per element (0 or non-zero), in order.
  template <class Bits>
  void putBits(const Bits &bits) {
    for (auto b : bits) putBit(b != 0);
  }
  // Every bit of other, after the bits written so far.
  void append(const BitWriter &other) {
    for (uint64_t i = 0; i < other.count_; ++i) putBit(other.bit(i));
  }
  bool bit(uint64_t i) const {
    const uint8_t b = bytes_[size_t(i / 8)];
    return Order == BitOrder::kMsbFirst ? (b >> (7 - i % 8)) & 1 : (b >> (i % 8)) & 1;
  }
  uint64_t bitCount() const { return count_; }
  const std::vector<uint8_t> &bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t count_ = 0;
};

using MsbBitWriter = BitWriter<BitOrder::kMsbFirst>;
using LsbBitWriter = BitWriter<BitOrder::kLsbFirst>;

}  // namespace trvtools

#endif
