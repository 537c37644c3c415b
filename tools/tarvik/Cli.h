// Command-line plumbing of the tarvik tool: the command table, option parsing
// and the two kinds of failure a command reports.
#ifndef TARVIK_TOOLS_TARVIK_CLI_H
#define TARVIK_TOOLS_TARVIK_CLI_H

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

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

// Writes all of bytes to standard output; throws Failure when it cannot.
void writeOut(std::string_view bytes);

}  // namespace tarvik

#endif
