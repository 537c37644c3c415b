/*
 * Connects the command line of the dictionary commands to the query library: it opens the
 * dictionaries named there, runs each query and turns the outcome into messages, coloured text and
 * an exit status. chooseDictionaries() comes first and tells where the queries start among the
 * operands; eachQuery() takes that position and calls the command's answer for each one. Faults
 * while opening end the command by an exception, whereas faults of single queries are printed and
 * folded into the status.
 */
#include "tools/tarvik/DictHost.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "tools/dictimport/DictImport.h"

namespace tarvik {

using query::Fault;

int exitStatus(const query::Status &s) {
  switch (s.fault) {
    case Fault::kNone:
      return 0;
    case Fault::kDamaged:
      return kStatusDamaged;
    case Fault::kPairMismatch:
      return kStatusPairMismatch;
    default:
      return kStatusNotFound;
  }
}

// Never returns. A fault without a status of its own becomes a plain Failure, which already means
// exit status 1.
void fail(const query::Status &s) {
  const int status = exitStatus(s);
  if (status != kStatusNotFound) throw StatusFailure(status, s.message);
  throw Failure(s.message);
}

DictChoice chooseDictionaries(const Args &args) {
  DictChoice choice;
  choice.catalogue = std::make_unique<query::Catalogue>();
  query::Catalogue &c = *choice.catalogue;
  const std::vector<std::string> given = args.values("dict");
  auto addFile = [&](const std::string &file) {
    const query::Status s = c.addFile(file);
    // A fault of this kind blames the command line, so it must leave as a UsageError with status
    // 2; exitStatus() would make it 1.
    if (s.fault == Fault::kBadQuery) throw UsageError(s.message);
    check(s);
  };
  if (given.empty()) {
    if (args.operands().empty()) throw UsageError("missing DICT (or -d DICT)");
    addFile(args.operands()[0]);
    // Without -d the first operand is the dictionary, so the queries start at the second.
    choice.firstQuery = 1;
  } else {
    for (const std::string &g : given) {
      std::error_code ec;
      // With an error code the test does not throw: a path that cannot be examined counts as no
      // folder, and addFile() gets to report it.
      if (!std::filesystem::is_directory(g, ec)) {
        addFile(g);
        continue;
      }
      // The list of skipped files grows over all folders; starting from its old size prints each
      // name once.
      const size_t skippedBefore = c.skipped().size();
      check(c.addFolder(g));
      for (size_t k = skippedBefore; k < c.skipped().size(); ++k)
        std::fprintf(stderr, "tarvik dict: passed over %s\n", c.skipped()[k].c_str());
    }
    if (c.dictionaries().empty())
      throw Failure(given.size() == 1 ? "the folder '" + given[0] + "' holds no dictionary"
                                      : std::string("the folders hold no dictionary"));
  }
  const query::Status s = c.finish();
  if (s.fault == Fault::kBadQuery) throw UsageError(s.message);
  check(s);
  // The number of dictionaries found decides, so a folder holding just one is treated like a
  // single file.
  choice.scope = c.dictionaries().size() == 1 ? query::Scope::dictionary(0) : query::Scope::all();
  return choice;
}

void reportQueryFailure(const char *command, const std::string &what) {
  std::fprintf(stderr, "tarvik dict %s: %s\n", command, what.c_str());
}

int eachQuery(const Args &args, size_t first, const char *command, const QueryAnswer &answer) {
  int status = 0;
  size_t missing = 0;
  eachWord(args.operands(), first, std::cin, "standard input", [&](const std::string &text) {
    // One bad query, or one damaged article, never ends a batch.
    bool found = false;
    const query::Status s = answer(text, found);
    if (!s.ok()) {
      reportQueryFailure(command, s.message);
      // A bad query is only reported here and reaches the status through the count of missing
      // answers.
      if (s.fault != Fault::kBadQuery) status = std::max(status, exitStatus(s));
    }
    if (!found) ++missing;
    return found;
  });
  if (missing > 1) std::fprintf(stderr, "tarvik dict %s: %zu queries found nothing\n", command, missing);
  // The highest status wins: a batch with one word not found (1) and one damaged article (4) exits
  // with 4.
  return std::max(status, missing == 0 ? 0 : kStatusNotFound);
}

bool useColour(const Args &args) {
  const std::string *when = args.value("color");
  if (when == nullptr || *when == "auto") {
    // The conventions of colour-free terminals and of people who ask for none.
    const char *noColour = std::getenv("NO_COLOR"), *term = std::getenv("TERM");
    // An empty NO_COLOR counts as unset. These tests apply to auto only, so "always" gives colour
    // even in a pipe.
    if (noColour != nullptr && *noColour != 0) return false;
    if (term == nullptr || std::strcmp(term, "dumb") == 0) return false;
    return isatty(STDOUT_FILENO) != 0;
  }
  if (*when == "always") return true;
  if (*when == "never") return false;
  throw UsageError("--color takes auto, always or never, not '" + *when + "'");
}

namespace {

// Terminal attributes of the importers' styles; other styles stay plain.
const char *styleColour(int32_t style) {
  using namespace trvtools::dictimport;
  switch (style) {
    case kHeadword:
      return "\033[1m";  // bold
    case kPronunciation:
      return "\033[36m";  // cyan
    case kPartOfSpeech:
      return "\033[32m";  // green
    case kSenseNumber:
      return "\033[1;33m";  // bold yellow
    case kExample:
      return "\033[3m";  // italic
    case kNote:
      return "\033[35m";  // magenta
    case kLabel:
      return "\033[33m";  // yellow
    case kLink:
      return "\033[4;34m";  // underlined blue
    case kPairLink:
      return "\033[4;36m";  // underlined cyan
    default:
      return nullptr;
  }
}

}  // namespace

std::string renderPieces(const std::vector<query::Piece> &pieces, bool colour) {
  std::string out;
  for (const query::Piece &p : pieces) {
    const std::string text = query::printable(p.text);
    // Null stands for plain text, either because colour is off or because the style has no
    // attribute.
    const char *c = colour ? styleColour(p.style) : nullptr;
    if (c == nullptr) {
      out += text;
      continue;
    }
    // Attributes end before a line break so that a pager shows each line whole.
    size_t from = 0;
    while (from < text.size()) {
      const size_t nl = text.find('\n', from);
      const std::string part = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
      // A bold "a\n\nb" becomes two marked parts with two bare line breaks between them; the empty
      // line gets no escape codes.
      if (!part.empty()) out += c + part + "\033[0m";
      if (nl == std::string::npos) break;
      out += '\n';
      from = nl + 1;
    }
  }
  return out;
}

}  // namespace tarvik
