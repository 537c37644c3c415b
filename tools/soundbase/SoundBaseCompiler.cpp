// Assembles a sound base: checks the options, lays out the header, and adds
// the word list and the recordings as resources.
#include "tools/soundbase/SoundBaseCompiler.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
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

// The resource count in the database header has two bytes.
constexpr size_t kMaxResources = 0xFFFF;

// Stores the low byte first, as the sound base header wants it; the database directory around it
// is big-endian and uses putBe. The caller makes sure that at + bytes lies within b.
void putLe(Bytes &b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

bool fail(std::string *error, const std::string &why) {
  if (error) *error = why;
  return false;
}

// makeHeader relies on these checks: it narrows the numbers to bytes and copies the language code
// and the texts without testing their sizes again. The first failing option is the one reported.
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
    // A text must leave at least one byte of its field free. makeHeader starts from zeros, so that
    // byte ends the text.
    if (t.text.size() >= format::kHeaderTextSize)
      return fail(error, std::string(t.name) + " " + quoted(t.text) + " is longer than 63 bytes");
    // A zero inside would end the text early for a reader that stops at the first one.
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
  // The count is stored twice, here capped to 16 bits and below in 32. For 70000 words this field
  // holds 65535 and the other 70000.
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

// Where the resources go, in directory order: a writer held in memory, or a
// file written as they come.
class Sink {
 public:
  virtual ~Sink() = default;
  // Called once before the first add, with the number of resources that will follow. add has no
  // result, so a sink must keep a failure and report it from finish.
  virtual void begin(size_t resources) = 0;
  virtual void add(uint32_t type, uint16_t number, Bytes bytes) = 0;
  virtual bool finish(std::string *error) = 0;
};

class WriterSink : public Sink {
 public:
  // Works on a copy of the caller's writer, so resources already there stay in front and a build
  // that fails leaves the caller's writer as it was.
  explicit WriterSink(ResourceDbWriter &out) : out_(out), base_(out) {}
  void begin(size_t) override {}
  void add(uint32_t type, uint16_t number, Bytes bytes) override { base_.add(type, number, std::move(bytes)); }
  bool finish(std::string *) override {
    out_ = std::move(base_);  // committed only when complete
    return true;
  }

 private:
  ResourceDbWriter &out_;
  ResourceDbWriter base_;
};

// Writes the layout ResourceDbWriter builds (its default name, type and
// creator), with the directory filled in once every offset is known. The file
// is written under a temporary name and renamed when complete; on any failure
// nothing is left.
class FileSink : public Sink {
 public:
  explicit FileSink(std::string path) : path_(std::move(path)), tmp_(path_ + ".tmp-" + std::to_string(getpid())) {}
  // Also the way out when a build stops before finish, by an error or an exception: the open file
  // is closed and the temporary one removed.
  ~FileSink() override {
    if (file_) std::fclose(file_);
    if (!committed_) std::remove(tmp_.c_str());
  }
  void begin(size_t resources) override {
    count_ = resources;
    file_ = std::fopen(tmp_.c_str(), "wb");
    if (!file_) return fault(tmp_);
    // Space for the header and directory is filled with zeros first, as the offsets are not known
    // yet. With 3 resources it takes 76 + 2 + 30 = 108 bytes, and the first body starts at 108.
    offset_ = kDbHeader + 2 + kEntrySize * resources;
    const Bytes zeros(offset_, 0);
    write(zeros);
  }
  void add(uint32_t type, uint16_t number, Bytes bytes) override {
    // Directory offsets have 32 bits. Testing the end of the body before anything is recorded
    // keeps the conversion of offset_ below exact.
    if (offset_ + bytes.size() > 0xFFFFFFFFu) {
      if (why_.empty()) why_ = path_ + ": database larger than 4 GiB";
      return;
    }
    entries_.push_back({type, number, uint32_t(offset_)});
    offset_ += bytes.size();
    write(bytes);
  }
  bool finish(std::string *error) override {
    // The bodies start right after a directory sized for count_ entries. With another number of
    // entries the directory would run into the first body or leave a gap.
    if (why_.empty() && entries_.size() != count_) why_ = path_ + ": resource count changed while writing";
    if (why_.empty()) {
      Bytes head(kDbHeader + 2 + kEntrySize * entries_.size(), 0);
      const ResourceDbWriter defaults;
      const Bytes empty = defaults.build();  // the database header of an empty writer
      std::memcpy(head.data(), empty.data(), kDbHeader);
      putBe(head, kDbHeader, uint32_t(entries_.size()), 2);
      size_t at = kDbHeader + 2;
      for (const Entry &e : entries_) {
        putBe(head, at, e.type, 4);
        putBe(head, at + 4, e.number, 2);
        putBe(head, at + 6, e.offset, 4);
        at += kEntrySize;
      }
      // Goes back over the zeros written by begin; the head has exactly their size, since the
      // counts were found equal.
      if (file_ && std::fseek(file_, 0, SEEK_SET) != 0) fault(tmp_);
      write(head);
    }
    if (file_) {
      // Closing flushes what is still buffered, so its result must be known before the rename puts
      // the file in place. Clearing file_ keeps the destructor from closing it again.
      const int closed = std::fclose(file_);
      file_ = nullptr;
      if (closed != 0) fault(tmp_);
    }
    if (why_.empty() && std::rename(tmp_.c_str(), path_.c_str()) != 0) fault(path_);
    if (!why_.empty()) return fail(error, why_);
    committed_ = true;
    return true;
  }

 private:
  static constexpr size_t kDbHeader = 76, kEntrySize = 10;
  struct Entry {
    uint32_t type;
    uint16_t number;
    uint32_t offset;
  };
  static void putBe(Bytes &b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * (bytes - 1 - i)));
  }
  // Keeps the first failure, as later ones usually follow from it. It reads errno, so call it
  // directly after the call that failed.
  void fault(const std::string &what) {
    if (why_.empty()) why_ = what + ": " + std::strerror(errno);
  }
  // Does nothing once a failure is recorded; the caller can go on adding and learns of it from
  // finish.
  void write(const Bytes &b) {
    if (file_ && why_.empty() && !b.empty() && std::fwrite(b.data(), 1, b.size(), file_) != b.size()) fault(tmp_);
  }

  std::string path_, tmp_, why_;
  FILE *file_ = nullptr;
  size_t count_ = 0;
  uint64_t offset_ = 0;
  std::vector<Entry> entries_;
  bool committed_ = false;
};

