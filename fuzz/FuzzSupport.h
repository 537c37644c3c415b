// Pieces shared by every fuzz target, its seed generator and its replay test.
// Each target defines fuzzOne (one input through the exported functions, as a
// host would call them) and fuzzSeeds (valid inputs made by the project's own
// writers); the same two functions run under libFuzzer and in the test suite.
#ifndef TARVIK_FUZZ_FUZZSUPPORT_H
#define TARVIK_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/resdb/ResourceDbWriter.h"

namespace trvfuzz {

using trvtools::Bytes;

// One input; returns 0 (libFuzzer's "keep going").
int fuzzOne(const uint8_t *data, size_t size);
// The target's seed inputs.
std::vector<Bytes> fuzzSeeds();

// Identifier of the scratch database: the engine opens scratchFolder() +
// "fuzz.prc".
constexpr uint32_t kScratchId = trvtools::identifier("fuzz");

// A folder of this process alone (in /dev/shm when there is one), made on
// first use and removed at exit. Ends with "/".
const std::string &scratchFolder();

// Replaces the scratch database with these bytes. Aborts when the file cannot
// be written: a harness that cannot write tests nothing.
void writeScratch(const uint8_t *data, size_t size);
inline void writeScratch(const Bytes &b) { writeScratch(b.data(), b.size()); }

// A broken promise of the code under test: prints what and aborts, so the
// fuzzer keeps the input and the replay test fails on it.
[[noreturn]] void fail(const char *what, const char *file, int line);
#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) ::trvfuzz::fail(#cond, __FILE__, __LINE__); \
  } while (0)

// While one lives, what is allocated is never reported as a leak: for what a
// target makes once and keeps for its life (the engine's packed records
// hold pointers at addresses a leak checker does not scan).
class KeptAllocations {
 public:
  KeptAllocations();
  ~KeptAllocations();
  KeptAllocations(const KeptAllocations &) = delete;
  KeptAllocations &operator=(const KeptAllocations &) = delete;
};

// Reads every byte of a block the engine claims is n bytes long, so the
// sanitizer sees a block that is shorter; returns a sum so it is not elided.
uint32_t touch(const void *p, size_t n);

// Units of s before its terminator, looking at max units at the most: max
// when the text has no terminator within them.
inline size_t unitLength(const uint16_t *s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

// Splits one fuzz input into the pieces a target needs. Past the end every
// read gives zero bytes, so any input is a valid split.
class Input {
 public:
  Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
  size_t left() const { return size_t(end_ - p_); }
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  // The next n bytes (fewer when the input ends).
  Bytes bytes(size_t n);
  // A length-prefixed piece: one byte of length (up to max), then the bytes.
  Bytes piece(size_t max = 255);
  // Everything that is left.
  Bytes rest();

 private:
  const uint8_t *p_, *end_;
};

// Seeds whose fields are written in the order Input reads them.
class SeedWriter {
 public:
  SeedWriter &u8(uint8_t v);
  SeedWriter &u16(uint16_t v);
  SeedWriter &u32(uint32_t v);
  SeedWriter &bytes(const Bytes &b);
  SeedWriter &piece(const Bytes &b);  // one length byte, then the bytes
  const Bytes &done() const { return out_; }

 private:
  Bytes out_;
};

// A terminated copy of the text at the start of b, in a block of exactly its
// length plus the terminator: the bytes up to the first zero, or the
// machine-order units up to the first zero unit. len receives the length.
std::unique_ptr<uint8_t[]> byteText(const Bytes &b, size_t &len);
std::unique_ptr<uint16_t[]> unitText(const Bytes &b, size_t &len);

// Byte images of text, for building seeds.
Bytes utf16Bytes(const std::u16string &s);  // machine byte order, no terminator
Bytes textBytes(const std::string &s);

}  // namespace trvfuzz

#endif
