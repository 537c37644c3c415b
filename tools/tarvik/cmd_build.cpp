// tarvik sound build: the sound-base compiler behind a command line. Reads a
// folder of WAV files or a list file, checks every word where it is given (so
// a fault names its file and line), and writes the base in one rename.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sound/SoundFormat.h"
#include "tools/resdb/ResourceDbWriter.h"
#include "tools/soundbase/SoundBaseCompiler.h"
#include "tools/tarvik/Cli.h"
#include "tools/tarvik/Interrupt.h"
#include "tools/tarvik/Progress.h"
#include "tools/tarvik/SoundBase.h"

namespace fs = std::filesystem;

namespace tarvik {

namespace {

using Clock = std::chrono::steady_clock;

// One word to compile and where it was given.
struct Entry {
  // The word as given, not its stored form: compile hands this text to the writer.
  std::string text;
  std::string wav;     // path of its recording
  std::string origin;  // "list.txt:3" or the WAV file's path
  // Zero until measureRecordings fills it in; compile and the summary rely on it afterwards.
  size_t samples = 0;
};

// Every fault of the input, so that one run names them all; the first
// kShown go to standard error, the rest are counted.
class Faults {
 public:
  static constexpr size_t kShown = 20;
  void add(const std::string &what) {
    // The count goes up whether or not the line is printed, so check can tell how many were held
    // back.
    if (count_++ < kShown) std::fprintf(stderr, "tarvik sound build: %s\n", what.c_str());
  }
  size_t count() const { return count_; }
  // Throws when there was any fault.
  void check(const std::string &input) const {
    if (count_ == 0) return;
    // With 23 faults, 20 have been printed by now, this adds "... and 3 more", and the exception
    // names all 23.
    if (count_ > kShown) std::fprintf(stderr, "tarvik sound build: ... and %zu more\n", count_ - kShown);
    throw Failure(std::to_string(count_) + " fault" + (count_ == 1 ? "" : "s") + " in '" + input +
                  "'; no base written");
  }