// n is a position in base order; source leads back to the caller's own index, which texts uses.
std::string wordName(const std::vector<std::string> &texts, const std::vector<SortedSoundWord> &order, size_t n) {
  return "word " + quoted(texts[order[n].source]);
}

// The coded size of every word in base order (frames of the quality's fixed
// length), from the source's sample counts.
bool codedSizes(const std::vector<SortedSoundWord> &order, const RecordingSource &src, const SoundBaseOptions &o,
                std::vector<size_t> &sizes, std::string *error) {
  const size_t frameLength = speexFrameLength(o.quality);
  sizes.assign(order.size(), 0);
  for (size_t n = 0; n < order.size(); ++n) {
    size_t samples = 0;
    std::string why;
    if (!src.length(order[n].source, samples, why)) return fail(error, why);
    // Rounds up to whole frames: one sample more than a full frame costs a second frame, and no
    // samples give size 0.
    sizes[n] = (samples + format::kFrameSamples - 1) / format::kFrameSamples * frameLength;
  }
  return true;
}

// The bytes of packed "WAVE" r of m words: a 16-bit link before each recording.
size_t packedBytes(const std::vector<size_t> &sizes, size_t r, size_t m) {
  // The last run may be shorter than m. For sizes 10, 20, 30 and m = 2, run 0 takes 2 + 10 + 2 +
  // 20 = 34 bytes and run 1 takes 32.
  size_t bytes = 0;
  for (size_t n = r * m; n < std::min(sizes.size(), r * m + m); ++n) bytes += format::kChainLinkSize + sizes[n];
  return bytes;
}

// The most recordings per "WAVE", up to kAutoPackLimit, that every run in base
// order fits; 0 (one per resource) when not even one fits with its link.
int autoPacking(const std::vector<size_t> &sizes) {
  // Every m is tried from the top, because a smaller one can fail where a larger one fits. If the
  // third and fourth of six words have 40000 bytes each and the rest are tiny, m = 3 keeps the two
  // apart but m = 2 puts them together.
  for (size_t m = kAutoPackLimit; m >= 1; --m) {
    bool fits = true;
    for (size_t r = 0; fits && r * m < sizes.size(); ++r) fits = packedBytes(sizes, r, m) <= kMaxResource;
    if (fits) return int(m);
  }
  return 0;
}

