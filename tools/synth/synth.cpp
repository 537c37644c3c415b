// tarvik-synth: writes a synthetic dictionary source of any size (see
// SynthDict.h) for `tarvik dict build`: a TSV table, or JSON Lines with a
// secondary index of further written forms.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/synth/SynthDict.h"

namespace {

const char kUsage[] =
    "usage: tarvik-synth [options] WORDS\n"
    "Writes a synthetic dictionary of WORDS entries (a number, or with the suffix\n"
    "k or M: 50k, 3M) to standard output: English-like headwords, short German-like\n"
    "articles. The same arguments always give the same bytes.\n"
    "  -o, --output FILE   write to FILE instead\n"
    "  -s, --seed N        another dictionary of the same size (default 1)\n"
    "      --jsonl         the compiler's JSON Lines, with a secondary index of\n"
    "                      plural forms (instead of a TSV table)\n"
    "  -h, --help          this text\n"
    "Build it with: tarvik dict build -u -l engl --pair-language germ -i ID FILE.tsv\n"
    "Exit status: 0, 1 when the output cannot be written, 2 for a bad command line.\n";

// Returns the exit status instead of exiting, so that main can write "return usage(...)".
int usage(const std::string &why) {
  std::fprintf(stderr, "tarvik-synth: %s\n%s", why.c_str(), kUsage);
  return 2;
}

bool count(const char *text, uint64_t &out) {
  char *end = nullptr;
  // strtoull reports overflow only through errno and never clears it.
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // strtoull accepts a minus sign and wraps the number round, so "-5" must be refused by its text.
  if (errno || end == text || text[0] == '-') return false;
  uint64_t scale = 1;
  if (*end == 'k' || *end == 'K') scale = 1000, ++end;
  if (*end == 'm' || *end == 'M') scale = 1000000, ++end;
  // Dividing the limit instead of multiplying v keeps the test free of overflow. With M the bound
  // is 4294967296 / 1000000 = 4294, so 4294M passes and 4295M is refused.
  if (*end || v == 0 || v > (uint64_t(1) << 32) / scale) return false;
  out = v * scale;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  static const option kLong[] = {{"output", required_argument, nullptr, 'o'},
                                 {"seed", required_argument, nullptr, 's'},
                                 {"jsonl", no_argument, nullptr, 'j'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};
  std::string output;
  uint64_t seed = 1;
  bool jsonl = false;
  for (int c; (c = getopt_long(argc, argv, "o:s:h", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'o':
        output = optarg;
        break;
      case 's': {
        char *end = nullptr;
        seed = std::strtoull(optarg, &end, 10);
        // An empty value leaves end at its terminating zero and would pass as 0 without the first
        // test.
        if (!*optarg || *end) return usage("the seed must be a number");
        break;
      }
      case 'j':
        jsonl = true;
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        return 0;
      default:
        return usage("unknown option");
    }
  }
  uint64_t words = 0;
  // Exactly one operand must remain after the options. Both checks come before the file is opened,
  // so a bad command line does not empty an existing FILE.
  if (optind + 1 != argc) return usage("give the number of words");
  if (!count(argv[optind], words)) return usage("the number of words must be 1 to 4294967296, e.g. 50k or 3M");
  std::FILE *out = output.empty() ? stdout : std::fopen(output.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "tarvik-synth: cannot write %s\n", output.c_str());
    return 1;
  }
  // Static because standard output is flushed once more after main returns, when a local array
  // would be gone. setvbuf must come before the first write to the stream.
  static char buffer[1 << 16];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  const trvtools::synth::SynthDictionary dict(words, seed);
  const bool ok = jsonl ? writeJsonl(dict, out) : writeTsv(dict, out);
  // The close comes first in the condition so that a file is closed even after a failed write, and
  // an error found on closing counts too. What was written so far stays on disk.
  if ((out != stdout && std::fclose(out) != 0) || !ok) {
    std::fprintf(stderr, "tarvik-synth: cannot write %s\n", output.empty() ? "standard output" : output.c_str());
    return 1;
  }
  return 0;
}