 private:
  size_t count_ = 0;
};

bool isWavName(const fs::path &p) {
  std::string ext = p.extension().string();
  // The lambda takes an unsigned char because tolower is undefined for negative values, which
  // bytes above 0x7F are where char is signed.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // "A.WAV" counts as well as "a.wav"; names that start with a dot, such as "._a.wav", do not.
  return ext == ".wav" && !p.filename().string().starts_with(".");
}

// WORD TAB FILE lines; blank lines and lines starting with "#" are skipped,
// relative files are found from the list's folder.
std::vector<Entry> readList(const std::string &list, Faults &faults) {
  // Opened as binary so that the bytes arrive as they stand; the carriage return of a CR LF line
  // is taken off below.
  std::ifstream in(list, std::ios::binary);
  if (!in) throw Failure("cannot read the list '" + list + "'");
  const fs::path folder = fs::path(list).parent_path();
  std::vector<Entry> entries;
  std::string line;
  for (size_t number = 1; std::getline(in, line); ++number) {
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // a UTF-8 byte-order mark
    // Has to come before the blank-line test, which would otherwise take a lone carriage return
    // for content, and before the file name is cut out of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The "#" counts only in the first column: a line that starts with a space and then "#" is
    // read as a word line.
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    const std::string origin = list + ":" + std::to_string(number);
    const size_t tab = line.find('\t');
    // Catches a line with no TAB, with nothing before it or with nothing after it. The loop goes
    // on, so later lines are checked in the same run.
    if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) {
      faults.add(origin + ": expected a word, a TAB and a WAV file");
      continue;
    }
    // Only the first TAB separates, so any later one belongs to the file name.
    const fs::path file = line.substr(tab + 1);
    // For a list "in/words.txt" the file "a.wav" becomes "in/a.wav", while an absolute path stays
    // as it is. The sample count is left at zero.
    entries.push_back({line.substr(0, tab), (file.is_absolute() ? file : folder / file).string(), origin});
  }
  // getline stops the loop at the end of the file and on a read error alike; only bad() tells a
  // list that broke off from one that was read whole.
  if (in.bad()) throw Failure("cannot read the list '" + list + "'");
  return entries;
}

// Every NAME.wav of a folder is the word NAME, in file-name order.
std::vector<Entry> readFolder(const std::string &folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // Subfolders are not entered. A failure to open the folder or to step to the next entry ends the
  // loop with ec set, and the throw below reports it.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (isWavName(it->path()) && it->is_regular_file(ec)) files.push_back(it->path());
  if (ec) throw Failure("cannot read the folder '" + folder + "': " + ec.message());
  // The iterator's order is unspecified; sorting also settles which of two clashing files is
  // called the repeat.
  std::sort(files.begin(), files.end());
  std::vector<Entry> entries;
  // origin and wav are the same path here. measureRecordings and compile test for that equality so
  // as not to name the file twice in a message.
  for (const fs::path &f : files) entries.push_back({f.stem().string(), f.string(), f.string()});
  return entries;
}

// The stored form of every word, refusing bad and repeated words where they
// were given.
void checkWords(const std::vector<Entry> &entries, const std::string &langCode, Faults &faults) {
  // Maps each stored form to the entry that gave it first. The pointers lead into entries, which
  // must not grow or move while the map is in use.
  std::map<std::string, const Entry *> seen;
  for (const Entry &e : entries) {
    std::string stored, why;
    // A refused word does not enter the map, so it cannot make a later word look like a repeat.
    if (!trvtools::normaliseSoundWord(e.text, langCode, stored, &why)) {
      faults.add(e.origin + ": " + why);
      continue;
    }
    // Words are compared by stored form, so "Cat" and "cat" clash. emplace keeps the first entry,
    // so a third "CAT" is also reported against "Cat".
    const auto [it, fresh] = seen.emplace(stored, &e);
    if (!fresh)
      faults.add(e.origin + ": '" + e.text + "' repeats the word '" + it->second->text + "' of " +
                 it->second->origin);
  }
}

// Checks every WAV file and takes its length, reading only its headers: the
// samples are read again, a few hundred words at a time, as they are encoded.
// A recording longer than one resource holds is named here, with its file,
// line and length, rather than by the compiler after sorting.
void measureRecordings(std::vector<Entry> &entries, int quality, bool showProgress, Faults &faults) {
  namespace format = trv::sound::format;
  Progress progress(showProgress, "reading", entries.size());
  const size_t frameBytes = size_t(format::frameLength(quality));
  // The number of whole frames that fit in the 65535 bytes of a resource: frames of 20 bytes would
  // give 3276. A frame length of zero switches the length test off instead of dividing by it.
  const size_t maxFrames = frameBytes == 0 ? 0 : 0xFFFF / frameBytes;
  size_t done = 0;
  for (Entry &e : entries) {
    std::string why;
    // The length message below holds no path of its own, so this supplies it, after the list line
    // if there is one.
    const std::string where = e.origin == e.wav ? e.wav : e.origin + ": " + e.wav;
    if (!trvtools::readWavLength(e.wav, e.samples, &why)) {
      faults.add(e.origin == e.wav ? why : e.origin + ": " + why);
    } else if (maxFrames != 0 && (e.samples + format::kFrameSamples - 1) / format::kFrameSamples > maxFrames) {
      char text[160];
      // The lengths are turned into seconds at 16000 samples a second: 48000 samples print as
      // 3.00.
      std::snprintf(text, sizeof text,
                    "the recording is %.2f seconds, longer than the %.2f seconds a recording holds at quality %d",
                    double(e.samples) / 16000.0, double(maxFrames * format::kFrameSamples) / 16000.0, quality);
      faults.add(where + ": " + text);
    }
    // Faulty entries are counted too, so that the count reaches the total.
    progress.update(++done);
  }
}

// opt is taken by value because the progress callback, which refers to a local object, is added to
// this copy and not to the caller's options.
bool compile(const BasePath &out, const std::vector<Entry> &entries, trvtools::SoundBaseOptions opt, bool showProgress,
             std::string &error) {
  // Filled in the order of entries, so that a position in this list is also the entry's index, on
  // which both callbacks below rely.
  std::vector<std::string> texts;
  texts.reserve(entries.size());
  for (const Entry &e : entries) texts.push_back(e.text);
  trvtools::RecordingSource source{
      [&entries](size_t i, size_t &samples, std::string &) {
        // Answers from the length measured earlier without opening the file, so it cannot fail.
        samples = entries[i].samples;
        return true;
      },
      [&entries](size_t i, std::vector<int16_t> &scratch, std::string &why) -> const std::vector<int16_t> * {
        const Entry &e = entries[i];
        // The samples go into the caller's scratch vector and the result points at it, so they
        // last only until that vector is used again. A null result means failure, with the reason
        // in why.
        if (trvtools::readWav(e.wav, scratch, &why)) return &scratch;
        if (e.origin != e.wav) why = e.origin + ": " + why;
        return nullptr;
      }};
  Progress progress(showProgress, "encoding", entries.size());
  // The compiler reports from its encoding threads, one call at a time.
  if (showProgress) opt.progress = [&progress](size_t done, size_t) { progress.update(done); };
  // The base streams into its temporary file while it encodes: an interruption removes it.
  const RemoveOnInterrupt guard({temporaryFileOf(trvtools::ResourceDbWriter::fileName(out.folder, out.identifier))});
  // guard is destroyed only after this returns, so the handlers stay in place for the whole write.
  // On false, the reason is in error.
  return trvtools::writeSoundBase(out.folder, out.identifier, texts, source, opt, &error);
}

uint32_t fourLetters(const std::string &text, const char *what) {
  // Accepts any printable ASCII character except the space, so digits and punctuation pass: "en-1"
  // is taken. The length is tested first, in bytes.
  const bool ok = text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 127; });
  if (!ok) throw UsageError(std::string(what) + " must be four letters, not '" + text + "'");
  return trvtools::identifier(text);
}