// Refuses, before anything is encoded, a recording or a packed "WAVE" that
// would pass a resource's 65535 bytes.
bool checkWaves(const std::vector<std::string> &texts, const std::vector<SortedSoundWord> &order,
                const std::vector<size_t> &sizes, int quality, size_t m, std::string *error) {
  const size_t frameLength = speexFrameLength(quality);
  // A running sum rather than packedBytes, so that the message can name the very word that passes
  // the limit.
  size_t packed = 0;
  for (size_t n = 0; n < sizes.size(); ++n) {
    // Exact, since codedSizes made each size a multiple of the frame length. checkOptions has
    // already refused a quality whose frame length is 0.
    const size_t frames = sizes[n] / frameLength;
    if (m == 0) {
      if (sizes[n] > kMaxResource)
        return fail(error, wordName(texts, order, n) + ": its recording of " + std::to_string(frames) + " frames (" +
                               std::to_string(sizes[n]) + " bytes) exceeds a resource's 65535 bytes");
      continue;
    }
    if (n % m == 0) packed = 0;
    packed += format::kChainLinkSize + sizes[n];
    if (packed > kMaxResource)
      return fail(error, wordName(texts, order, n) + ": its recording of " + std::to_string(frames) +
                             " frames does not fit its packed \"WAVE\" " + std::to_string(n / m) +
                             " (65535 bytes; pack fewer words per wave)");
  }
  return true;
}

// Words are read and encoded this many "WAVE" resources' worth at a time
// (at least kBatchWords words), on as many threads as the machine has, each
// with its own encoder, so the result does not depend on the split. The
// failure of the earliest word among those tried is reported.
constexpr size_t kBatchWords = 512;

// One encoder serves all batches of a base, so done_ goes on counting from batch to batch and
// progress is reported against the whole word count. It holds references only; the lists, source
// and options must outlive it.
class WaveEncoder {
 public:
  WaveEncoder(const std::vector<std::string> &texts, const std::vector<SortedSoundWord> &order,
              const RecordingSource &src, const SoundBaseOptions &o, const std::vector<size_t> &sizes)
      : texts_(texts), order_(order), src_(src), o_(o), sizes_(sizes) {}

  // Encodes words [first, last) into coded (indexed from first).
  bool encode(size_t first, size_t last, std::vector<Bytes> &coded, std::string *error) {
    const size_t n = last - first;
    coded.assign(n, Bytes{});
    // One slot per word, like coded. A thread touches just the slots of the index it has claimed,
    // so neither vector needs a lock.
    std::vector<std::string> why(n);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
      std::vector<int16_t> scratch;
      // failed is tested before an index is claimed, so after a failure no thread that sees it
      // takes new work, while words already claimed are finished.
      for (size_t i; !failed && (i = next++) < n;) {
        const size_t word = first + i;
        try {
          // Called from several threads at once, each with its own scratch, so the source must
          // allow that. The samples may be in scratch or in memory the source owns, as with
          // heldRecordings.
          const std::vector<int16_t> *pcm = src_.read(order_[word].source, scratch, why[i]);
          if (pcm == nullptr) {
            if (why[i].empty()) why[i] = wordName(texts_, order_, word) + ": cannot be read";
            failed = true;
            continue;
          }
          std::string reason;
          if (!soundbase::encodeRecording(*pcm, o_.quality, coded[i], reason)) {
            why[i] = wordName(texts_, order_, word) + ": " + reason;
            // The resource limits were checked, and addWaves sizes its buffers, from the lengths
            // asked for earlier. A recording of another size would not fit the space laid out for
            // it.
            failed = true;
          } else if (coded[i].size() != sizes_[word]) {
            why[i] = wordName(texts_, order_, word) + ": its recording changed length while the base was built";
            failed = true;
          }
          // Swapping with an empty vector gives the memory back, which clear() would not do,
          // before this thread may wait for the progress lock.
          std::vector<int16_t>().swap(scratch);
          if (o_.progress) {
            // The callback runs on whichever thread finished a word, but one call at a time and
            // with rising counts. It should be brief, as other threads wait for it.
            const std::lock_guard<std::mutex> hold(progressLock_);
            o_.progress(++done_, order_.size());
          }
        } catch (const std::exception &e) {
          // An exception leaving a thread's function would end the process, so it becomes this
          // word's failure, also when the callback threw it.
          why[i] = wordName(texts_, order_, word) + ": " + e.what();
          failed = true;
        }
      }
    };
    std::vector<std::thread> pool;
    // No more threads than words, and at least one where the machine's count is unknown and given
    // as 0. The calling thread is one of them, hence the pool.size() + 1 below.
    const size_t threads = std::min<size_t>(n, std::max(1u, std::thread::hardware_concurrency()));
    try {
      while (pool.size() + 1 < threads) pool.emplace_back(work);
    } catch (const std::system_error &) {
      // fewer threads than hoped: the ones running share the work
    }
    work();
    // The threads use this call's local variables and write into why and coded, so they must all
    // have ended before the results are read.
    for (std::thread &t : pool) t.join();
    for (size_t i = 0; i < n; ++i)
      if (!why[i].empty()) return fail(error, why[i]);
    return true;
  }

 private:
  const std::vector<std::string> &texts_;
  const std::vector<SortedSoundWord> &order_;
  const RecordingSource &src_;
  const SoundBaseOptions &o_;
  const std::vector<size_t> &sizes_;
  std::mutex progressLock_;
  size_t done_ = 0;
};

