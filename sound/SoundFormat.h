// The pronunciation sound base: resource types and numbers, the header
// layout, the block index and its position words, the paged word stream, the
// packed "WAVE" chains, the "LANG" records, the coded frame lengths, and the
// WAV file the Java binding writes. Shared by the reader, the sound-base
// compiler, the command-line tool and the Java binding, and nothing else is
// in it.
#ifndef TARVIK_SOUND_FORMAT_H
#define TARVIK_SOUND_FORMAT_H

#include <cstdint>

#include "support/byte_order.h"
#include "tarvik/api.h"

namespace trv::sound::format {

// ---- Versions ---------------------------------------------------------------
constexpr uint32_t kMinVersion = 4;
constexpr uint32_t kMaxVersion = 7;
// From here: the word stream in pages, 10-bit block counts and the 32-bit
// word count at head::kWordCount32 (before: 8-bit counts, the 16-bit one).
constexpr uint32_t kPagedVersion = 6;
constexpr uint32_t kWideKeyVersion = 7;  // 8-byte block keys
constexpr bool isPaged(uint32_t version) { return version >= kPagedVersion; }

// ---- Resource types and numbers -----------------------------------------------
constexpr uint32_t kData = TRV_TYPE('D', 'A', 'T', 'A');
constexpr uint32_t kWave = TRV_TYPE('W', 'A', 'V', 'E');  // number r: recording r, or chain r
constexpr uint32_t kLang = TRV_TYPE('L', 'A', 'N', 'G');  // 0, 1, ... up to the first missing
constexpr uint32_t kVers = TRV_TYPE('V', 'E', 'R', 'S');  // number 0
constexpr int kHeaderResource = 1000;
constexpr int kTreeResource = 1001;
constexpr int kIndexResource = 1002;
constexpr int kFirstPageResource = 1003;  // page p of the word stream is 1003 + p
constexpr uint32_t kVersionRecordSize = 8;  // "VERS" 0
constexpr uint32_t kChinese = TRV_CODE('c', 'h', 'i', 'n');  // language code of a base of pinyin syllables

// ---- Header ("DATA" 1000, little-endian) --------------------------------------
constexpr uint32_t kHeaderSize = 1088;
constexpr uint32_t kHeaderTextSize = 64;  // zero-terminated: 63 bytes at most
namespace head {
constexpr uint32_t kVersion = 0;
constexpr uint32_t kKeyWord = 4;       // scrambles the index with the identifier
constexpr uint32_t kWordCount16 = 8;   // versions 4 and 5
constexpr uint32_t kSampleRate = 10;   // 16 bits, reported to the callback
constexpr uint32_t kQuality = 14;      // quality class 1..7
constexpr uint32_t kHeaderByte16 = 16;
constexpr uint32_t kWordsPerWave = 17;  // 0: one recording a "WAVE"
constexpr uint32_t kLangCode = 532;     // four letters as stored
constexpr uint32_t kAuthor = 536;
constexpr uint32_t kAuthorWeb = 600;
constexpr uint32_t kQualityText = 664;
constexpr uint32_t kMarketingName = 728;
constexpr uint32_t kAuxCode = 792;
constexpr uint32_t kSizeName = 796;
constexpr uint32_t kQualityName = 860;
constexpr uint32_t kLanguageName = 924;
constexpr uint32_t kWordCount32 = 988;  // versions 6 and 7
constexpr uint32_t kTexts[] = {kAuthor, kAuthorWeb, kQualityText, kMarketingName, kSizeName, kQualityName,
                               kLanguageName};
}  // namespace head

// ---- Word list ------------------------------------------------------------------
constexpr uint32_t kMaxTreeSize = 255;  // "DATA" 1001: a preorder prefix-code tree of byte symbols
constexpr uint32_t kMaxWordBytes = 63;
// Stream bits are taken least significant first within a byte. From version
// 6 the stream is cut into pages of kPageBytes; before, it is one resource.
constexpr uint32_t kPageBytes = 32768;
constexpr uint32_t kPageBits = kPageBytes * 8;
constexpr uint32_t kMaxPages = 16;  // the 4-bit page field

// ---- Block index ("DATA" 1002): records of a key and a position word -----------
constexpr uint32_t kKeySize = 4;
constexpr uint32_t kWideKeySize = 8;  // version 7
constexpr uint32_t kPositionSize = 4;  // little-endian, scrambled
constexpr uint32_t keySize(uint32_t version) { return version >= kWideKeyVersion ? kWideKeySize : kKeySize; }
constexpr uint32_t recordSize(uint32_t version) { return keySize(version) + kPositionSize; }

// A plain position word: the words in the block before (count), and where the
// block's first word starts. Paged: count << 22 | page << 18 | bit in the
// page; otherwise count << 24 | bit in the stream.
struct Position {
  uint32_t count, page, bit;
};
constexpr Position splitPosition(uint32_t v, bool paged) {
  if (paged) return {v >> 22, (v >> 18) & 0xF, v & 0x3FFFF};
  return {v >> 24, 0, v & 0xFFFFFF};
}
constexpr uint32_t joinPosition(uint32_t count, uint32_t page, uint32_t bit, bool paged) {
  return paged ? count << 22 | page << 18 | bit : count << 24 | bit;
}
constexpr uint32_t maxBlockCount(bool paged) { return paged ? 1023 : 255; }

// Stored position words, scrambled with key = identifier ^ header keyWord.
constexpr uint32_t scramble(uint32_t plain, uint32_t key) { return (plain + key) ^ (key << 16); }
constexpr uint32_t unscramble(uint32_t stored, uint32_t key) { return ((key << 16) ^ stored) - key; }

// ---- Recordings -------------------------------------------------------------------
// A packed "WAVE" is a chain of entries: the 16-bit little-endian offset of
// the next entry, then one recording. A recording is Speex wideband frames of
// kFrameSamples samples at kSampleRate, each of its class's frame length.
constexpr uint32_t kChainLinkSize = 2;
constexpr uint32_t kMaxWordsPerWave = 255;
constexpr uint32_t kSampleRate = 16000;
constexpr int kFrameSamples = 320;  // 20 ms
constexpr int kMinQuality = 1, kMaxQuality = 7;

// Bytes per coded frame of a quality class, 0 for a class outside 1..7.
constexpr int frameLength(int quality) {
  constexpr int kBytes[] = {15, 20, 25, 33, 43, 52, 60};
  return quality >= kMinQuality && quality <= kMaxQuality ? kBytes[quality - kMinQuality] : 0;
}

// ---- "LANG" records -----------------------------------------------------------
namespace lang {
constexpr uint32_t kCode = 0;  // four letters as stored
constexpr uint32_t kMarketingName = 4, kMarketingNameSize = 256;  // UTF-16LE, terminated
constexpr uint32_t kLanguageName = 260;                            // UTF-16LE to the end, terminated
}  // namespace lang

// ---- The WAV file of one extraction -----------------------------------------------
constexpr uint32_t kWavHeaderSize = 44;

// The RIFF header of a mono 16-bit PCM file holding pcmBytes of samples.
inline void putWavHeader(uint8_t *out, uint32_t sampleRate, uint32_t pcmBytes) {
  constexpr uint8_t kRiff[] = {'R', 'I', 'F', 'F'}, kWaveFmt[] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '},
                    kDataTag[] = {'d', 'a', 't', 'a'};
  for (uint32_t i = 0; i < 4; ++i) out[i] = kRiff[i];
  putLe32(out + 4, pcmBytes + kWavHeaderSize - 8);
  for (uint32_t i = 0; i < 8; ++i) out[8 + i] = kWaveFmt[i];
  putLe32(out + 16, 16);  // format chunk size
  putLe16(out + 20, 1);   // PCM
  putLe16(out + 22, 1);   // mono
  putLe32(out + 24, sampleRate);
  putLe32(out + 28, sampleRate * 2);  // bytes per second
  putLe16(out + 32, 2);               // bytes per sample frame
  putLe16(out + 34, 16);              // bits per sample
  for (uint32_t i = 0; i < 4; ++i) out[36 + i] = kDataTag[i];
  putLe32(out + 40, pcmBytes);
}

}  // namespace trv::sound::format

#endif