std::array<uint8_t, 8> versionRecord(const std::string &hex) {
  std::array<uint8_t, 8> out{};
  // The length and the digits are checked here, so stoul below gets two valid digits each time and
  // cannot throw.
  if (hex.size() != 16 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw UsageError("--version-record must be 16 hexadecimal digits or \"none\", not '" + hex + "'");
  // Each pair of digits is one byte, stored in the order written: "0102030405060708" gives 1, 2
  // and so on up to 8.
  for (size_t i = 0; i < 8; ++i) out[i] = uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return out;
}

// --localised CODE:MARKETING:LANGUAGE; the language name follows the last ":".
std::string localised(const std::string &spec) {
  // Splitting at the outer colons lets the marketing name contain some: "engl:Voice: Big:English"
  // gives "engl", "Voice: Big" and "English".
  const size_t first = spec.find(':'), last = spec.rfind(':');
  // Equal positions mean a single colon, which leaves one of the three parts out.
  if (first == std::string::npos || first == last)
    throw UsageError("--localised takes CODE:MARKETING:LANGUAGE, not '" + spec + "'");
  std::string resource, why;
  if (!trvtools::makeLangText(spec.substr(0, first), spec.substr(first + 1, last - first - 1), spec.substr(last + 1),
                              resource, &why))
    throw UsageError("--localised '" + spec + "': " + why);
  return resource;
}

trvtools::SoundBaseOptions readOptions(const Args &args) {
  // Starts from the defaults of SoundBaseOptions. Except for wordsPerWave, set to automatic below,
  // an option that is not given leaves its field alone.
  trvtools::SoundBaseOptions o;
  namespace format = trv::sound::format;
  if (auto v = args.value("base-version"))
    o.version = uint32_t(parseNumber(*v, format::kMinVersion, format::kMaxVersion, "--base-version"));
  if (auto v = args.value("quality"))
    o.quality = int(parseNumber(*v, format::kMinQuality, format::kMaxQuality, "--quality"));
  o.wordsPerWave = trvtools::kAutoWordsPerWave;
  // "auto" skips the parse and keeps the value just set, while 0 is a number of its own and means
  // one recording per resource.
  if (auto v = args.value("words-per-resource"); v && *v != "auto")
    o.wordsPerWave = int(parseNumber(*v, 0, format::kMaxWordsPerWave, "--words-per-resource"));
  if (auto v = args.value("block-size"))
    o.blockSize = int(parseNumber(*v, 1, format::maxBlockCount(true), "--block-size"));
  if (auto v = args.value("language")) {
    // Called only for its check: langCode keeps the text, so the number is dropped, unlike that of
    // --aux-code below.
    fourLetters(*v, "--language");
    o.langCode = *v;
  }
  if (auto v = args.value("aux-code")) o.auxCode = fourLetters(*v, "--aux-code");
  // Pairs option names with pointers into o, so one loop copies all the plain texts. A new text
  // option needs a row here and one in kBuildOptions.
  const std::pair<const char *, std::string *> texts[] = {
      {"author", &o.author},           {"author-web", &o.authorWeb},     {"quality-text", &o.qualityText},
      {"marketing-name", &o.marketingName}, {"size-name", &o.sizeName}, {"quality-name", &o.qualityName},
      {"language-name", &o.languageName}};
  for (const auto &[name, field] : texts)
    if (auto v = args.value(name)) *field = *v;
  if (auto v = args.value("version-record")) {
    if (*v == "none")
      o.writeVersion = false;
    else
      o.versionRecord = versionRecord(*v);
  }
  // The one option read as a list: each use adds a resource, in command-line order.
  for (const std::string &spec : args.values("localised")) o.langTexts.push_back(localised(spec));
  return o;
}

BasePath outputPath(const Args &args) {
  const std::string *output = args.value("output");
  const std::string *id = args.value("id");
  // --dir alone also clashes with -o. Without -o, it falls through to the missing-base error
  // unless --id is there too.
  if (output && (id || args.has("dir"))) throw UsageError("give either -o BASE or --id ID [--dir FOLDER]");
  if (output) return parseBasePath(*output);
  if (!id) throw UsageError("missing -o BASE (or --id ID)");
  std::string folder = args.has("dir") ? *args.value("dir") : ".";
  if (!folder.ends_with("/")) folder += "/";
  // Both spellings end in parseBasePath and so meet the same limits: --dir out --id ab becomes
  // "out/ab.prc", split into "out/" and "ab".
  return parseBasePath(folder + *id + ".prc");
}

int runBuild(const Args &args) {
  const std::vector<std::string> &ops = args.operands();
  if (ops.size() != 1) throw UsageError(ops.empty() ? "missing INPUT (a folder of WAV files or a list file)"
                                                    : "too many operands");
  // The output path and the options are parsed before the input is touched, so a bad command line
  // fails without reading any recording.
  const BasePath out = outputPath(args);
  const trvtools::SoundBaseOptions opt = readOptions(args);
  const bool quiet = args.has("quiet");
  const auto start = Clock::now();

  const std::string &input = ops[0];
  struct stat st {};
  if (stat(input.c_str(), &st) != 0) throw Failure("cannot read '" + input + "': no such file or folder");
  Faults faults;
  std::vector<Entry> entries = S_ISDIR(st.st_mode) ? readFolder(input) : readList(input, faults);
  // When a list has only malformed lines, entries is empty but faults is not; that case goes on to
  // faults.check, which reports the count.
  if (entries.empty() && faults.count() == 0) throw Failure("'" + input + "' names no words");
  checkWords(entries, opt.langCode, faults);
  measureRecordings(entries, opt.quality, !quiet, faults);
  // Words and recordings have both been checked by now, so one run reports the faults of both.
  // Nothing is created on disk before this line.
  faults.check(input);

  std::error_code made;
  // The error code is not tested here; the folderFault check that follows decides whether the
  // build goes on.
  fs::create_directories(out.folder, made);
  // Named here: the writer would name its temporary file instead.
  if (const std::string fault = folderFault(out.file()); !fault.empty())
    throw Failure("cannot build '" + out.file() + "': " + fault);
  std::string error;
  if (!compile(out, entries, opt, !quiet, error)) throw Failure("cannot build '" + out.file() + "': " + error);
  if (quiet) return 0;

  size_t samples = 0;
  for (const Entry &e : entries) samples += e.samples;
  std::error_code ec;
  // The base is already written, so failing to read its size does not fail the command: the
  // summary then says 0 bytes.
  const auto bytes = fs::file_size(out.file(), ec);
  std::ostringstream summary;
  summary << "built " << out.file() << ": " << entries.size() << " words, "
          << durationText(double(samples) / 16000.0) << " of speech, " << (ec ? 0 : bytes) << " bytes (format "
          << opt.version << ", quality " << opt.quality << ", language " << opt.langCode << ") in "
          << durationText(Progress::seconds(Clock::now() - start)) << "\n";
  writeOut(summary.str());
  return 0;
}

// Each row is the long name, the short letter or 0, and whether a value follows. The names must
// match the strings that readOptions, outputPath and runBuild ask for.
constexpr OptionSpec kBuildOptions[] = {
    {"output", 'o', true},          {"id", 0, true},
    {"dir", 0, true},               {"base-version", 0, true},
    {"quality", 0, true},           {"words-per-resource", 0, true},
    {"block-size", 0, true},        {"language", 0, true},
    {"aux-code", 0, true},          {"author", 0, true},
    {"author-web", 0, true},        {"quality-text", 0, true},
    {"marketing-name", 0, true},    {"size-name", 0, true},
    {"quality-name", 0, true},      {"language-name", 0, true},
    {"version-record", 0, true},    {"localised", 0, true},
    {"quiet", 'q', false},
};

}  // namespace