// The "WAVE" resources: one recording each, or chains of up to m entries, an
// entry being the 16-bit offset of the next entry and then a recording.
bool addWaves(const std::vector<std::string> &texts, const std::vector<SortedSoundWord> &order,
              const RecordingSource &src, const SoundBaseOptions &o, const std::vector<size_t> &sizes, size_t m,
              Sink &sink, std::string *error) {
  WaveEncoder encoder(texts, order, src, o, sizes);
  // A batch is rounded up to whole "WAVE" resources so that no chain spans two batches. With m = 3
  // it is 171 * 3 = 513 words; with m = 0, per is 1 and it is 512.
  const size_t per = std::max<size_t>(m, 1), batch = (kBatchWords + per - 1) / per * per;
  std::vector<Bytes> coded;
  for (size_t first = 0; first < order.size(); first += batch) {
    const size_t last = std::min(order.size(), first + batch);
    if (!encoder.encode(first, last, coded, error)) return false;
    for (size_t at = first; at < last; at += per) {
      const size_t end = std::min(last, at + per);
      if (m == 0) {
        // build has limited the number of "WAVE" resources, so the position fits 16 bits.
        sink.add(format::kWave, uint16_t(at), std::move(coded[at - first]));
        continue;
      }
      Bytes wave(packedBytes(sizes, at / m, m));  // sized whole: the sizes were checked
      size_t put = 0;
      for (size_t n = at; n < end; ++n) {
        const Bytes &rec = coded[n - first];
        // The link counts from the start of the resource, low byte first. Recordings of 10 and 20
        // bytes get the links 12 and 34; the last one equals the size of the resource. checkWaves
        // has kept it within 16 bits.
        const size_t next = put + format::kChainLinkSize + rec.size();
        wave[put] = uint8_t(next);
        wave[put + 1] = uint8_t(next >> 8);
        std::copy(rec.begin(), rec.end(), wave.begin() + long(put + format::kChainLinkSize));
        put = next;
        // Frees each recording once copied, so a batch is not held twice in full.
        Bytes().swap(coded[n - first]);
      }
      sink.add(format::kWave, uint16_t(at / m), std::move(wave));
    }
  }
  return true;
}

