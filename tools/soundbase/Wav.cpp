// WAV input: only what the encoder takes unchanged (16 kHz, mono, 16-bit
// PCM), so nothing is resampled or mixed behind the user's back.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <new>

#include "sound/SoundFormat.h"
#include "support/byte_order.h"
#include "tools/soundbase/SoundBaseCompiler.h"

namespace trvtools {
namespace {

using trv::le16;
using trv::le32;

constexpr uint32_t kRate = trv::sound::format::kSampleRate;  // recordings are coded as they come
constexpr uint16_t kFormatPcm = 1;
// An extensible header keeps the real format code in the first two bytes of its subformat field,
// at offset 24 of the chunk's body.
constexpr uint16_t kFormatExtensible = 0xFFFE;

using File = std::unique_ptr<FILE, int (*)(FILE *)>;

// A short read counts as a failure, so a true result means all n bytes of out are filled.
bool readAt(FILE *f, uint64_t at, uint8_t *out, size_t n) {
  return std::fseek(f, long(at), SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

// Walks the chunks up to the data chunk, reading only chunk headers and the
// format, so a length costs a few small reads whatever the recording's size.
// Returns the reason the file is refused, or empty with the data chunk's
// offset and size.
std::string locateData(FILE *f, uint64_t &dataAt, uint32_t &dataBytes) {
  if (std::fseek(f, 0, SEEK_END) != 0) return "read error";
  const long end = std::ftell(f);
  if (end < 0) return "read error";
  const uint64_t fileSize = uint64_t(end);
  uint8_t riff[12];
  if (fileSize < 12 || !readAt(f, 0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return "not a RIFF WAVE file";
  bool haveFormat = false;
  for (uint64_t at = 12; at < fileSize;) {
    uint8_t chunk[8];
    if (fileSize - at < 8) return "truncated chunk header";
    if (!readAt(f, at, chunk, 8)) return "read error";
    const uint32_t size = le32(chunk + 4);
    // The header check above leaves at least 8 bytes after at, so this subtraction cannot wrap.
    const uint64_t room = fileSize - at - 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The declared size and the bytes left in the file must both cover the 16 bytes that end
      // with the sample width.
      if (size < 16 || room < 16) return "truncated format chunk";
      uint8_t fmt[26] = {};
      // 26 bytes reach just past the subformat's code. A plain 16-byte chunk gives want = 16, and
      // the rest of fmt stays zero.
      const size_t want = size_t(std::min<uint64_t>({size, room, sizeof fmt}));
      if (!readAt(f, at + 8, fmt, want)) return "read error";
      uint16_t format = le16(fmt);
      if (format == kFormatExtensible && want >= 26) format = le16(fmt + 24);
      const uint16_t channels = le16(fmt + 2), bits = le16(fmt + 14);
      const uint32_t rate = le32(fmt + 4);
      if (format != kFormatPcm) return "compressed (format " + std::to_string(format) + "), need PCM";
      if (channels != 1) return std::to_string(channels) + " channels, need mono";
      if (bits != 16) return std::to_string(bits) + "-bit samples, need 16-bit";
      if (rate != kRate) return std::to_string(rate) + " Hz, need 16000 Hz";
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The walk ends at the data chunk, so a format chunk placed after it would never be checked.
      if (!haveFormat) return "data before the format chunk";
      if (size > room)
        return "truncated: the data chunk holds " + std::to_string(room) + " of " + std::to_string(size) + " bytes";
      if (size % 2 != 0) return "odd data length " + std::to_string(size) + " for 16-bit samples";
      dataAt = at + 8;
      dataBytes = size;
      return "";
    }
    if (size > room) return "truncated chunk";
    // Chunks are padded to an even length that the size field leaves out: size 5 moves at by 8 + 5
    // + 1 = 14. The 64-bit sum keeps a size near 4 GB from wrapping and sending the walk
    // backwards.
    at += 8 + uint64_t(size) + (size & 1);
  }
  return haveFormat ? "no data chunk" : "no format chunk";
}

// Opens path and finds its data chunk; the reason, or empty.
std::string openWav(const std::string &path, File &f, uint64_t &dataAt, uint32_t &dataBytes) {
  f.reset(std::fopen(path.c_str(), "rb"));
  if (!f) return std::strerror(errno);
  return locateData(f.get(), dataAt, dataBytes);
}

}  // namespace

// pcm is replaced only once every sample has been read, so a failure leaves the caller's vector as
// it was. The buffers are sized from the file's own header, which is why running out of memory is
// reported like any other fault.
bool readWav(const std::string &path, std::vector<int16_t> &pcm, std::string *error) {
  try {
    File f(nullptr, std::fclose);
    uint64_t at = 0;
    uint32_t bytes = 0;
    std::string why = openWav(path, f, at, bytes);
    if (why.empty()) {
      Bytes raw(bytes);
      if (readAt(f.get(), at, raw.data(), raw.size())) {
        std::vector<int16_t> samples(bytes / 2);
        // Samples are assembled from bytes, low byte first, so the result does not depend on the
        // host's byte order.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(le16(raw.data() + 2 * i));
        pcm = std::move(samples);
        return true;
      }
      why = "read error";
    }
    if (error) *error = path + ": " + why;
    return false;
  } catch (const std::bad_alloc &) {
    if (error) *error = path + ": out of memory";
    return false;
  }
}

// Takes the length from the headers alone, under the same format checks as readWav; samples is set
// only on success.
bool readWavLength(const std::string &path, size_t &samples, std::string *error) {
  File f(nullptr, std::fclose);
  uint64_t at = 0;
  uint32_t bytes = 0;
  const std::string why = openWav(path, f, at, bytes);
  if (!why.empty()) {
    if (error) *error = path + ": " + why;
    return false;
  }
  samples = bytes / 2;
  return true;
}

// A sine starting at phase zero: 1000 Hz at 16000 samples a second repeats every 16 samples and
// peaks at sample 4. The amplitude must stay within the 16-bit range, as nothing here clamps the
// rounded value.
std::vector<int16_t> makeTone(size_t n, double frequency, double amplitude) {
  std::vector<int16_t> pcm(n);
  for (size_t i = 0; i < n; ++i)
    pcm[i] = int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / kRate)));
  return pcm;
}

}  // namespace trvtools
