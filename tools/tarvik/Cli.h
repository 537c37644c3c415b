// Command-line plumbing of the tarvik tool: the command table, option parsing
// and the two kinds of failure a command reports.
#ifndef TARVIK_TOOLS_TARVIK_CLI_H
#define TARVIK_TOOLS_TARVIK_CLI_H

#include <cstdint>
#include <istream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// Exit statuses shared by both areas, so that a script can tell the outcomes
// apart. 3 is `tarvik dict`'s own (dictionaries of different pairs).
constexpr int kStatusNotFound = 1;  // also every failure without a status of its own
constexpr int kStatusUsage = 2;
constexpr int kStatusDamaged = 4;  // the data file is cut short or damaged
constexpr int kStatusRefused = 5;  // the output exists (--no-clobber) or is an input

// A failure of the work itself: printed as "<command>: <what>", exit status 1.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A failure with an exit status of its own (documented by the command).
struct StatusFailure : Failure {
  StatusFailure(int status, const std::string &what) : Failure(what), status(status) {}
  int status;
};

// A command line the command cannot read: printed as "<command>: <what>" with
// a pointer to --help, exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  std::string_view name;  // long name, without "--"
  char shortName;         // 0 when there is none
  bool takesValue;
};

// The parsed command line of one command. Options may come before, between
// and after the operands; "--" ends them; "-" alone is an operand; a value
// follows its option as the next argument or after "=" ("--id=engl").
class Args {
 public:
  // Throws UsageError for an unknown option or a missing value.
  Args(std::span<char *const> argv, std::span<const OptionSpec> specs);

  bool help() const { return help_; }
  bool has(std::string_view name) const;
  // The last value given for name, or null.
  const std::string *value(std::string_view name) const;
  // Every value given for name, in order.
  std::vector<std::string> values(std::string_view name) const;
  const std::vector<std::string> &operands() const { return operands_; }

 private:
  struct Given {
    std::string name, value;
  };
  std::vector<Given> given_;
  std::vector<std::string> operands_;
  bool help_ = false;
};

// A decimal number from lo to hi; `what` names it in the message.
int64_t parseNumber(std::string_view text, int64_t lo, int64_t hi, std::string_view what);

struct Command {
  std::string_view name;     // "build"
  std::string_view summary;  // one line for the command list
  std::string_view help;     // the whole --help text
  std::span<const OptionSpec> options;
  int (*run)(const Args &args);  // returns the exit status or throws
};

extern const Command kBuildCommand, kInfoCommand, kListCommand, kFindCommand, kSayCommand;
extern const Command kWebCommand;  // `tarvik web`, in builds that have the web page

// Writes all of bytes to standard output; throws Failure when it cannot.
void writeOut(std::string_view bytes);
// Flushes standard output; throws Failure when it cannot.
void flushOut();

// Why a file cannot be created at path, naming the folder rather than a
// temporary file in it: "the folder 'out' does not exist" and the like; empty
// when the folder looks writable.
std::string folderFault(const std::string &path);

// One line of words or queries as a reader gives it: a UTF-8 byte-order mark
// at the start of the input and a trailing CR are dropped. False for a line
// that is then empty (skipped).
bool cleanLine(std::string &line, bool firstLine);

// Calls answer(word) for each word: the operands from `first`, else the lines
// of `in` (blank lines skipped, standard output flushed after each answer, for
// a program that feeds them one at a time). Returns how many answers were
// false. Throws Failure naming `source` when `in` cannot be read.
template <typename Answer>
size_t eachWord(const std::vector<std::string> &ops, size_t first, std::istream &in, const std::string &source,
                Answer answer) {
  size_t missing = 0;
  if (ops.size() > first) {
    for (size_t i = first; i < ops.size(); ++i) missing += answer(ops[i]) ? 0 : 1;
    return missing;
  }
  std::string line;
  for (bool firstLine = true; std::getline(in, line); firstLine = false) {
    if (!cleanLine(line, firstLine)) continue;
    missing += answer(line) ? 0 : 1;
    flushOut();
  }
  if (in.bad()) throw Failure("cannot read " + source);
  return missing;
}

}  // namespace tarvik

#endif
