// Recordings as the reader decodes them: Speex wideband frames of one fixed
// length per quality class, back to back.
#include <speex/speex.h>

#include <algorithm>
#include <array>

#include "tools/soundbase/SoundBaseCompiler.h"
#include "tools/soundbase/SoundBaseInternal.h"

namespace trvtools {

size_t speexFrameLength(int quality) { return size_t(soundbase::format::frameLength(quality)); }

namespace soundbase {
namespace {

using format::kFrameSamples;
constexpr int kMaxSpeexQuality = 10;

class Encoder {
 public:
  Encoder() : state_(speex_encoder_init(&speex_wb_mode)) { speex_bits_init(&bits_); }
  ~Encoder() {
    if (state_) speex_encoder_destroy(state_);
    speex_bits_destroy(&bits_);
  }
  Encoder(const Encoder &) = delete;
  Encoder &operator=(const Encoder &) = delete;

  bool ok() const { return state_ != nullptr; }
  int frameSize() { return get(SPEEX_GET_FRAME_SIZE); }
  void setQuality(int q) { speex_encoder_ctl(state_, SPEEX_SET_QUALITY, &q); }
  // Encodes one frame of samples; returns its byte count (at most `room`).
  int encode(int16_t *frame, char *out, int room) {
    speex_bits_reset(&bits_);
    speex_encode_int(state_, frame, &bits_);
    const int need = speex_bits_nbytes(&bits_);
    return need > room ? need : speex_bits_write(&bits_, out, room);
  }

 private:
  int get(int request) {
    int v = 0;
    speex_encoder_ctl(state_, request, &v);
    return v;
  }
  void *state_;
  SpeexBits bits_;
};

// The highest encoder quality whose frames fit the class's length. Frames of
// a wideband quality have one size whatever they code, so one silent frame
// measures it. -1 when no encoder can be made.
int probeQuality(size_t frameLength) {
  for (int q = kMaxSpeexQuality; q > 0; --q) {
    Encoder e;
    if (!e.ok()) return -1;
    e.setQuality(q);
    int16_t silence[kFrameSamples] = {};
    char buf[256];
    if (size_t(e.encode(silence, buf, sizeof buf)) <= frameLength) return q;
  }
  return 0;
}

int speexQualityFor(int qualityClass) {
  static const std::array<int, format::kMaxQuality + 1> kQuality = [] {
    std::array<int, format::kMaxQuality + 1> q{};
    for (int c = format::kMinQuality; c <= format::kMaxQuality; ++c) q[size_t(c)] = probeQuality(speexFrameLength(c));
    return q;
  }();
  return kQuality[size_t(qualityClass)];
}

}  // namespace

bool encodeRecording(const std::vector<int16_t> &pcm, int quality, Bytes &out, std::string &why) {
  const size_t frameLength = speexFrameLength(quality);
  if (frameLength == 0) {
    why = "quality class " + std::to_string(quality) + " is not 1 to 7";
    return false;
  }
  const int speexQuality = speexQualityFor(quality);
  Encoder enc;
  if (speexQuality < 0 || !enc.ok()) {
    why = "the Speex encoder cannot be created";
    return false;
  }
  if (enc.frameSize() != kFrameSamples) {
    why = "the Speex wideband encoder does not take 320-sample frames";
    return false;
  }
  enc.setQuality(speexQuality);
  const size_t frames = (pcm.size() + kFrameSamples - 1) / kFrameSamples;
  Bytes coded(frames * frameLength, 0);  // the zero bytes after each frame's bits are never read
  int16_t frame[kFrameSamples];
  for (size_t f = 0; f < frames; ++f) {
    const size_t at = f * kFrameSamples, n = std::min<size_t>(kFrameSamples, pcm.size() - at);
    std::copy_n(pcm.begin() + long(at), n, frame);
    std::fill(frame + n, frame + kFrameSamples, int16_t(0));
    const int bytes = enc.encode(frame, reinterpret_cast<char *>(coded.data() + f * frameLength), int(frameLength));
    if (bytes < 0 || size_t(bytes) > frameLength) {
      why = "Speex frame of " + std::to_string(bytes) + " bytes exceeds the " + std::to_string(frameLength) +
            " bytes of quality " + std::to_string(quality);
      return false;
    }
  }
  out = std::move(coded);
  return true;
}

}  // namespace soundbase
}  // namespace trvtools
