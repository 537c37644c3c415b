// tarvik sound say: a word's pronunciation as a WAV file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/resdb/ResourceDbWriter.h"
#include "tools/tarvik/Cli.h"
#include "tools/tarvik/SoundBase.h"
#include "tools/tarvik/WavCollector.h"

namespace tarvik {

namespace {

// Restores the context's callback data on every path out.
class CallbackDataGuard {
 public:
  // The old pointer is saved in the initialiser list, before the body replaces it; the other way
  // round the guard would restore its own data.
  CallbackDataGuard(GlobalContext *ctx, void *data) : ctx_(ctx), saved_(ctx->callbackData) {
    ctx_->callbackData = data;
  }
  // Runs on exceptions as well, so the context is not left pointing at a WavCollector whose scope
  // has ended.
  ~CallbackDataGuard() { ctx_->callbackData = saved_; }
  // A copy would restore the saved pointer a second time, possibly over data set in between.
  CallbackDataGuard(const CallbackDataGuard &) = delete;
  CallbackDataGuard &operator=(const CallbackDataGuard &) = delete;

 private:
  // Borrowed, not owned: the context has to outlive the guard.
  GlobalContext *ctx_;
  void *saved_;
};

// The files a run reads, by device and inode: an output must be none of them,
// whatever name (a link, another path) it is given by.
struct Inputs {
  // Holds the sound base first; runSay adds standard input when it is a regular file, and the file
  // given with --words.
  std::vector<std::pair<dev_t, ino_t>> files;
  bool has(const struct stat &st) const {
    for (const auto &[dev, ino] : files)
      if (dev == st.st_dev && ino == st.st_ino) return true;
    return false;
  }
};

// Replaces a plain file through a temporary one, so a failure leaves the old
// file; a device or pipe (/dev/null, a fifo to a player) is written in place.
// Never writes over an input; with noClobber never over anything.
void writeFile(const std::string &path, const std::vector<uint8_t> &image, const Inputs &inputs, bool noClobber) {
  // The checks run from the gravest to the mildest: input file, folder, existing file. An input is
  // therefore refused with its own message even without --no-clobber.
  struct stat st {};
  std::string error;
  // stat follows symbolic links, so a link to the base yields the base's own device and inode and
  // is recognised by inputs.has.
  if (stat(path.c_str(), &st) == 0) {
    if (inputs.has(st)) throw StatusFailure(kStatusRefused, "'" + path + "' is an input file: not written over");
    if (S_ISDIR(st.st_mode)) throw Failure("cannot write '" + path + "': it is a folder");
    // This comes before the test for a regular file, so --no-clobber also refuses an existing
    // device or pipe.
    if (noClobber) throw StatusFailure(kStatusRefused, "'" + path + "' exists (--no-clobber): not written over");
    if (!S_ISREG(st.st_mode)) {
      FILE *f = std::fopen(path.c_str(), "wb");
      if (f == nullptr) throw Failure("cannot write '" + path + "': " + std::strerror(errno));
      // The result is kept and not thrown on at once, so that the file is closed first even after
      // a short write.
      const bool wrote = std::fwrite(image.data(), 1, image.size(), f) == image.size();
      // Buffered bytes may reach the device only at fclose, so its result counts as much as that
      // of fwrite. It stands first in the condition because || would otherwise skip the close
      // after a failed write.
      if (std::fclose(f) != 0 || !wrote) throw Failure("cannot write '" + path + "': " + std::strerror(errno));
      return;
    }
  } else if (noClobber && errno != ENOENT) {
    // Any error other than "no such file" leaves open whether something is there, and --no-clobber
    // then refuses to go on.
    throw Failure("cannot write '" + path + "': " + std::strerror(errno));
  }
  // An empty string from folderFault means no fault; otherwise its text completes the message.
  if (const std::string fault = folderFault(path); !fault.empty())
    throw Failure("cannot write '" + path + "': " + fault);
  if (!trvtools::writeFileAtomically(path, image, &error)) throw Failure("cannot write '" + path + "': " + error);
}

// A file name for a word: no path separators, no leading dot, no control
// characters ("_" stands for each), never empty.
std::string safeFileName(const std::string &word) {
  // Works byte by byte: "a/b" becomes "a_b.wav", ".x" becomes "_.x.wav" and an empty word "_.wav".
  std::string name;
  for (const char c : word) {
    // Where char is signed, the bytes of UTF-8 characters are negative and would pass for control
    // characters in the test below; as uint8_t they are 0x80 and above and are kept.
    const auto u = uint8_t(c);
    name += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  if (name.empty() || name[0] == '.') name.insert(0, "_");
  // With ".wav" the name comes to at most 204 bytes.
  if (name.size() > 200) name.resize(200);  // a file name holds 255 bytes
  return name + ".wav";
}

// Decodes one word (or syllable sequence) of the base into a WAV image.
// Throws StatusFailure(kStatusNotFound) when it is not in the base.
std::vector<uint8_t> decode(SoundBase &base, const std::string *word, int32_t number, std::string &what) {
  // The library delivers the sound through a callback, and wav collects it for the length of this
  // call. A null word selects by number. what is filled in before the lookup, so the messages
  // below can name what was asked for.
  WavCollector wav;
  GlobalContext *ctx = base.ctx();
  int code = 0;
  {
    // The inner block ends the guard before the results are judged, so the context has its old
    // callback data back by then.
    const CallbackDataGuard guard(ctx, &wav);
    if (word == nullptr) {
      what = "word " + std::to_string(number);
      // Numbers count from 0: a base of 5 words has 0 to 4, and 5 is refused. runSay has already
      // ruled out negative numbers.
      if (number >= base.wordCount())
        throw StatusFailure(kStatusNotFound, "there is no word " + std::to_string(number) + " in '" +
                                                 base.path().file() + "' (it has " +
                                                 std::to_string(base.wordCount()) + ")");
      code = sSoundGetWordByNumber(ctx, number);
    } else {
      what = "'" + printableBytes(reinterpret_cast<const uint8_t *>(word->data()), word->size()) + "'";
      // The result has three meanings: negative for not found, below wordCount() for a word's
      // number, and wordCount() itself, in a Chinese base, for a sequence of syllables.
      const int32_t n = base.find(*word);
      if (n < 0) throw StatusFailure(kStatusNotFound, what + " is not in '" + base.path().file() + "'");
      if (n == base.wordCount() && base.chinese()) {
        // A sequence of syllables: each in turn, one file.
        const std::u16string units = base.lookupUnits(*word);
        // The call takes 16-bit units ended by a zero, so the units are copied and the terminator
        // is added by hand.
        std::vector<uint16_t> text(units.begin(), units.end());
        text.push_back(0);
        int32_t found = -1;
        code = sSoundPlayByTextW(ctx, text.data(), &found, 1);
      } else {
        code = sSoundGetWordByNumber(ctx, n);
      }
    }
  }
  // The library's error code is judged first, then whether the recording ended, then whether it
  // holds sound. A failed call is thus reported by its own cause and not as an incomplete
  // recording.
  if (code != 0) throwCode("cannot say " + what, code);
  if (!wav.complete()) throw Failure("cannot say " + what + ": the recording did not end");
  if (wav.silent())
    throw StatusFailure(kStatusDamaged, "the recording of " + what + " in '" + base.path().file() +
                                            "' decodes to nothing (damaged base)");
  return wav.image();
}

// A trailing slash is enough, even if nothing of that name exists yet; without it the name must
// already be a folder.
bool isFolderOutput(const std::string &output) {
  struct stat st {};
  return output.ends_with('/') || (stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// The command line is checked in full before the base is opened. After that there are two ways:
// one recording to a file or standard output, where a failure ends the run, or a folder, where
// missing words are reported and passed over.
int runSay(const Args &args) {
  const std::vector<std::string> &ops = args.operands();
  const std::string *number = args.value("number");
  const std::string *output = args.value("output");
  const std::string *wordsFile = args.value("words");
  const bool noClobber = args.has("no-clobber");
  if (ops.empty()) throw UsageError("missing BASE");
  if (!output) throw UsageError("missing -o FILE");
  const bool toFolder = isFolderOutput(*output);
  if (number && (ops.size() > 1 || wordsFile)) throw UsageError("-n NUMBER takes no WORD");
  if (wordsFile && ops.size() > 1) throw UsageError("WORD and --words exclude each other");
  // A single file needs exactly BASE and one WORD. With --words and no folder there is one
  // operand, so that combination ends here too.
  if (!toFolder && !number && ops.size() != 2)
    throw UsageError(ops.size() < 2 ? "missing WORD (or -n NUMBER; many words need -o FOLDER/)"
                                    : "many words need -o FOLDER/ (a folder, one WAV file a word)");
  if (*output == "-" && isatty(STDOUT_FILENO))
    throw Failure("standard output is a terminal: pipe it to a player or give -o FILE");
  // -1 is a filler: decode looks at the number only when its word is null.
  const int32_t wanted = number ? int32_t(parseNumber(*number, 0, INT32_MAX, "NUMBER")) : -1;

  SoundBase base(ops[0], &WavCollector::callback);
  // Lives at function level and not inside the if, because base is given a pointer to it and uses
  // it during the later lookups.
  std::optional<ReadingsDictionary> readings;
  if (const std::string *dict = args.value("dict")) base.setReadings(readings.emplace(*dict).get());
  Inputs inputs;
  inputs.files.emplace_back(base.device(), base.inode());
  // Makes the name end in a slash, so a file name can be appended directly: "out" becomes "out/"
  // and "out/" stays.
  const std::string folder = toFolder && !output->ends_with('/') ? *output + "/" : *output;
  if (toFolder) {
    // FOLDER/ is made when missing, as build makes the base's folder (one level).
    struct stat st {};
    // mkdir is tried only when stat finds nothing. The mode 0777 is narrowed by the process's
    // umask.
    if (stat(output->c_str(), &st) != 0 && mkdir(output->c_str(), 0777) != 0)
      throw Failure("cannot make the folder '" + *output + "': " + std::strerror(errno));
    if (stat(output->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      throw Failure("cannot write into '" + *output + "': it is not a folder");
  }
  // Words redirected from a file are an input too.
  if (struct stat in {}; fstat(STDIN_FILENO, &in) == 0 && S_ISREG(in.st_mode))
    inputs.files.emplace_back(in.st_dev, in.st_ino);

  if (!toFolder) {
    std::string what;
    // The whole recording is decoded before an output is touched, so a failed decode leaves an
    // existing file as it was.
    const std::vector<uint8_t> image = decode(base, number ? nullptr : &ops[1], wanted, what);
    if (*output == "-") {
      writeOut({reinterpret_cast<const char *>(image.data()), image.size()});
      return 0;
    }
    writeFile(*output, image, inputs, noClobber);
    return 0;
  }

  // One file a word; a word that is missing or refused is reported and the
  // rest go on. The status is the gravest outcome.
  int status = 0;
  // Says one word into the folder and returns whether a file was written. The caller passes either
  // a word or, with a null word, a number.
  const auto sayInto = [&](const std::string *word, int32_t n) {
    std::string what;
    try {
      const std::vector<uint8_t> image = decode(base, word, n, what);
      // A recording chosen by number is named after the word it belongs to, which is looked up in
      // the base.
      const std::string name = folder + safeFileName(word ? *word : base.wordAt(n));
      writeFile(name, image, inputs, noClobber);
      return true;
    } catch (const StatusFailure &e) {
      // Only a missing word or a refused file lets the run go on. Other statuses, such as a
      // damaged base, are passed on and end it.
      if (e.status != kStatusNotFound && e.status != kStatusRefused) throw;
      std::fprintf(stderr, "tarvik sound say: %s\n", e.what());
      // The highest status wins: after a missing word (1) and a file kept by --no-clobber (5) the
      // result is 5, in whichever order they came.
      status = std::max(status, e.status);
      return false;
    }
  };
  if (number) {
    sayInto(nullptr, wanted);
    return status;
  }
  std::ifstream file;
  std::istream *in = &std::cin;
  std::string source = "standard input";
  if (wordsFile && *wordsFile != "-") {
    struct stat st {};
    // Recorded before a word is said, so no recording can replace the list being read. If stat
    // fails, the open below reports the trouble.
    if (stat(wordsFile->c_str(), &st) == 0) inputs.files.emplace_back(st.st_dev, st.st_ino);
    file.open(*wordsFile, std::ios::binary);
    if (!file) throw Failure("cannot read the words '" + *wordsFile + "'");
    in = &file;
    source = "'" + *wordsFile + "'";
  }
  // Words start at operand 1, after BASE. The result of eachWord is not used because sayInto has
  // already gathered the outcome in status.
  eachWord(ops, 1, *in, source, [&](const std::string &w) { return sayInto(&w, -1); });
  return status;
}

// --no-clobber is the one switch without a value. --words has the short letter f, not w.
constexpr OptionSpec kSayOptions[] = {
    {"output", 'o', true}, {"number", 'n', true}, {"words", 'f', true}, {"no-clobber", 0, false}, {"dict", 0, true}};

}  // namespace

// The statuses listed here mirror the kStatus values that decode and writeFile throw, so a new
// kind of failure needs a line here as well.
const Command kSayCommand{
    "say", "write the pronunciation of words as WAV files",
    "usage: tarvik sound say [--no-clobber] [--dict DICT] BASE WORD -o FILE\n"
    "       tarvik sound say [--no-clobber] BASE -n NUMBER -o FILE\n"
    "       tarvik sound say [--no-clobber] [--dict DICT] BASE [WORD... | -f FILE] -o FOLDER/\n"
    "\n"
    "Decodes the recording of WORD (looked up as 'tarvik sound find' does) or\n"
    "of word NUMBER in the sound base BASE and writes it as a WAV file: 16-bit\n"
    "mono PCM at the base's sample rate, byte for byte the file the Java\n"
    "binding's writeWord makes. In a Chinese base a WORD that is a sequence of\n"
    "syllables gives one file of its syllables in turn; pinyin with tone\n"
    "numbers or tone marks (\"ni3 hao3\", \"nǐ hǎo\") is read as the base's\n"
    "syllables, and a word in characters (你好) by its reading in the Chinese\n"
    "dictionary --dict names.\n"
    "\n"
    "With -o FOLDER/ (a folder: a name ending in \"/\", made when missing, or an\n"
    "existing folder) every WORD is written to FOLDER/WORD.wav; with no WORD\n"
    "the words are the lines of standard input (or of -f FILE). In the file\n"
    "name \"/\", \"\\\" and control characters become \"_\", and so does a\n"
    "leading \".\". A word that is not in the base, or a file --no-clobber\n"
    "keeps, is reported on standard error and the rest go on.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE    the file to write; \"-\" writes to standard output,\n"
    "                       for a pipe to a player (aplay, play); FOLDER/ for\n"
    "                       one file a word\n"
    "  -n, --number NUMBER  the word's number instead of WORD\n"
    "  -f, --words FILE     the words, one a line (\"-\": standard input)\n"
    "      --no-clobber     never replace an existing file\n"
    "      --dict DICT      the Chinese dictionary (FOLDER/ID.prc, built from\n"
    "                       CC-CEDICT) that gives words their readings\n"
    "\n"
    "An existing FILE is replaced only when the whole recording has been\n"
    "decoded (through a temporary file, renamed into place); on failure the old\n"
    "file stays. A file that is the base itself (by any name or link) is never\n"
    "written over.\n"
    "\n"
    "Exit status: 0, 1 when a word is not in the base or the base cannot be\n"
    "read, 2 for a bad command line, 4 when the base is damaged (cut short, or\n"
    "a recording decodes to nothing), 5 when FILE exists and --no-clobber is\n"
    "given or FILE is an input.\n",
    kSayOptions, runSay};

}  // namespace tarvik
