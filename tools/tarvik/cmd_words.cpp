// tarvik sound list / find: the word list of a base, whole or by lookup.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tarvik/Cli.h"
#include "tools/tarvik/SoundBase.h"

namespace tarvik {

namespace {

// Where the next word of the stream starts. The reader reloads the page when
// it differs from the one it holds, so putting these back is enough to resume.
struct StreamPosition {
  uint8_t word[sizeof GlobalContext::currentWord];
  uint32_t bit, page;
  int32_t number;

  static StreamPosition of(const GlobalContext &ctx) {
    StreamPosition p{{}, ctx.bitPosition, ctx.page, ctx.wordNumber};
    std::memcpy(p.word, ctx.currentWord, sizeof p.word);
    return p;
  }
  void restore(GlobalContext &ctx) const {
    std::memcpy(ctx.currentWord, word, sizeof word);
    ctx.bitPosition = bit;
    ctx.page = page;
    ctx.wordNumber = number;
  }
};

int runList(const Args &args) {
  if (args.operands().size() != 1) throw UsageError(args.operands().empty() ? "missing BASE" : "too many operands");
  SoundBase base(args.operands()[0]);
  GlobalContext *ctx = base.ctx();
  const int32_t count = base.wordCount();
  if (count <= 0) return 0;
  // One pass over the stream. The first word of a block is coded against the
  // block's key, not against the word before it, so at every block start the
  // pass seeks there; elsewhere it keeps the position the last word left.
  std::string out;
  for (int32_t i = 0; i < count; ++i) {
    const StreamPosition kept = StreamPosition::of(*ctx);
    if (const int code = sSoundGoToNearIndex(ctx, i); code != 0)
      throw Failure("cannot read the word list of '" + base.path().file() + "': " + describeCode(code));
    if (ctx->wordNumber != i - 1) kept.restore(*ctx);
    if (const int code = sSoundNextWord(ctx, nullptr); code != 0)
      throw Failure("cannot read word " + std::to_string(i) + " of '" + base.path().file() +
                    "': " + describeCode(code));
    if (ctx->wordNumber != i)
      throw Failure("the word list of '" + base.path().file() + "' is damaged near word " + std::to_string(i));
    out += std::to_string(i);
    out += '\t';
    out += base.wordText(ctx->currentWord, sizeof ctx->currentWord);
    out += '\n';
    if (out.size() >= 1 << 16) {
      writeOut(out);
      out.clear();
    }
  }
  writeOut(out);
  return 0;
}

// A word of a Chinese base: the number of a single syllable, or the numbers
// and texts of a sequence ("nihao": "3+1\tni+hao").
std::string syllables(SoundBase &base, const std::string &word) {
  const std::u16string units = base.lookupUnits(word);
  std::vector<uint16_t> text(units.begin(), units.end());
  text.push_back(0);
  std::vector<int32_t> results(TRV_SOUND_CHINESE_RESULTS, -1);
  if (sSoundSearchChinese(base.ctx(), text.data(), results.data(), 0) != 1)
    throw Failure("'" + word + "' no longer splits into syllables");
  if (results[1] < 0) return std::to_string(results[0]);
  std::string numbers, texts;
  for (const int32_t n : results) {
    if (n < 0) break;
    if (!numbers.empty()) {
      numbers += '+';
      texts += '+';
    }
    numbers += std::to_string(n);
    texts += base.wordAt(n);
  }
  return numbers + "\t" + texts;
}

int runFind(const Args &args) {
  const std::vector<std::string> &ops = args.operands();
  if (ops.size() < 2) throw UsageError(ops.empty() ? "missing BASE" : "missing WORD");
  SoundBase base(ops[0]);
  size_t missing = 0;
  for (size_t i = 1; i < ops.size(); ++i) {
    const std::string &word = ops[i];
    const int32_t n = base.find(word);
    std::string line = printableBytes(reinterpret_cast<const uint8_t *>(word.data()), word.size()) + "\t";
    if (n < 0) {
      line += "not found";
      ++missing;
    } else if (n == base.wordCount() && base.chinese()) {
      line += syllables(base, word);
    } else {
      line += std::to_string(n);
    }
    writeOut(line + "\n");
  }
  if (missing == 0) return 0;
  std::fflush(stdout);
  const size_t asked = ops.size() - 1;
  std::fprintf(stderr, "tarvik sound find: %zu of %zu word%s not found\n", missing, asked, asked == 1 ? "" : "s");
  return 1;
}

}  // namespace

const Command kListCommand{
    "list", "print every word of a base with its number",
    "usage: tarvik sound list BASE\n"
    "\n"
    "Prints every word of the sound base BASE in the base's order, one a line:\n"
    "the word's number, a TAB and the word (UTF-8). The list is streamed, so\n"
    "it starts at once and needs little memory whatever the base's size.\n"
    "\n"
    "Exit status: 0, 1 when the base cannot be read, 2 for a bad command line.\n",
    {}, runList};

const Command kFindCommand{
    "find", "look words up and print their numbers",
    "usage: tarvik sound find BASE WORD...\n"
    "\n"
    "Looks each WORD up in the sound base BASE as the engine does (case and the\n"
    "marks ? ! , . ; : do not matter, text from \"(\" on is ignored) and prints\n"
    "one line for it: the WORD, a TAB, and its number or \"not found\". In a\n"
    "Chinese base a WORD that is a sequence of syllables prints the numbers\n"
    "of its syllables and the syllables, each joined by \"+\":\n"
    "\n"
    "  nihao<TAB>2+0<TAB>ni+hao\n"
    "\n"
    "Exit status: 0 when every WORD was found, 1 when some were not (standard\n"
    "error then says how many) or the base cannot be read, 2 for a bad command\n"
    "line.\n",
    {}, runFind};

}  // namespace tarvik
