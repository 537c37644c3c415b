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
    if constexpr (Order == BitOrder::kMsbFirst) {
      // A byte's free bits at a time: a dictionary stream is tens of
      // megabytes of codes.
      if (width < 64) value &= (uint64_t(1) << width) - 1;
      while (width > 0) {
        const unsigned used = unsigned(count_ % 8);
        if (used == 0) bytes_.push_back(0);
        const unsigned take = width < 8 - used ? width : 8 - used;
        bytes_.back() |= uint8_t(((value >> (width - take)) & ((1u << take) - 1)) << (8 - used - take));
        width -= take;
        count_ += take;
      }
    } else {
      for (unsigned i = width; i-- > 0;) putBit((value >> i) & 1);
    }
  }
  // A sequence of bits, one per element (0 or non-zero), in order.
  template <class Bits>
  void putBits(const Bits &bits) {
    for (auto b : bits) putBit(b != 0);
  }
  // Every bit of other, after the bits written so far.
  void append(const BitWriter &other) { appendRange(other, 0, other.count_); }
  // Bits [from, from + count) of other.
  void appendRange(const BitWriter &other, uint64_t from, uint64_t count) {
    if constexpr (Order == BitOrder::kMsbFirst) {
      while (count >= 56) {
        put(other.peek56(from), 56);
        from += 56, count -= 56;
      }
      if (count) put(other.peek56(from) >> (56 - count), unsigned(count));
    } else {
      for (uint64_t i = 0; i < count; ++i) putBit(other.bit(from + i));
    }
  }
  bool bit(uint64_t i) const {
    const uint8_t b = bytes_[size_t(i / 8)];
    return Order == BitOrder::kMsbFirst ? (b >> (7 - i % 8)) & 1 : (b >> (i % 8)) & 1;
  }
  uint64_t bitCount() const { return count_; }
  // Most significant first order: the 56 bits from bit i on, zeros past the end.
  uint64_t peek56(uint64_t i) const {
    uint64_t v = 0;
    const size_t at = size_t(i / 8);
    for (size_t k = 0; k < 8; ++k) v = v << 8 | (at + k < bytes_.size() ? bytes_[at + k] : 0);
    return (v << (i % 8)) >> 8;
  }
  const std::vector<uint8_t> &bytes() const { return bytes_; }
  // Hands out the bytes and starts again empty.
  std::vector<uint8_t> take() {
    std::vector<uint8_t> out;
    out.swap(bytes_);
    count_ = 0;
    return out;
  }
  void clear() {
    bytes_.clear();
    count_ = 0;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t count_ = 0;
};

using MsbBitWriter = BitWriter<BitOrder::kMsbFirst>;
using LsbBitWriter = BitWriter<BitOrder::kLsbFirst>;

}  // namespace trvtools

#endif
