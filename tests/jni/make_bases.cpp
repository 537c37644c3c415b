// Writes the sound bases the JVM tests open, and next to them the reference
// PCM of every word, decoded from the base's own "WAVE" frames by libspeex
// directly, so the WAV files can be checked against a decoder that is not the
// engine's. Usage: jni_make_bases FOLDER (emptied first).
//
// FOLDER/manifest.txt, one record a line:
//   base ID VERSION WORDCOUNT SAMPLERATE
//   word ID NUMBER FRAMES TEXT
// FOLDER/ref/ID.NUMBER.pcm: the decoded samples, 16-bit little-endian.
#include <speex/speex.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sound/SoundFormat.h"
#include "tools/soundbase/SoundBaseCompiler.h"

namespace fs = std::filesystem;
using trvtools::Bytes;

namespace {

struct WordSpec {
  std::string text;
  int frames;  // the tone is frames * kFrameSamples samples
};

struct BaseSpec {
  std::string id;  // the file's identifier
  trvtools::SoundBaseOptions options;
  std::vector<WordSpec> words;
};

// The 63-letter word the 80-character lookups must find after the cut.
std::string longWord() {
  std::string w;
  while (w.size() < 63) w += "jabberwocky";
  return w.substr(0, 63);
}

std::vector<BaseSpec> bases() {
  std::vector<BaseSpec> out;

  BaseSpec engl{"engl", {}, {}};
  engl.options.version = 6;
  engl.options.quality = 4;
  engl.options.langCode = "engl";
  engl.options.auxCode = trvtools::identifier("auxc");
  engl.options.author = "M\xfcller Voices";  // Latin-1: the VM decodes it in its default charset
  engl.options.authorWeb = "www.example.org/voices";
  engl.options.qualityText = "studio";
  engl.options.marketingName = "Voices of Test";
  engl.options.sizeName = "small";
  engl.options.qualityName = "clear";
  engl.options.languageName = "English";
  // "LANG" records, made from these codes by langRecord.
  engl.options.langTexts = {"engl", "germ"};
  engl.words = {{"apple", 25}, {"banana", 20}, {"cherry", 1}, {"date", 9},
                {"elder", 10}, {"fig", 11},    {"grape", 3},  {"hello world", 4},
                {longWord(), 2}, {"kiwi", 200}};
  out.push_back(engl);

  // Version 7 with packed recordings, the best quality and a rate above 32767.
  BaseSpec tst7{"tst7", {}, {}};
  tst7.options.version = 7;
  tst7.options.quality = 7;
  tst7.options.wordsPerWave = 4;
  tst7.options.blockSize = 3;
  tst7.options.sampleRate = 44100;
  tst7.options.langCode = "germ";
  tst7.options.marketingName = "Packed";
  tst7.words = {{"achtung", 5}, {"baum", 12}, {"dach", 1}, {"eis", 30}, {"haus", 7},
                {"kind", 10},   {"luft", 2},  {"maus", 21}, {"nacht", 4}, {"ofen", 6}};
  out.push_back(tst7);

  // Version 5 at the lowest quality, with one long recording (a minute).
  BaseSpec old5{"old5", {}, {}};
  old5.options.version = 5;
  old5.options.quality = 1;
  old5.options.langCode = "engl";
  old5.words = {{"long", 3000}, {"short", 1}};
  out.push_back(old5);

  // Chinese syllables: "nihao" splits as ni + hao.
  BaseSpec chin{"chin", {}, {}};
  chin.options.version = 6;
  chin.options.langCode = "chin";
  chin.words = {{"hao", 6}, {"ma", 4}, {"ni", 5}};
  out.push_back(chin);
  return out;
}

// A "LANG" record with the names the info tests expect.
bool langRecord(std::string &code, std::string *error) {
  const bool german = code == "germ";
  return trvtools::makeLangText(code, german ? "Stimmen zum Testen" : "Voices of Test (LANG)",
                                german ? "Deutsch" : "English (LANG)", code, error);
}

uint32_t be32(const Bytes &b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The "WAVE" resources of a file image, by number, read from its directory
// (76-byte header, big-endian count, ten-byte entries type/number/offset).
std::map<int, Bytes> waveResources(const Bytes &image) {
  std::map<int, Bytes> out;
  const size_t count = size_t(image[76]) << 8 | image[77];
  for (size_t k = 0; k < count; ++k) {
    const size_t entry = 78 + 10 * k;
    const uint32_t type = be32(image, entry);
    const int number = image[entry + 4] << 8 | image[entry + 5];
    const uint32_t begin = be32(image, entry + 6);
    const uint32_t end = k + 1 < count ? be32(image, entry + 16) : uint32_t(image.size());
    if (type == trv::sound::format::kWave) out[number] = Bytes(image.begin() + begin, image.begin() + end);
  }
  return out;
}

// The coded frames of word n: a whole resource, or entry n mod m of a chain of
// 16-bit little-endian next-entry offsets.
Bytes recording(const std::map<int, Bytes> &waves, int n, int wordsPerWave) {
  if (wordsPerWave == 0) return waves.at(n);
  const Bytes &res = waves.at(n / wordsPerWave);
  size_t o = 0;
  for (int i = 0; i < n % wordsPerWave; ++i) o = res[o] | res[o + 1] << 8;
  const size_t end = res[o] | res[o + 1] << 8;
  return Bytes(res.begin() + long(o + trv::sound::format::kChainLinkSize), res.begin() + long(end));
}

std::vector<int16_t> decode(const Bytes &frames, size_t frameBytes) {
  SpeexBits bits;
  speex_bits_init(&bits);
  void *dec = speex_decoder_init(&speex_wb_mode);
  int frameSize = 0;
  speex_decoder_ctl(dec, SPEEX_GET_FRAME_SIZE, &frameSize);
  std::vector<int16_t> pcm;
  std::vector<spx_int16_t> out(static_cast<size_t>(frameSize));
  for (size_t at = 0; at + frameBytes <= frames.size(); at += frameBytes) {
    speex_bits_read_from(&bits, reinterpret_cast<const char *>(frames.data() + at), int(frameBytes));
    speex_decode_int(dec, &bits, out.data());
    pcm.insert(pcm.end(), out.begin(), out.end());
  }
  speex_decoder_destroy(dec);
  speex_bits_destroy(&bits);
  return pcm;
}

bool writeBytes(const fs::path &path, const void *data, size_t size) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char *>(data), std::streamsize(size));
  return bool(f);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  fs::remove_all(folder);
  fs::create_directories(folder / "ref");

