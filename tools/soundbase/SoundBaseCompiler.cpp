// Assembles a sound base: checks the options, lays out the header, and adds
// the word list and the recordings as resources.
#include "tools/soundbase/SoundBaseCompiler.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "tools/soundbase/SoundBaseInternal.h"

namespace trvtools {
namespace {

namespace format = soundbase::format;
namespace head = format::head;
using soundbase::kMaxResource;
using soundbase::quoted;

constexpr size_t kMaxResources = 0xFFFF;

void putLe(Bytes &b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

bool fail(std::string *error, const std::string &why) {
  if (error) *error = why;
  return false;
}

bool checkOptions(const SoundBaseOptions &o, std::string *error) {
  if (o.version < format::kMinVersion || o.version > format::kMaxVersion)
    return fail(error, "version " + std::to_string(o.version) + " is not 4 to 7");
  if (speexFrameLength(o.quality) == 0)
    return fail(error, "quality class " + std::to_string(o.quality) + " is not 1 to 7");
  if (o.wordsPerWave < 0 || o.wordsPerWave > int(format::kMaxWordsPerWave))
    return fail(error, "words per wave " + std::to_string(o.wordsPerWave) + " is not 0 to 255");
  const int maxBlock = int(format::maxBlockCount(format::isPaged(o.version)));
  if (o.blockSize < 1 || o.blockSize > maxBlock)
    return fail(error, "block size " + std::to_string(o.blockSize) + " is not 1 to " + std::to_string(maxBlock) +
                           " for version " + std::to_string(o.version));
  if (o.langCode.size() != 4 ||
      !std::all_of(o.langCode.begin(), o.langCode.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return fail(error, "language code " + quoted(o.langCode) + " is not four lower-case letters");
  const struct {
    const char *name;
    const std::string &text;
  } texts[] = {{"author", o.author},           {"author web", o.authorWeb},   {"quality text", o.qualityText},
               {"marketing name", o.marketingName}, {"size name", o.sizeName}, {"quality name", o.qualityName},
               {"language name", o.languageName}};
  for (const auto &t : texts) {
    if (t.text.size() >= format::kHeaderTextSize)
      return fail(error, std::string(t.name) + " " + quoted(t.text) + " is longer than 63 bytes");
    if (t.text.find('\0') != std::string::npos) return fail(error, std::string(t.name) + " holds a zero byte");
  }
  for (size_t i = 0; i < o.langTexts.size(); ++i)
    if (o.langTexts[i].size() > kMaxResource)
      return fail(error, "\"LANG\" " + std::to_string(i) + " is longer than 65535 bytes");
  return true;
}

Bytes makeHeader(const SoundBaseOptions &o, size_t wordCount) {
  Bytes h(format::kHeaderSize, 0);
  putLe(h, head::kVersion, o.version, 4);
  putLe(h, head::kKeyWord, o.keyWord, 4);
  putLe(h, head::kWordCount16, uint32_t(std::min<size_t>(wordCount, 0xFFFF)), 2);
  putLe(h, head::kSampleRate, o.sampleRate, 2);
  h[head::kQuality] = uint8_t(o.quality);
  h[head::kHeaderByte16] = o.headerByte16;
  h[head::kWordsPerWave] = uint8_t(o.wordsPerWave);
  std::memcpy(&h[head::kLangCode], o.langCode.data(), 4);
  const struct {
    size_t at;
    const std::string &text;
  } texts[] = {{head::kAuthor, o.author},          {head::kAuthorWeb, o.authorWeb},
               {head::kQualityText, o.qualityText}, {head::kMarketingName, o.marketingName},
               {head::kSizeName, o.sizeName},       {head::kQualityName, o.qualityName},
               {head::kLanguageName, o.languageName}};
  for (const auto &t : texts) std::memcpy(&h[t.at], t.text.data(), t.text.size());
  putLe(h, head::kAuxCode, o.auxCode, 4);
  putLe(h, head::kWordCount32, uint32_t(wordCount), 4);
  return h;
}

// Encodes every recording on as many threads as the machine has (each has its
// own encoder, so the result does not depend on the split). The failure of
// the earliest word among those tried is reported.
bool encodeAll(const std::vector<SoundWord> &words, const std::vector<SortedSoundWord> &order,
               const SoundBaseOptions &o, std::vector<Bytes> &coded, std::string *error) {
  const size_t n = order.size();
  std::vector<Bytes> out(n);
  std::vector<std::string> why(n);
  std::atomic<size_t> next{0}, done{0};
  std::atomic<bool> failed{false};
  std::mutex progressLock;
  auto work = [&] {
    for (size_t i; !failed && (i = next++) < n;) {
      try {
        if (!soundbase::encodeRecording(words[order[i].source].pcm, o.quality, out[i], why[i])) failed = true;
        if (o.progress) {
          const std::lock_guard<std::mutex> hold(progressLock);
          o.progress(++done, n);
        }
      } catch (const std::exception &e) {
        why[i] = e.what();
        failed = true;
      }
    }
  };
  std::vector<std::thread> pool;
  const size_t threads = std::min<size_t>(n, std::max(1u, std::thread::hardware_concurrency()));
  try {
    while (pool.size() + 1 < threads) pool.emplace_back(work);
  } catch (const std::system_error &) {
    // fewer threads than hoped: the ones running share the work
  }
  work();
  for (std::thread &t : pool) t.join();
  for (size_t i = 0; i < n; ++i)
    if (!why[i].empty()) return fail(error, "word " + quoted(words[order[i].source].text) + ": " + why[i]);
  coded = std::move(out);
  return true;
}

// The "WAVE" resources: one recording each, or chains of up to m entries, an
// entry being the 16-bit offset of the next entry and then a recording.
bool makeWaves(const std::vector<SoundWord> &words, const std::vector<SortedSoundWord> &order,
               const SoundBaseOptions &o, std::vector<Bytes> &waves, std::string *error) {
  std::vector<Bytes> coded;
  if (!encodeAll(words, order, o, coded, error)) return false;
  const size_t m = size_t(o.wordsPerWave);
  for (size_t n = 0; n < order.size(); ++n) {
    const std::string &text = words[order[n].source].text;
    const size_t frames = coded[n].size() / speexFrameLength(o.quality);
    if (m == 0) {
      if (coded[n].size() > kMaxResource)
        return fail(error, "word " + quoted(text) + ": its recording of " + std::to_string(frames) + " frames (" +
                               std::to_string(coded[n].size()) + " bytes) exceeds a resource's 65535 bytes");
      waves.push_back(std::move(coded[n]));
      continue;
    }
    if (n % m == 0) waves.emplace_back();
    Bytes &wave = waves.back();
    const size_t end = wave.size() + format::kChainLinkSize + coded[n].size();
    if (end > kMaxResource)
      return fail(error, "word " + quoted(text) + ": its recording of " + std::to_string(frames) +
                             " frames does not fit its packed \"WAVE\" " + std::to_string(waves.size() - 1) +
                             " (65535 bytes; pack fewer words per wave)");
    wave.push_back(uint8_t(end));
    wave.push_back(uint8_t(end >> 8));
    wave.insert(wave.end(), coded[n].begin(), coded[n].end());
  }
  return true;
}

bool build(const std::vector<SoundWord> &words, const SoundBaseOptions &o, uint32_t id, ResourceDbWriter &out,
           std::string *error) {
  if (!checkOptions(o, error)) return false;
  if (words.empty()) return fail(error, "no words");
  if (!format::isPaged(o.version) && words.size() > 0xFFFF)
    return fail(error, std::to_string(words.size()) + " words; versions 4 and 5 count at most 65535");

  std::vector<std::string> texts;
  texts.reserve(words.size());
  for (const SoundWord &w : words) texts.push_back(w.text);
  std::vector<SortedSoundWord> order;
  if (!sortSoundWords(texts, o.langCode, order, error)) return false;
  std::vector<std::string> stored;
  stored.reserve(order.size());
  for (const SortedSoundWord &s : order) stored.push_back(s.stored);

  soundbase::WordListResources list;
  std::string why;
  if (!soundbase::encodeWordList(stored, {o.version, size_t(o.blockSize)}, id ^ o.keyWord, list, why))
    return fail(error, why);

  const size_t waveCount = o.wordsPerWave ? (words.size() + size_t(o.wordsPerWave) - 1) / size_t(o.wordsPerWave)
                                          : words.size();
  if (waveCount > 0x10000)
    return fail(error, std::to_string(waveCount) + " \"WAVE\" resources; their numbers have 16 bits (pack words)");
  const size_t resources = out.resourceCount() + 3 + list.pages.size() + waveCount + (o.writeVersion ? 1 : 0) +
                           o.langTexts.size();
  if (resources > kMaxResources)
    return fail(error, std::to_string(resources) + " resources; a database holds at most 65535 (pack words)");

  std::vector<Bytes> waves;
  if (!makeWaves(words, order, o, waves, error)) return false;

  ResourceDbWriter base = out;  // committed only when complete
  base.add(format::kData, format::kHeaderResource, makeHeader(o, words.size()));
  base.add(format::kData, format::kTreeResource, std::move(list.tree));
  base.add(format::kData, format::kIndexResource, std::move(list.index));
  for (size_t p = 0; p < list.pages.size(); ++p)
    base.add(format::kData, uint16_t(format::kFirstPageResource + p), std::move(list.pages[p]));
  for (size_t r = 0; r < waves.size(); ++r) base.add(format::kWave, uint16_t(r), std::move(waves[r]));
  if (o.writeVersion) base.add(format::kVers, 0, Bytes(o.versionRecord.begin(), o.versionRecord.end()));
  for (size_t i = 0; i < o.langTexts.size(); ++i) base.add(format::kLang, uint16_t(i), o.langTexts[i]);
  out = std::move(base);
  return true;
}

}  // namespace

bool buildSoundBase(const std::vector<SoundWord> &words, const SoundBaseOptions &opt, uint32_t identifier,
                    ResourceDbWriter &out, std::string *error) {
  try {
    return build(words, opt, identifier, out, error);
  } catch (const std::exception &e) {
    return fail(error, std::string("cannot build the base: ") + e.what());
  }
}

bool writeSoundBase(const std::string &folder, uint32_t identifier, const std::vector<SoundWord> &words,
                    const SoundBaseOptions &opt, std::string *error) {
  try {
    ResourceDbWriter base;
    return build(words, opt, identifier, base, error) &&
           base.writeFile(ResourceDbWriter::fileName(folder, identifier), error);
  } catch (const std::exception &e) {
    return fail(error, std::string("cannot build the base: ") + e.what());
  }
}

}  // namespace trvtools
