// Collects the PCM of one extraction in memory and writes it out as a WAV file
// when the last chunk arrives, so a failed extraction leaves the file empty.
#ifndef TARVIK_JNI_WAV_COLLECTOR_H
#define TARVIK_JNI_WAV_COLLECTOR_H

#include <stdio.h>

#include "tarvik/api.h"

namespace trv {

// One per writeWord call; the context's callbackData while it extracts.
struct WavCollector {
  uint32_t used;     // bytes in buffer, the header's 44 included; 0 before the first chunk
  uint32_t capacity; // size of buffer
  uint8_t *buffer;   // header space, then the PCM received so far
  FILE *file;        // the output, open for binary writing
};

// Frees the buffer if the collector still holds one.
void releaseWavCollector(WavCollector *collector);

// The sound callback of every base the binding opens: appends the chunk and,
// on the last call, writes header and samples to the collector's file.
// Returns 0, kTrvErrNullArg (no collector), kTrvErrNoMemory or
// kTrvErrSoundCreateFile (the file took fewer bytes than written).
int16_t CallBackSpeex(const int16_t *samples, int16_t byteCount, int16_t sampleRate, int16_t last,
                      int32_t position, void *collector);

}  // namespace trv

#endif
