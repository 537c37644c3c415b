// tarvik sound say: a word's pronunciation as a WAV file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <cstdint>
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
  CallbackDataGuard(GlobalContext *ctx, void *data) : ctx_(ctx), saved_(ctx->callbackData) {
    ctx_->callbackData = data;
  }
  ~CallbackDataGuard() { ctx_->callbackData = saved_; }
  CallbackDataGuard(const CallbackDataGuard &) = delete;
  CallbackDataGuard &operator=(const CallbackDataGuard &) = delete;

 private:
  GlobalContext *ctx_;
  void *saved_;
};

// Replaces a plain file through a temporary one, so a failure leaves the old
// file; a device or pipe (/dev/null, a fifo to a player) is written in place.
void writeFile(const std::string &path, const std::vector<uint8_t> &image) {
  struct stat st {};
  std::string error;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw Failure("cannot write '" + path + "': " + std::strerror(errno));
    const bool wrote = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    if (std::fclose(f) != 0 || !wrote) throw Failure("cannot write '" + path + "': " + std::strerror(errno));
    return;
  }
  if (!trvtools::writeFileAtomically(path, image, &error)) throw Failure("cannot write '" + path + "': " + error);
}

int runSay(const Args &args) {
  const std::vector<std::string> &ops = args.operands();
  const std::string *number = args.value("number");
  const std::string *output = args.value("output");
  if (ops.empty()) throw UsageError("missing BASE");
  if (!number && ops.size() < 2) throw UsageError("missing WORD (or -n NUMBER)");
  if (ops.size() > (number ? 1u : 2u)) throw UsageError("too many operands");
  if (!output) throw UsageError("missing -o FILE");
  if (*output == "-" && isatty(STDOUT_FILENO))
    throw Failure("standard output is a terminal: pipe it to a player or give -o FILE");
  const int32_t wanted = number ? int32_t(parseNumber(*number, 0, INT32_MAX, "NUMBER")) : -1;

  WavCollector wav;
  SoundBase base(ops[0], &WavCollector::callback);
  GlobalContext *ctx = base.ctx();
  std::string what;
  int code = 0;
  {
    const CallbackDataGuard guard(ctx, &wav);
    if (number) {
      what = "word " + std::to_string(wanted);
      if (wanted >= base.wordCount())
        throw Failure("there is no word " + std::to_string(wanted) + " in '" + base.path().file() + "' (it has " +
                      std::to_string(base.wordCount()) + ")");
      code = sSoundGetWordByNumber(ctx, wanted);
    } else {
      what = "'" + ops[1] + "'";
      const int32_t n = base.find(ops[1]);
      if (n < 0) throw Failure(what + " is not in '" + base.path().file() + "'");
      if (n == base.wordCount() && base.chinese()) {
        // A sequence of syllables: each in turn, one file.
        const std::u16string units = base.lookupUnits(ops[1]);
        std::vector<uint16_t> text(units.begin(), units.end());
        text.push_back(0);
        int32_t found = -1;
        code = sSoundPlayByTextW(ctx, text.data(), &found, 1);
      } else {
        code = sSoundGetWordByNumber(ctx, n);
      }
    }
  }
  if (code != 0) throw Failure("cannot say " + what + ": " + describeCode(code));
  if (!wav.complete()) throw Failure("cannot say " + what + ": the recording did not end");

  const std::vector<uint8_t> &image = wav.image();
  if (*output == "-") {
    writeOut({reinterpret_cast<const char *>(image.data()), image.size()});
    return 0;
  }
  writeFile(*output, image);
  return 0;
}

constexpr OptionSpec kSayOptions[] = {{"output", 'o', true}, {"number", 'n', true}};

}  // namespace

const Command kSayCommand{
    "say", "write a word's pronunciation as a WAV file",
    "usage: tarvik sound say BASE WORD -o FILE\n"
    "       tarvik sound say BASE -n NUMBER -o FILE\n"
    "\n"
    "Decodes the recording of WORD (looked up as 'tarvik sound find' does) or\n"
    "of word NUMBER in the sound base BASE and writes it as a WAV file: 16-bit\n"
    "mono PCM at the base's sample rate, byte for byte the file the Java\n"
    "binding's writeWord makes. In a Chinese base a WORD that is a sequence of\n"
    "syllables gives one file of its syllables in turn.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE    the file to write; \"-\" writes to standard output,\n"
    "                       for a pipe to a player (aplay, play)\n"
    "  -n, --number NUMBER  the word's number instead of WORD\n"
    "\n"
    "FILE is replaced only when the whole recording has been decoded; on\n"
    "failure no file is written.\n"
    "\n"
    "Exit status: 0, 1 when the base cannot be read or the word is not in it,\n"
    "2 for a bad command line.\n",
    kSayOptions, runSay};

}  // namespace tarvik
