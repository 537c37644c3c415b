// Sound-base compiler: turns a list of words and their 16 kHz mono recordings
// into a pronunciation sound base (a resource database) that the engine's
// sound reader opens.
//
// Changes to the first agreed interface:
//  - buildSoundBase takes the database identifier: the block index is
//    scrambled with identifier XOR keyWord, so a base built for one
//    identifier reads wrongly under another. Write it under that identifier.
//  - langTexts are whole "LANG" resource images; makeLangText builds a
//    well-formed one from a code and two UTF-8 names.
//  - Added: normaliseSoundWord, sortSoundWords, speexFrameLength, makeLangText,
//    SoundBaseOptions::progress.
//  - Added: RecordingSource and the writeSoundBase over it, which reads,
//    encodes and writes recording by recording; readWavLength; the packing
//    kAutoWordsPerWave.
//
// No function here throws; each returns false with a one-line reason.
#ifndef TARVIK_TOOLS_SOUNDBASE_COMPILER_H
#define TARVIK_TOOLS_SOUNDBASE_COMPILER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sound/SoundFormat.h"
#include "tools/resdb/ResourceDbWriter.h"

namespace trvtools {

struct SoundWord {
  std::string text;          // the word as UTF-8 (pinyin syllables for a Chinese base)
  std::vector<int16_t> pcm;  // 16 kHz mono 16-bit samples
};

// wordsPerWave: pack as many recordings per "WAVE" as fit, up to
// kAutoPackLimit (fewer when some run of that many would pass the 65535 bytes
// of a resource; 1 when even pairs do not fit).
constexpr int kAutoWordsPerWave = -1;
constexpr int kAutoPackLimit = 32;

struct SoundBaseOptions {
  uint32_t version = 6;           // 4..7; 7 has 8-byte block keys, 6 and 7 page the word stream
  int quality = 4;                // Speex quality class 1..7 (fixes the coded frame length)
  int wordsPerWave = 0;           // 0 = one recording per "WAVE"; 1..255 = recordings packed per "WAVE";
                                  // kAutoWordsPerWave = chosen from the recordings' lengths
  int blockSize = 16;             // words per index block (a block grows past it only where
                                  // neighbouring words share a whole key); at most 255 in
                                  // versions 4 and 5, 1023 in 6 and 7
  std::string langCode = "engl";  // four lower-case letters; "chin" = Chinese base (UTF-8 words).
                                  // Codes other than russ, engl, fren, germ, ital, span, chin
                                  // accept ASCII words only.
  uint32_t keyWord = 0x5A17C0DE;  // header keyWord (index scrambling)
  uint16_t sampleRate = 16000;    // reported to the sound callback; recordings are always 16 kHz
  uint8_t headerByte16 = 0;
  uint32_t auxCode = 0;           // stored little-endian: identifier("abcd") reads back as "abcd"
  // Header texts: stored byte for byte, at most 63 bytes each, no zero byte.
  std::string author, authorWeb, qualityText, marketingName, sizeName, qualityName, languageName;
  // "VERS" 0 (omitted when writeVersion is false)
  std::array<uint8_t, trv::sound::format::kVersionRecordSize> versionRecord{};
  bool writeVersion = true;
  std::vector<std::string> langTexts;  // "LANG" 0, 1, ...: each the resource's bytes (see makeLangText)
  // Called after each recording is encoded with the number encoded so far and
  // the total. Recordings are encoded on several threads: calls come from any
  // of them, one at a time. An exception it throws fails the build.
  std::function<void(size_t done, size_t total)> progress;
};

// Builds the base's resources into `out` (which should be empty): header, tree,
// block index scrambled for `identifier`, word-stream pages, recordings,
// "VERS" and "LANG". Words are normalised (normaliseSoundWord) and sorted as
// lookups search them; word number k is the k-th of sortSoundWords' order.
// Returns false with a reason naming the word or option at fault; `out` is
// then unchanged.
bool buildSoundBase(const std::vector<SoundWord> &words, const SoundBaseOptions &opt, uint32_t identifier,
                    ResourceDbWriter &out, std::string *error);

// buildSoundBase, then writes folder + identifier + ".prc" through a temporary
// file and a rename: on failure no file is created or changed.
bool writeSoundBase(const std::string &folder, uint32_t identifier, const std::vector<SoundWord> &words,
                    const SoundBaseOptions &opt, std::string *error);

// Where the recordings of a streamed build come from; word numbers are the
// positions in the list of texts given with it.
struct RecordingSource {
  // The number of samples of a word (read before any encoding, to lay out and
  // check the resources). Called on the building thread.
  std::function<bool(size_t word, size_t &samples, std::string &why)> length;
  // The samples of a word: a pointer to them, held by the source or put in
  // scratch, or null with a reason (reported as given). Called from several
  // threads at once, each word once; the samples are dropped once encoded.
  std::function<const std::vector<int16_t> *(size_t word, std::vector<int16_t> &scratch, std::string &why)> read;
};

// writeSoundBase for words whose recordings come from `source`: the base is
// written to the file resource by resource, holding only the recordings of a
// few hundred words at a time, so memory does not grow with the word count.
// The file is byte for byte what the other writeSoundBase writes for the same
// words, recordings and options.
bool writeSoundBase(const std::string &folder, uint32_t identifier, const std::vector<std::string> &texts,
                    const RecordingSource &source, const SoundBaseOptions &opt, std::string *error);

// The form a word is stored in and looked up by: the UTF-8 text converted to
// the base's 8-bit encoding for langCode (UTF-8 for "chin"), lower-cased, the
// marks ? ! , . ; : turned into spaces, cut at "(", trimmed of spaces. A word
// that is empty afterwards, longer than 63 bytes, or holds a digit, a control
// character or a character the encoding cannot code is refused.
bool normaliseSoundWord(const std::string &text, const std::string &langCode, std::string &stored,
                        std::string *error);

// The stored forms of `texts` in base order (unsigned byte order), each with
// the index of its text. Fails on the first bad word, or on two texts with the
// same stored form (naming both).
struct SortedSoundWord {
  std::string stored;
  size_t source;
};
bool sortSoundWords(const std::vector<std::string> &texts, const std::string &langCode,
                    std::vector<SortedSoundWord> &sorted, std::string *error);

// A "LANG" resource: code (four letters), then the marketing name (at most 127
// UTF-16 units) in a 256-byte field and the language name (at most 129 units),
// both UTF-16 little-endian and zero-terminated.
bool makeLangText(const std::string &code, const std::string &marketingName, const std::string &languageName,
                  std::string &resource, std::string *error);

// Bytes per coded frame of quality class 1..7 (the format's frameLength); 0 otherwise.
size_t speexFrameLength(int quality);

// Reads a 16 kHz mono 16-bit PCM WAV file; anything else fails with a reason
// naming the file.
bool readWav(const std::string &path, std::vector<int16_t> &pcm, std::string *error);

// The number of samples of a WAV file that readWav takes, reading only its
// chunk headers; refuses what readWav refuses, with the same reasons.
bool readWavLength(const std::string &path, size_t &samples, std::string *error);

// Test aid: n samples of a sine tone (frequency Hz, amplitude) at 16 kHz.
std::vector<int16_t> makeTone(size_t n, double frequency, double amplitude);

}  // namespace trvtools

#endif
