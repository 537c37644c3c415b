// tarvik dict as a host of the query layer: the dictionaries a command
// names (DICT, or -d again and again, -d FOLDER), the exit statuses of the
// layer's outcomes, and the renderings of its answers on a terminal.
#ifndef TARVIK_TOOLS_TARVIK_DICTHOST_H
#define TARVIK_TOOLS_TARVIK_DICTHOST_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/query/Query.h"
#include "tools/tarvik/Cli.h"

namespace tarvik {

// Dictionaries of several language pairs where one word list is needed: exit status 3.
constexpr int kStatusPairMismatch = 3;

// The dictionaries of a command and where its queries start among the
// operands: with -d every operand is a query; without, the first operand is
// DICT. Files of a folder that are not dictionaries are passed over with a
// line on standard error. Throws UsageError without any dictionary, Failure
// (a StatusFailure for a damaged one) when one cannot be read.
struct DictChoice {
  std::unique_ptr<query::Catalogue> catalogue;
  query::Scope scope;  // one dictionary as it stands, or every group
  size_t firstQuery = 0;
};
DictChoice chooseDictionaries(const Args &args);

// The exit status of an outcome (1, 3 or 4).
int exitStatus(const query::Status &s);
// Throws the failure of an outcome (StatusFailure when it has a status of its own).
[[noreturn]] void fail(const query::Status &s);
inline void check(const query::Status &s) {
  if (!s.ok()) fail(s);
}

// Calls answer(query, found) for each query (the operands from `first`,
// else the lines of standard input, standard output flushed after each) and
// returns the exit status: 0 when every answer found something; else the
// worst of 1 (nothing found, a query that cannot be asked) and the statuses
// of failed answers. A failure is named on a line of standard error and the
// next query is answered all the same.
using QueryAnswer = std::function<query::Status(const std::string &query, bool &found)>;
int eachQuery(const Args &args, size_t first, const char *command, const QueryAnswer &answer);

// Whether --color (auto: a terminal, unless NO_COLOR is set or TERM is
// "dumb"), always or never asks for colours.
bool useColour(const Args &args);
// An article's pieces as text, its styles as terminal attributes when colour is set.
std::string renderPieces(const std::vector<query::Piece> &pieces, bool colour);

}  // namespace tarvik

#endif