// Does everything that can refuse the input from texts, options and lengths before sink.begin, so
// such a refusal creates no file and encodes no recording. The resources then go out in directory
// order, with the recordings encoded batch by batch between the word list and the closing texts.
bool build(const std::vector<std::string> &texts, const RecordingSource &src, const SoundBaseOptions &opt, uint32_t id,
           size_t existing, Sink &sink, std::string *error) {
  SoundBaseOptions o = opt;
  // Remembered in a flag, because the option itself is replaced by 0 for the checks and gets its
  // real value only after the coded sizes are known.
  const bool autoPack = o.wordsPerWave == kAutoWordsPerWave;
  if (autoPack) o.wordsPerWave = 0;  // checked as a valid packing; chosen below
  if (!checkOptions(o, error)) return false;
  if (texts.empty()) return fail(error, "no words");
  if (!format::isPaged(o.version) && texts.size() > 0xFFFF)
    return fail(error, std::to_string(texts.size()) + " words; versions 4 and 5 count at most 65535");

  std::vector<SortedSoundWord> order;
  // From here on words are counted in sorted order: sizes, "WAVE" numbers and the stored list all
  // use positions in order, and source leads back to texts and src.
  if (!sortSoundWords(texts, o.langCode, order, error)) return false;
  soundbase::WordListResources list;
  {
    std::vector<std::string> stored;
    stored.reserve(order.size());
    for (const SortedSoundWord &s : order) stored.push_back(s.stored);
    std::string why;
    if (!soundbase::encodeWordList(stored, {o.version, size_t(o.blockSize)}, id ^ o.keyWord, list, why))
      return fail(error, why);
  }

  std::vector<size_t> sizes;
  if (!codedSizes(order, src, o, sizes, error)) return false;
  if (autoPack) o.wordsPerWave = autoPacking(sizes);
  const size_t m = size_t(o.wordsPerWave);
  // Rounds up, so 10 words packed by 4 make 3 resources, the last with 2 words.
  const size_t waveCount = m ? (texts.size() + m - 1) / m : texts.size();
  // Numbers 0 to 65535 allow 65536 resources of one type. The total below is stricter still; this
  // test comes first to give the more exact reason.
  if (waveCount > 0x10000)
    return fail(error, std::to_string(waveCount) + " \"WAVE\" resources; their numbers have 16 bits (pack words)");
  // The 3 are header, tree and index. This sum must match the add calls below one for one, because
  // FileSink::finish compares them; whoever adds a resource there must count it here.
  const size_t resources = existing + 3 + list.pages.size() + waveCount + (o.writeVersion ? 1 : 0) + o.langTexts.size();
  if (resources > kMaxResources)
    return fail(error, std::to_string(resources) + " resources; a database holds at most 65535 (pack words)");
  if (!checkWaves(texts, order, sizes, o.quality, m, error)) return false;

  sink.begin(resources);
  sink.add(format::kData, format::kHeaderResource, makeHeader(o, texts.size()));
  sink.add(format::kData, format::kTreeResource, std::move(list.tree));
  sink.add(format::kData, format::kIndexResource, std::move(list.index));
  for (size_t p = 0; p < list.pages.size(); ++p)
    sink.add(format::kData, uint16_t(format::kFirstPageResource + p), std::move(list.pages[p]));
  if (!addWaves(texts, order, src, o, sizes, m, sink, error)) return false;
  // The record goes in as given, even when empty, since it has been counted above.
  if (o.writeVersion) sink.add(format::kVers, 0, Bytes(o.versionRecord.begin(), o.versionRecord.end()));
  for (size_t i = 0; i < o.langTexts.size(); ++i) {
    const std::string &t = o.langTexts[i];
    sink.add(format::kLang, uint16_t(i), Bytes(t.begin(), t.end()));
  }
  return sink.finish(error);
}

// The recordings of words held in memory.
RecordingSource heldRecordings(const std::vector<SoundWord> &words) {
  // Both functions refer to words without copying the samples, so the source may be used only
  // while that vector lives unchanged. They can run on several threads, as they only read.
  return {[&words](size_t i, size_t &samples, std::string &) {
            samples = words[i].pcm.size();
            return true;
          },
          [&words](size_t i, std::vector<int16_t> &, std::string &) { return &words[i].pcm; }};
}

// Keeps the order of words, so an index into the texts also finds the recording.
std::vector<std::string> textsOf(const std::vector<SoundWord> &words) {
  std::vector<std::string> texts;
  texts.reserve(words.size());
  for (const SoundWord &w : words) texts.push_back(w.text);
  return texts;
}

// Turns exceptions such as a failed allocation into an error text and false. The sinks are created
// inside run and so are destroyed before the handler runs, which removes an unfinished temporary
// file.
bool guarded(const std::function<bool()> &run, std::string *error) {
  try {
    return run();
  } catch (const std::exception &e) {
    return fail(error, std::string("cannot build the base: ") + e.what());
  }
}

}  // namespace

bool buildSoundBase(const std::vector<SoundWord> &words, const SoundBaseOptions &opt, uint32_t identifier,
                    ResourceDbWriter &out, std::string *error) {
  return guarded(
      [&] {
        WriterSink sink(out);
        // Resources already in the writer count toward the limit of 65535, so a nearly full writer
        // can refuse a base that would fit alone.
        return build(textsOf(words), heldRecordings(words), opt, identifier, out.resourceCount(), sink, error);
      },
      error);
}

bool writeSoundBase(const std::string &folder, uint32_t identifier, const std::vector<SoundWord> &words,
                    const SoundBaseOptions &opt, std::string *error) {
  return writeSoundBase(folder, identifier, textsOf(words), heldRecordings(words), opt, error);
}

bool writeSoundBase(const std::string &folder, uint32_t identifier, const std::vector<std::string> &texts,
                    const RecordingSource &source, const SoundBaseOptions &opt, std::string *error) {
  return guarded(
      [&] {
        FileSink sink(ResourceDbWriter::fileName(folder, identifier));
        // The file is new and holds nothing else, so no existing resources are counted.
        return build(texts, source, opt, identifier, 0, sink, error);
      },
      error);
}

}  // namespace trvtools
