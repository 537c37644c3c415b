// tarvik-soundc: compiles a word list (word TAB wav-path per line) into a
// sound base. The library does the work; this reads the list and the options
// and names the file and line of every fault.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <array>
#include <map>
#include <string>

#include "sound/SoundFormat.h"
#include "tools/soundbase/SoundBaseCompiler.h"

namespace {

using trvtools::SoundBaseOptions;
using trvtools::SoundWord;
namespace format = trv::sound::format;

const char kUsage[] =
    "usage: tarvik-soundc -o FOLDER -i ID [options] LISTFILE\n"
    "LISTFILE: one word, a TAB and a 16 kHz mono 16-bit WAV path a line (relative\n"
    "paths from the list's folder; empty lines and lines starting with # are skipped).\n"
    "Writes FOLDER/ID.prc, making FOLDER when it is missing.\n"
    "  -V, --base-version N     format version 4..7 (6)\n"
    "  -q, --quality N          Speex quality class 1..7 (4)\n"
    "  -w, --words-per-wave N   recordings packed per WAVE resource, 0 = one each, or\n"
    "                           auto: as many as fit, up to 32 (auto)\n"
    "  -b, --block-size N       words per index block (16)\n"
    "  -l, --lang CODE          language code of the words (engl); chin = Chinese\n"
    "  -k, --key-word N         index scrambling word (0x5A17C0DE)\n"
    "      --sample-rate N      sample rate reported to players (16000)\n"
    "      --header-byte N      header byte 16 (0)\n"
    "      --aux-code CODE      second four-letter code\n"
    "      --author TEXT, --author-web TEXT, --quality-text TEXT, --marketing-name TEXT,\n"
    "      --size-name TEXT, --quality-name TEXT, --language-name TEXT\n"
    "                           header texts, stored byte for byte (at most 63 bytes)\n"
    "      --vers HEX           version record: 16 hex digits (0000000000000000)\n"
    "      --no-vers            write no version record\n"
    "      --lang-text CODE:MARKETING:LANGUAGE\n"
    "                           a localised name pair (repeat for LANG 0, 1, ...); the\n"
    "                           language name follows the last ':'\n";

// Faults in the command line itself end with status 2 and the usage text, which sets them apart
// from the status 1 of failure().
int usage(const std::string &why) {
  std::fprintf(stderr, "tarvik-soundc: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// For faults in the list, the recordings or the output, where the usage text would only bury the
// message.
int failure(const std::string &why) {
  std::fprintf(stderr, "tarvik-soundc: %s\n", why.c_str());
  return 1;
}

// Base 0 lets strtoll accept decimal, 0x hexadecimal and octal with a leading 0, so "010" is 8.
// The whole text must be consumed and the value must lie in min..max; otherwise out is left alone.
bool number(const char *text, long long min, long long max, long long &out) {
  char *end = nullptr;
  // strtoll reports overflow through errno and does not clear it on success, so an older error
  // would otherwise look like a bad number.
  errno = 0;
  const long long v = std::strtoll(text, &end, 0);
  if (errno || end == text || *end || v < min || v > max) return false;
  out = v;
  return true;
}

// Reads two digits at a time, first pair into out[0]: "01FF" at the start gives 1 and 255. A bad
// digit in a later pair fails after the earlier bytes have been written, so out counts only when
// the result is true.
bool hexBytes(const std::string &text, std::array<uint8_t, 8> &out) {
  if (text.size() != 16) return false;
  for (size_t i = 0; i < 8; ++i) {
    long long v;
    // The prefix makes number() read the pair as hexadecimal; without it "10" would be ten and
    // "1F" would be refused.
    const std::string pair = "0x" + text.substr(2 * i, 2);
    if (text[2 * i] == '-' || text[2 * i] == '+' || !number(pair.c_str(), 0, 255, v)) return false;
    out[i] = uint8_t(v);
  }
  return true;
}

// One accepted line of the list. The line number is kept so that a fault met later, while
// encoding, can still name its place, and the length so that the headers need not be read again.
struct ListLine {
  size_t line;
  std::string text, wav;
  size_t samples = 0;
};

// Reads the list and checks every recording's headers (the samples are read
// as they are encoded); the first fault, named by file and line, fails.
bool readList(const std::string &path, const std::string &lang, std::vector<ListLine> &out, std::string &why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  const size_t slash = path.rfind('/');
  // The slash stays on, so a relative path can simply be appended: "lists/a.txt" gives "lists/". A
  // list named without a folder gives an empty base, and paths then start from the working
  // directory.
  const std::string base = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::map<std::string, size_t> seen;  // stored form -> line
  std::string text;
  // The count advances in the loop header, so skipped lines are numbered too and messages match
  // what an editor shows.
  for (size_t line = 1; std::getline(in, text); ++line) {
    // The file is opened in binary, so lines ending in CR LF still carry the CR, which would
    // otherwise become part of the WAV path.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(line) + ": ";
    // The first TAB divides the line; further ones belong to the path.
    const size_t tab = text.find('\t');
    if (tab == std::string::npos) {
      why = where + "no TAB between the word and its WAV path";
      return false;
    }
    ListLine item{line, text.substr(0, tab), {}};
    std::string wav = text.substr(tab + 1), stored, err;
    if (wav.empty()) {
      why = where + "no WAV path";
      return false;
    }
    if (wav[0] != '/') wav = base + wav;
    // The stored form serves only to find duplicates here. The list keeps the word as it was
    // written, and that text is what writeSoundBase receives.
    if (!trvtools::normaliseSoundWord(item.text, lang, stored, &err)) {
      why = where + err;
      return false;
    }
    // emplace keeps an existing entry, so on a clash at->second is the line of the earlier word.
    // Two different spellings clash when they normalise to the same stored form.
    const auto [at, fresh] = seen.emplace(stored, line);
    if (!fresh) {
      why = where + "word \"" + item.text + "\" is stored as \"" + stored + "\", as is the word of line " +
            std::to_string(at->second);
      return false;
    }
    item.wav = wav;
    if (!trvtools::readWavLength(wav, item.samples, &err)) {
      why = where + err;
      return false;
    }
    out.push_back(std::move(item));
  }
  // getline ends the loop both at the end of the file and on a read error; without this check a
  // failed read would pass as a shorter list.
  if (in.bad()) {
    why = path + ": read error";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  // Options without a short letter are numbered from 256, above any character value, so they
  // cannot collide with the letters in the switch.
  enum {
    kSampleRate = 256, kHeaderByte, kAuxCode, kAuthor, kAuthorWeb, kQualityText, kMarketingName,
    kSizeName, kQualityName, kLanguageName, kVers, kNoVers, kLangText, kHelp
  };
  static const option kOptions[] = {
      {"base-version", required_argument, nullptr, 'V'},   {"quality", required_argument, nullptr, 'q'},
      {"words-per-wave", required_argument, nullptr, 'w'}, {"block-size", required_argument, nullptr, 'b'},
      {"lang", required_argument, nullptr, 'l'},           {"key-word", required_argument, nullptr, 'k'},
      {"sample-rate", required_argument, nullptr, kSampleRate},
      {"header-byte", required_argument, nullptr, kHeaderByte},
      {"aux-code", required_argument, nullptr, kAuxCode},  {"author", required_argument, nullptr, kAuthor},
      {"author-web", required_argument, nullptr, kAuthorWeb},
      {"quality-text", required_argument, nullptr, kQualityText},
      {"marketing-name", required_argument, nullptr, kMarketingName},
      {"size-name", required_argument, nullptr, kSizeName},
      {"quality-name", required_argument, nullptr, kQualityName},
      {"language-name", required_argument, nullptr, kLanguageName},
      {"vers", required_argument, nullptr, kVers},         {"no-vers", no_argument, nullptr, kNoVers},
      {"lang-text", required_argument, nullptr, kLangText}, {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0}};

  SoundBaseOptions opt;
  // Set before parsing, so packing is automatic unless -w says otherwise.
  opt.wordsPerWave = trvtools::kAutoWordsPerWave;
  std::string folder, id;
  int c;
  long long v;
  while ((c = getopt_long(argc, argv, "o:i:V:q:w:b:l:k:h", kOptions, nullptr)) != -1) {
    // optarg is null for options without a value, and a string cannot be built from null.
    const std::string arg = optarg ? optarg : "";
    switch (c) {
      case 'o': folder = arg; break;
      case 'i': id = arg; break;
      case 'V':
        if (!number(optarg, format::kMinVersion, format::kMaxVersion, v)) return usage("--base-version takes 4 to 7");
        opt.version = uint32_t(v);
        break;
      case 'q':
        if (!number(optarg, format::kMinQuality, format::kMaxQuality, v)) return usage("--quality takes 1 to 7");
        opt.quality = int(v);
        break;
      case 'w':
        if (arg == "auto") {
          opt.wordsPerWave = trvtools::kAutoWordsPerWave;
          break;
        }
        if (!number(optarg, 0, format::kMaxWordsPerWave, v)) return usage("--words-per-wave takes 0 to 255 or auto");
        opt.wordsPerWave = int(v);
        break;
      case 'b':
        // -V may still follow on the command line, so the limit used is that of the paged
        // versions, whichever version is chosen in the end.
        if (!number(optarg, 1, format::maxBlockCount(true), v)) return usage("--block-size takes 1 to 1023");
        opt.blockSize = int(v);
        break;
      case 'l': opt.langCode = arg; break;
      case 'k':
        if (!number(optarg, 0, 0xFFFFFFFFll, v)) return usage("--key-word takes a 32-bit number");
        opt.keyWord = uint32_t(v);
        break;
      case kSampleRate:
        if (!number(optarg, 1, 65535, v)) return usage("--sample-rate takes 1 to 65535");
        opt.sampleRate = uint16_t(v);
        break;
      case kHeaderByte:
        if (!number(optarg, 0, 255, v)) return usage("--header-byte takes 0 to 255");
        opt.headerByte16 = uint8_t(v);
        break;
      case kAuxCode:
        if (arg.size() != 4) return usage("--aux-code takes four characters");
        opt.auxCode = trvtools::identifier(arg);
        break;
      case kAuthor: opt.author = arg; break;
      case kAuthorWeb: opt.authorWeb = arg; break;
      case kQualityText: opt.qualityText = arg; break;
      case kMarketingName: opt.marketingName = arg; break;
      case kSizeName: opt.sizeName = arg; break;
      case kQualityName: opt.qualityName = arg; break;
      case kLanguageName: opt.languageName = arg; break;
      case kVers:
        if (!hexBytes(arg, opt.versionRecord)) return usage("--vers takes 16 hex digits");
        opt.writeVersion = true;
        break;
      // --vers and --no-vers set the same flag, so the later of the two decides.
      case kNoVers: opt.writeVersion = false; break;
      case kLangText: {
        // The code is the first four bytes and the language name follows the last colon, so the
        // marketing name may hold colons itself: "engl:A:B:C" gives last = 8, marketing "A:B" and
        // language "C". When last is 4 there is only one colon and a part is missing.
        const size_t last = arg.rfind(':');
        if (arg.size() < 5 || arg[4] != ':' || last == 4) return usage("--lang-text takes CODE:MARKETING:LANGUAGE");
        std::string resource, err;
        if (!trvtools::makeLangText(arg.substr(0, 4), arg.substr(5, last - 5), arg.substr(last + 1), resource, &err))
          return usage("--lang-text: " + err);
        // Order matters: the texts are numbered from LANG 0 in the order the options are given.
        opt.langTexts.push_back(std::move(resource));
        break;
      }
      case kHelp:
        std::fputs(kUsage, stdout);
        return 0;
      default:
        return usage("unknown option");
    }
  }
  if (folder.empty() || id.empty()) return usage("-o FOLDER and -i ID are required");
  if (id.size() > 4 || id.find('\0') != std::string::npos) return usage("-i takes an identifier of 1 to 4 characters");
  // After the loop optind is the first operand, so this demands exactly one.
  if (optind != argc - 1) return usage("one LISTFILE is required");
  if (folder.back() != '/') folder += '/';

  std::vector<ListLine> lines;
  std::string why;
  // Runs after all options are parsed, since normalising needs the final language code, and before
  // the folder is made, so a faulty list leaves no new folder behind.
  if (!readList(argv[optind], opt.langCode, lines, why)) return failure(why);
  std::vector<std::string> texts;
  texts.reserve(lines.size());
  // texts and lines run in parallel: the index handed to the callbacks below picks the line
  // belonging to the same word.
  for (const ListLine &l : lines) texts.push_back(l.text);
  // The first callback gives the length already found by readList and cannot fail. The second
  // loads the samples into the caller's scratch vector and returns its address, or null with the
  // reason, so this source does not hold all recordings in memory. Both refer to lines, which must
  // outlive the call to writeSoundBase.
  const trvtools::RecordingSource source{
      [&lines](size_t i, size_t &samples, std::string &) {
        samples = lines[i].samples;
        return true;
      },
      [&lines, &list = argv[optind]](size_t i, std::vector<int16_t> &scratch,
                                     std::string &why) -> const std::vector<int16_t> * {
        std::string err;
        if (trvtools::readWav(lines[i].wav, scratch, &err)) return &scratch;
        // A recording can pass the header check and still fail here, for instance when it was
        // changed or removed in between, so the list line is named again.
        why = std::string(list) + ":" + std::to_string(lines[i].line) + ": " + err;
        return nullptr;
      }};
  std::error_code ec;
  // A folder that already exists is no error, and missing parents are made as well.
  std::filesystem::create_directories(folder, ec);
  if (ec) return failure(folder + ": " + ec.message());
  const uint32_t identifier = trvtools::identifier(id);
  if (!trvtools::writeSoundBase(folder, identifier, texts, source, opt, &why)) return failure(why);
  std::printf("%s: %zu words\n", trvtools::ResourceDbWriter::fileName(folder, identifier).c_str(), texts.size());
  return 0;
}
