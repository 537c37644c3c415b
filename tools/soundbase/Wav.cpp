// WAV input: only what the encoder takes unchanged (16 kHz, mono, 16-bit
// PCM), so nothing is resampled or mixed behind the user's back.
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
constexpr uint16_t kFormatExtensible = 0xFFFE;

bool readWhole(const std::string &path, Bytes &bytes, std::string &why) {
  std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) {
    why = std::strerror(errno);
    return false;
  }
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.insert(bytes.end(), buf, buf + n);
  if (std::ferror(f.get())) {
    why = "read error";
    return false;
  }
  return true;
}

// The reason a WAV image is refused, or empty when pcm holds its samples.
std::string parse(const Bytes &b, std::vector<int16_t> &pcm) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return "not a RIFF WAVE file";
  bool haveFormat = false;
  for (size_t at = 12; at < b.size();) {
    if (b.size() - at < 8) return "truncated chunk header";
    const uint8_t *chunk = b.data() + at;
    const uint32_t size = le32(chunk + 4);
    const size_t room = b.size() - at - 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || room < 16) return "truncated format chunk";
      const uint8_t *fmt = chunk + 8;
      uint16_t format = le16(fmt);
      if (format == kFormatExtensible && size >= 26 && room >= 26) format = le16(fmt + 24);
      const uint16_t channels = le16(fmt + 2), bits = le16(fmt + 14);
      const uint32_t rate = le32(fmt + 4);
      if (format != kFormatPcm) return "compressed (format " + std::to_string(format) + "), need PCM";
      if (channels != 1) return std::to_string(channels) + " channels, need mono";
      if (bits != 16) return std::to_string(bits) + "-bit samples, need 16-bit";
      if (rate != kRate) return std::to_string(rate) + " Hz, need 16000 Hz";
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return "data before the format chunk";
      if (size > room)
        return "truncated: the data chunk holds " + std::to_string(room) + " of " + std::to_string(size) + " bytes";
      if (size % 2 != 0) return "odd data length " + std::to_string(size) + " for 16-bit samples";
      pcm.resize(size / 2);
      for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(le16(chunk + 8 + 2 * i));
      return "";
    }
    if (size > room) return "truncated chunk";
    at += 8 + size + (size & 1);
  }
  return haveFormat ? "no data chunk" : "no format chunk";
}

}  // namespace

bool readWav(const std::string &path, std::vector<int16_t> &pcm, std::string *error) {
  try {
    Bytes bytes;
    std::string why;
    if (readWhole(path, bytes, why)) {
      std::vector<int16_t> samples;
      why = parse(bytes, samples);
      if (why.empty()) {
        pcm = std::move(samples);
        return true;
      }
    }
    if (error) *error = path + ": " + why;
    return false;
  } catch (const std::bad_alloc &) {
    if (error) *error = path + ": out of memory";
    return false;
  }
}

std::vector<int16_t> makeTone(size_t n, double frequency, double amplitude) {
  std::vector<int16_t> pcm(n);
  for (size_t i = 0; i < n; ++i)
    pcm[i] = int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / kRate)));
  return pcm;
}

}  // namespace trvtools
