// Pieces of the sound-base compiler shared between its files.
#ifndef TARVIK_TOOLS_SOUNDBASE_INTERNAL_H
#define TARVIK_TOOLS_SOUNDBASE_INTERNAL_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sound/SoundFormat.h"
#include "tools/resdb/ResourceDbWriter.h"

namespace trvtools::soundbase {

namespace format = trv::sound::format;

// A resource's length is 16-bit in the container.
constexpr size_t kMaxResource = 0xFFFF;

// UTF-8 to UTF-16 units, one unit per character; sequences of four bytes
// (characters above U+FFFF) have no unit and fail, as do malformed ones.
bool decodeUtf8(std::string_view text, std::u16string &units, std::string &why);
// The reverse, three bytes at most per unit.
std::string encodeUtf8(std::u16string_view units);

// "'text'" for messages, with control characters escaped.
std::string quoted(std::string_view text);

struct WordListLayout {
  uint32_t version;   // 4..7
  size_t blockSize;   // target words per block
};

struct WordListResources {
  Bytes tree;                // "DATA" kTreeResource
  Bytes index;               // "DATA" kIndexResource, position words scrambled
  std::vector<Bytes> pages;  // "DATA" kFirstPageResource + p
};

// Front-codes the sorted, distinct stored words into a prefix-code tree, the
// paged bit stream and the block index, scrambling position words with key.
bool encodeWordList(const std::vector<std::string> &words, const WordListLayout &layout, uint32_t key,
                    WordListResources &out, std::string &why);

// Speex wideband frames of quality class 1..7, each padded to the class's
// frame length; the last partial frame is completed with silence.
bool encodeRecording(const std::vector<int16_t> &pcm, int quality, Bytes &out, std::string &why);

}  // namespace trvtools::soundbase

#endif