  std::ofstream manifest(folder / "manifest.txt");
  for (BaseSpec &base : bases()) {
    std::string error;
    std::vector<std::string> texts;
    std::vector<trvtools::SoundWord> words;
    for (size_t i = 0; i < base.words.size(); ++i) {
      const WordSpec &w = base.words[i];
      texts.push_back(w.text);
      words.push_back({w.text, trvtools::makeTone(size_t(w.frames) * trv::sound::format::kFrameSamples,
                                                  200.0 + 37.0 * double(i), 9000.0)});
    }
    std::vector<trvtools::SortedSoundWord> sorted;
    bool ok = trvtools::sortSoundWords(texts, base.options.langCode, sorted, &error);
    for (std::string &code : base.options.langTexts) ok = ok && langRecord(code, &error);
    const uint32_t id = trvtools::identifier(base.id);
    trvtools::ResourceDbWriter db;
    ok = ok && trvtools::buildSoundBase(words, base.options, id, db, &error);
    const Bytes image = db.build();
    ok = ok && trvtools::writeFileAtomically(trvtools::ResourceDbWriter::fileName(folder.string() + "/", id),
                                             image, &error);
    if (!ok) {
      std::fprintf(stderr, "base %s: %s\n", base.id.c_str(), error.c_str());
      return 1;
    }

    const std::map<int, Bytes> waves = waveResources(image);
    const size_t frameBytes = trvtools::speexFrameLength(base.options.quality);
    manifest << "base " << base.id << ' ' << base.options.version << ' ' << words.size() << ' '
             << base.options.sampleRate << '\n';
    for (size_t n = 0; n < sorted.size(); ++n) {
      const Bytes frames = recording(waves, int(n), base.options.wordsPerWave);
      if (frames.size() != size_t(base.words[sorted[n].source].frames) * frameBytes) {
        std::fprintf(stderr, "base %s: word %zu has %zu bytes of frames\n", base.id.c_str(), n, frames.size());
        return 1;
      }
      const std::vector<int16_t> pcm = decode(frames, frameBytes);
      Bytes le;
      for (int16_t s : pcm) {
        le.push_back(uint8_t(uint16_t(s)));
        le.push_back(uint8_t(uint16_t(s) >> 8));
      }
      const fs::path ref = folder / "ref" / (base.id + "." + std::to_string(n) + ".pcm");
      if (!writeBytes(ref, le.data(), le.size())) {
        std::fprintf(stderr, "cannot write %s\n", ref.c_str());
        return 1;
      }
      manifest << "word " << base.id << ' ' << n << ' ' << frames.size() / frameBytes << ' ' << sorted[n].stored
               << '\n';
    }
  }
  manifest.close();
  if (!manifest) {
    std::fprintf(stderr, "cannot write the manifest\n");
    return 1;
  }
  return 0;
}
