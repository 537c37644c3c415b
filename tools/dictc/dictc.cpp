// tarvik-dictc: compiles a dictionary source (JSON Lines, or a TSV file of
// headword TAB translation lines) into a dictionary database; with a second
// source, a pair of dictionaries that link into each other. The library does
// the work; this reads the options and reports.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/dictc/DictCompiler.h"

namespace {

using namespace trvtools::dictc;

const char kUsage[] =
    "usage: tarvik-dictc -o FOLDER [options] SOURCE [PAIRSOURCE]\n"
    "SOURCE: JSON Lines (tools/dictc/FORMAT.md), or headword TAB translation lines\n"
    "when the name ends in .tsv (further columns are further pieces, styles 4, 5 ...).\n"
    "A second source makes a pair: each dictionary names the other, and links of\n"
    "style kind \"pair\" reach the other's words. Writes FOLDER/ID.prc for each\n"
    "source, making FOLDER when it is missing.\n"
    "  -o, --output FOLDER      where the databases go (required)\n"
    "  -i, --id ID              identifier of the first dictionary (1 to 4 characters;\n"
    "                           overrides the source, required for TSV)\n"
    "      --pair-id ID         identifier of the second dictionary\n"
    "  -l, --lang CODE          language of the first dictionary's words (engl)\n"
    "      --pair-lang CODE     language of the second dictionary's words\n"
    "  -u, --unicode            Unicode dictionaries (UTF-8 words)\n"
    "      --code-page NAME     code page of single-byte dictionaries, e.g. windows-1250\n"
    "                           (repeat for \"UNIC\" 1 and 2; default: by language)\n"
    "      --name TEXT          full name of the first dictionary\n"
    "  -V, --dict-version N     format version 610..618 (618)\n"
    "      --extended-header    608-byte header below version 616\n"
    "      --base-header        320-byte header (below version 616 only; the default there)\n"
    "      --no-fast-tables     write no \"Tfst\" fast decoding tables\n"
    "  -q, --quick-density N    one quick-access entry every N words (32; grown to fit)\n"
    "      --lengths MODE       stored translation lengths: none, all, above:BITS (all)\n"
    "      --long-kind N        translations of N pieces or more carry a jump field (0: none)\n"
    "      --jump-bits N        width of the jump field (0: as the longest jump needs)\n"
    "      --code-limit N       longest prefix code in bits, 1..32 (24)\n"
    "      --headword-index     write the headword-index stream \"Ihvl\"\n"
    "      --word-list          write the packed word list \"WLST\" for the fuzzy search\n"
    "  -h, --help               this text\n"
    "Exit status: 0 built, 1 bad input or failed build, 2 bad command line.\n";

// Returns the exit status, so main can report and leave in one statement. The whole usage text
// follows the message on stderr.
int usage(const std::string &why) {
  std::fprintf(stderr, "tarvik-dictc: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// For faults in the input or the build, where the usage text would not help.
int failure(const std::string &why) {
  std::fprintf(stderr, "tarvik-dictc: %s\n", why.c_str());
  return 1;
}

// Accepts a decimal number only when it fills the whole text: "12x" stops at x and fails, and an
// empty text fails because end has not moved. The range must lie within uint32_t, as it does in
// the calls below, or the cast would lose bits. out is left alone on failure.
bool number(const char *text, long long min, long long max, uint32_t &out) {
  char *end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old value would look like a fault.
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno || end == text || *end || v < min || v > max) return false;
  out = uint32_t(v);
  return true;
}

}  // namespace

// Options are gathered first, then sources are read, compiled in memory and written last, so a bad
// source or a failed build leaves the disk untouched.
int main(int argc, char **argv) {
  // Long options without a letter start at 256, above any character value, so they cannot collide
  // with the letters in the switch.
  enum {
    kPairId = 256, kPairLang, kCodePage, kName, kExtended, kBase, kNoFast, kLengths, kLongKind, kJumpBits,
    kCodeLimit, kHeadwordIndex, kWordList, kHelp
  };
  // getopt_long finds the end of this table by the row of zeros, which must stay last.
  static const option kOptions[] = {
      {"output", required_argument, nullptr, 'o'},         {"id", required_argument, nullptr, 'i'},
      {"pair-id", required_argument, nullptr, kPairId},    {"lang", required_argument, nullptr, 'l'},
      {"pair-lang", required_argument, nullptr, kPairLang}, {"unicode", no_argument, nullptr, 'u'},
      {"code-page", required_argument, nullptr, kCodePage}, {"name", required_argument, nullptr, kName},
      {"dict-version", required_argument, nullptr, 'V'},   {"extended-header", no_argument, nullptr, kExtended},
      {"base-header", no_argument, nullptr, kBase},        {"no-fast-tables", no_argument, nullptr, kNoFast},
      {"quick-density", required_argument, nullptr, 'q'},  {"lengths", required_argument, nullptr, kLengths},
      {"long-kind", required_argument, nullptr, kLongKind}, {"jump-bits", required_argument, nullptr, kJumpBits},
      {"code-limit", required_argument, nullptr, kCodeLimit},
      {"headword-index", no_argument, nullptr, kHeadwordIndex}, {"help", no_argument, nullptr, kHelp},
      {"word-list", no_argument, nullptr, kWordList},
      {nullptr, 0, nullptr, 0}};

  // Options that are not given keep the defaults of DictOptions.
  DictOptions opt;
  // An empty string means not given; the source's own value then stands.
  std::string folder, id, pairId, lang, pairLang, name;
  std::vector<std::string> codePages;
  bool unicode = false;
  int c;
  // A colon marks a letter that takes a value, and must agree with required_argument in the table
  // for the same option.
  while ((c = getopt_long(argc, argv, "o:i:l:uV:q:h", kOptions, nullptr)) != -1) {
    // optarg is null for options without a value, and a std::string must not be built from null.
    const std::string arg = optarg ? optarg : "";
    switch (c) {
      case 'o': folder = arg; break;
      case 'i': id = arg; break;
      case kPairId: pairId = arg; break;
      case 'l': lang = arg; break;
      case kPairLang: pairLang = arg; break;
      case 'u': unicode = true; break;
      case kCodePage: codePages.push_back(arg); break;
      case kName: name = arg; break;
      case 'V':
        if (!number(optarg, 610, 618, opt.version)) return usage("--dict-version takes 610 to 618");
        break;
      // Given both header options, the last one wins; given neither, the value stays unset and the
      // version chooses the header.
      case kExtended: opt.extendedHeader = true; break;
      case kBase: opt.extendedHeader = false; break;
      case kNoFast: opt.fastTables = false; break;
      case 'q':
        if (!number(optarg, 1, 0xFFFFFF, opt.quickDensity)) return usage("--quick-density takes a number from 1");
        break;
      // The prefix test comes first, so skipping 6 characters stays inside the string: "above:12"
      // is parsed from "12" and sets lengthAbove to 12.
      case kLengths:
        if (arg == "none") {
          opt.lengths = LengthMode::kNone;
        } else if (arg == "all") {
          opt.lengths = LengthMode::kAll;
        } else if (arg.rfind("above:", 0) == 0 && number(arg.c_str() + 6, 0, 0xFFFFFFFFll, opt.lengthAbove)) {
          opt.lengths = LengthMode::kAbove;
        } else {
          return usage("--lengths takes none, all or above:BITS");
        }
        break;
      case kLongKind:
        if (!number(optarg, 0, 20479, opt.longKindThreshold)) return usage("--long-kind takes 0 to 20479");
        break;
      case kJumpBits:
        if (!number(optarg, 0, 32, opt.jumpBits)) return usage("--jump-bits takes 0 to 32");
        break;
      case kCodeLimit: {
        uint32_t v;
        // Parsed into a uint32_t, which number() requires, then assigned to the option.
        if (!number(optarg, 1, 32, v)) return usage("--code-limit takes 1 to 32");
        opt.codeLengthLimit = v;
        break;
      }
      case kHeadwordIndex: opt.headwordIndex = true; break;
      case kWordList: opt.wordList = true; break;
      // Help ends the run at once, before the required arguments are checked, but a bad option
      // standing earlier on the line has already returned 2.
      case kHelp: std::fputs(kUsage, stdout); return 0;
      case 'h': std::fputs(kUsage, stdout); return 0;
      // getopt_long returns '?' here for a missing value as well as for an unknown option, after
      // printing its own message.
      default: return usage("unknown option");
    }
  }
  // Also keeps back() below from being called on an empty string.
  if (folder.empty()) return usage("-o FOLDER is required");
  // After the loop optind is the index of the first source. For "tarvik-dictc -o out a.tsv b.tsv"
  // argc is 5 and optind 3, which leaves 2.
  const int sources = argc - optind;
  if (sources < 1 || sources > 2) return usage("one SOURCE, or two for a pair, is required");
  if (!pairId.empty() && sources != 2) return usage("--pair-id needs a second source");
  if (folder.back() != '/') folder += '/';

  std::vector<DictSource> dicts(static_cast<size_t>(sources));
  std::string why;
  for (int i = 0; i < sources; ++i) {
    DictSource &s = dicts[size_t(i)];
    // The word encoding is set before the file is read. The identifier, language and name are laid
    // over afterwards, so that an option replaces what the source said.
    s.unicode = unicode;
    s.codePages = codePages;
    if (!readSourceFile(argv[optind + i], s, &why)) return failure(why);
    const std::string &givenId = i == 0 ? id : pairId;
    const std::string &givenLang = i == 0 ? lang : pairLang;
    if (!givenId.empty()) s.id = givenId;
    if (!givenLang.empty()) s.language = givenLang;
    // The name option applies to the first dictionary; a second keeps the name from its source.
    if (i == 0 && !name.empty()) s.fullName = name;
    // Checked after the override, since a TSV source gets its identifier from the command line.
    if (s.id.empty()) return failure(std::string(argv[optind + i]) + ": no identifier (give -i or --pair-id)");
  }
  DictBuild build;
  const bool ok = sources == 1 ? compileDictionary(dicts[0], opt, build, &why)
                               : compilePair(dicts[0], dicts[1], opt, build, &why);
  if (!ok) return failure(why);
  std::error_code ec;
  // A folder that already exists is no error, and with ec passed, a failure of the file system is
  // reported there instead of thrown.
  std::filesystem::create_directories(folder, ec);
  if (ec) return failure(folder + ": " + ec.message());
  if (!writeDictionaries(folder, build, &why)) return failure(why);
  for (const std::string &line : build.summary) std::printf("%s\n", line.c_str());
  // Paths are printed after the writes succeed, built by the same call that writeDictionaries
  // uses, so the output names the files actually made.
  for (const DictImage &img : build.images)
    std::printf("%s\n", trvtools::ResourceDbWriter::fileName(folder, trvtools::identifier(img.id)).c_str());
  return 0;
}
