// Collects the PCM chunks of one extraction into a WAV file image, byte for
// byte as the Java binding writes it: a 44-byte RIFF header (PCM, mono, 16
// bits, the rate the callback reports) followed by the samples in the order
// received. The image is complete only after the chunk that carries `last`.
#ifndef TARVIK_TOOLS_TARVIK_WAVCOLLECTOR_H
#define TARVIK_TOOLS_TARVIK_WAVCOLLECTOR_H

#include <cstdint>
#include <vector>

namespace tarvik {

class WavCollector {
 public:
  // The sound callback; userData is the collector. Returns 0, or
  // kTrvErrNoMemory for a chunk it cannot hold.
  static int16_t callback(const int16_t *samples, int16_t byteCount, int16_t sampleRate, int16_t last,
                          int32_t position, void *userData);

  bool complete() const { return complete_; }
  // The whole file: header and samples.
  const std::vector<uint8_t> &image() const { return image_; }
  // Whether the recording is silence: no samples, or a peak far below any
  // speech (about -60 dB of full scale), as a recording whose bytes were
  // lost (zeros where a base was cut or wiped) decodes.
  bool silent() const;

 private:
  int16_t add(const int16_t *samples, int16_t byteCount, int16_t sampleRate, bool last);

  std::vector<uint8_t> image_;
  bool complete_ = false;
};

}  // namespace tarvik

#endif
