// Speex wideband decoding of one recording into ten-frame PCM chunks.
#include <speex/speex.h>

#include "sound/SoundInternal.h"

namespace trv::sound {
namespace {

constexpr int kChunkFrames = 10;
constexpr int kMaxFrameSamples = 640;
// 12800 bytes, so the size of a full chunk also fits the callback's 16-bit length.
constexpr uint32_t kPcmBytes = kChunkFrames * kMaxFrameSamples * 2;

// The libspeex decoder and bit buffer of one recording.
class SpeexSession {
 public:
  SpeexSession() {
    speex_bits_init(&bits_);
    state_ = speex_decoder_init(&speex_wb_mode);
    // A failed query leaves 0, which usable() rejects.
    if (state_ && speex_decoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSize_) != 0) frameSize_ = 0;
  }
  // The destructor frees the decoder state, so a copy would free it twice.
  SpeexSession(const SpeexSession &) = delete;
  SpeexSession &operator=(const SpeexSession &) = delete;
  ~SpeexSession() {
    if (state_) speex_decoder_destroy(state_);
    speex_bits_destroy(&bits_);
  }
  // Must hold before decode() is called; the upper limit keeps ten frames within the PCM buffer.
  bool usable() const { return state_ != nullptr && frameSize_ > 0 && frameSize_ <= kMaxFrameSamples; }
  int frameSize() const { return frameSize_; }

  // Decodes one coded frame into frameSize() samples; a frame the decoder
  // rejects becomes silence rather than whatever the buffer held.
  void decode(const uint8_t *frame, int bytes, int16_t *out) {
    speex_bits_read_from(&bits_, reinterpret_cast<const char *>(frame), bytes);
    if (speex_decode_int(state_, &bits_, out) != 0) MemSet(out, uint32_t(frameSize_) * 2, 0);
  }

 private:
  SpeexBits bits_{};
  void *state_ = nullptr;
  int frameSize_ = 0;
};

}  // namespace
}  // namespace trv::sound

using namespace trv::sound;

// Checks the whole request before the first callback, then decodes frame by frame and hands out a
// chunk after every tenth. With 23 frames the callback gets 10, 10 and 3. A nonzero return from a
// full chunk ends decoding at once and leaves req->position unchanged.
extern "C" TRV_API int SpeexDecode(DecodeRequest *req) {
  if (req == nullptr) return kTrvErrNullArg;
  const uint8_t *data = req->data;
  if (data == nullptr) return kTrvErrSpeexNullData;
  const SoundCallback callback = req->callback;
  if (callback == nullptr) return kTrvErrNullArg;
  HeldBlock<int16_t> pcm(kPcmBytes);
  if (!pcm) return kTrvErrSpeexNoMemory;
  const int frameBytes = format::frameLength(req->quality);
  if (frameBytes == 0) return kTrvErrSpeexQuality;
  SpeexSession speex;
  if (!speex.usable()) return kTrvErrSpeexDecoder;
  const int32_t length = req->length;
  // Only whole frames are accepted; a length of 0 passes.
  if (length < 0 || length % frameBytes != 0) return kTrvErrSpeexLength;

  const int f = speex.frameSize();
  const uint32_t frameOut = uint32_t(f) * 2;  // PCM bytes per frame
  const int32_t frames = length / frameBytes;
  const uint32_t start = req->position;
  const int16_t rate = int16_t(req->sampleRate);
  void *user = req->callbackData;
  for (int32_t i = 0; i < frames; ++i) {
    // Frame 23 goes to slot 3. The buffer is reused for the next chunk, so the callback has to
    // consume the samples before it returns.
    speex.decode(data + i * frameBytes, frameBytes, pcm.get() + (i % kChunkFrames) * f);
    if ((i + 1) % kChunkFrames == 0) {
      const int16_t rc = callback(pcm.get(), int16_t(kChunkFrames * frameOut), rate, 0,
                                  int32_t(start + uint32_t(i) * frameOut), user);
      if (rc != 0) return rc;
    }
  }
  const uint32_t rest = uint32_t(frames % kChunkFrames);
  // Runs even when no frames are left over: after exactly 20 frames it passes a length of 0, which
  // is how the last flag still reaches the callback.
  const int16_t rc = callback(pcm.get(), int16_t(rest * frameOut), rate, req->last ? 1 : 0,
                              int32_t(start + uint32_t(frames) * frameOut), user);
  req->position = start + (uint32_t(frames) + rest) * frameOut;
  return rc;
}