// The help repeats values held elsewhere, such as the 20 of Faults::kShown, the number ranges in
// readOptions and the defaults of SoundBaseOptions. A change to one of those needs the same change
// here.
const Command kBuildCommand{
    "build", "compile WAV recordings into a sound base",
    "usage: tarvik sound build [OPTIONS] INPUT -o BASE\n"
    "       tarvik sound build [OPTIONS] INPUT --id ID [--dir FOLDER]\n"
    "\n"
    "Compiles recordings (16 kHz mono 16-bit PCM WAV files) into the sound base\n"
    "BASE (FOLDER/ID.prc). INPUT is either a folder, whose every NAME.wav is the\n"
    "recording of the word NAME, or a list file of lines \"WORD<TAB>FILE\"\n"
    "(FILE relative to the list's folder; blank lines and lines starting with\n"
    "\"#\" are skipped; a UTF-8 byte-order mark is passed over). Words are UTF-8;\n"
    "they are stored as lookups find them (lower case, the marks ? ! , . ; : as\n"
    "spaces, cut at \"(\"), and a word that cannot be stored, a repeated word, a\n"
    "bad WAV file or a recording too long for a resource (in seconds) is\n"
    "reported with the file and line that gave it: every fault of the input in\n"
    "one run, the first 20 and then how many more. The base is written through\n"
    "a temporary file: on failure no base is created or changed, and an\n"
    "interrupted build removes the temporary file.\n"
    "\n"
    "options:\n"
    "  -o, --output BASE          the base to write, FOLDER/ID.prc (ID: 1 to 4 bytes);\n"
    "                             FOLDER is made when missing\n"
    "      --id ID, --dir FOLDER  the same as identifier and folder (default \".\")\n"
    "      --base-version N       format version 4 to 7 (6); 7 has longer block keys,\n"
    "                             4 and 5 hold at most 65535 words in one page\n"
    "      --quality Q            Speex quality class 1 to 7 (4)\n"
    "      --words-per-resource M recordings packed per resource, 0 = one each, or\n"
    "                             auto (the default): as many as fit, up to 32\n"
    "      --block-size N         words per index block (16)\n"
    "      --language CODE        language code of the words (engl); chin makes a\n"
    "                             Chinese base of pinyin syllables\n"
    "      --author TEXT, --author-web TEXT, --quality-text TEXT,\n"
    "      --marketing-name TEXT, --size-name TEXT, --quality-name TEXT,\n"
    "      --language-name TEXT   header texts (at most 63 bytes each)\n"
    "      --aux-code CODE        the header's second four-letter code\n"
    "      --version-record HEX   the version record, 16 hexadecimal digits\n"
    "                             (0000000000000000), or \"none\" for no record\n"
    "      --localised CODE:MARKETING:LANGUAGE\n"
    "                             marketing and language name in language CODE;\n"
    "                             repeat for more languages\n"
    "  -q, --quiet                no progress and no summary\n"
    "\n"
    "Progress (words read and encoded, rate, time left) goes to standard error\n"
    "for builds that take more than a second; a summary line goes to standard\n"
    "output at the end.\n"
    "\n"
    "Exit status: 0, 1 when the input or the build fails, 2 for a bad command\n"
    "line.\n",
    kBuildOptions, runBuild};

}  // namespace tarvik
