/*
 * Turns a command line into options and operands by a table of option specs, and supplies the
 * number parsing, output, folder check and line clean-up that go with it. The Args constructor
 * does all the parsing in one pass; the lookups afterwards only search what it recorded. Bad
 * arguments and numbers throw UsageError and failed output throws Failure, while folderFault
 * returns its reason as text, empty when there is none.
 */
#include "tools/tarvik/Cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace tarvik {

Args::Args(std::span<char *const> argv, std::span<const OptionSpec> specs) {
  bool optionsEnded = false;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is an operand, and so is everything after "--". Before that, "-5" counts as an
    // option, so a negative operand needs "--" in front.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands_.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Parsing goes on after a help request, so a later unknown option still throws.
    if (arg == "--help" || arg == "-h") {
      help_ = true;
      continue;
    }
    const OptionSpec *spec = nullptr;
    std::string_view inlineValue;
    bool hasInline = false;
    if (arg.starts_with("--")) {
      std::string_view name = arg.substr(2);
      // Only the first '=' divides: "--out=a=b" gives the value "a=b", and "--out=" gives an empty
      // value, not a missing one.
      if (const size_t eq = name.find('='); eq != std::string_view::npos) {
        inlineValue = name.substr(eq + 1);
        name = name.substr(0, eq);
        hasInline = true;
      }
      for (const OptionSpec &s : specs)
        if (s.name == name) spec = &s;
    } else if (arg.size() == 2) {
      // A spec without a short form has shortName 0. Grouped letters such as "-ab" match nothing
      // and are refused as unknown.
      for (const OptionSpec &s : specs)
        if (s.shortName != 0 && s.shortName == arg[1]) spec = &s;
    }
    if (spec == nullptr) throw UsageError("unknown option '" + std::string(arg) + "'");
    if (!spec->takesValue) {
      if (hasInline) throw UsageError("option --" + std::string(spec->name) + " takes no value");
      given_.push_back({std::string(spec->name), ""});
      continue;
    }
    if (hasInline) {
      given_.push_back({std::string(spec->name), std::string(inlineValue)});
    } else if (i + 1 < argv.size()) {
      // The next argument is taken whatever it looks like, even with a leading dash, and the index
      // moves past it.
      given_.push_back({std::string(spec->name), argv[++i]});
    } else {
      throw UsageError("option " + std::string(arg) + " needs a value");
    }
  }
}

bool Args::has(std::string_view name) const { return value(name) != nullptr; }

// The last occurrence wins. The pointer refers into given_, so it must not outlive this object.
const std::string *Args::value(std::string_view name) const {
  const std::string *found = nullptr;
  for (const Given &g : given_)
    if (g.name == name) found = &g.value;
  return found;
}

std::vector<std::string> Args::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const Given &g : given_)
    if (g.name == name) out.push_back(g.value);
  return out;
}

// from_chars takes plain decimal, with no leading space or plus sign. It stops at the first other
// character, so "12x" is caught by p != end and overflow by ec.
int64_t parseNumber(std::string_view text, int64_t lo, int64_t hi, std::string_view what) {
  int64_t v = 0;
  const char *end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || p != end || v < lo || v > hi)
    throw UsageError(std::string(what) + " must be a number from " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ", not '" + std::string(text) + "'");
  return v;
}

void writeOut(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
    throw Failure(std::string("cannot write to standard output: ") + std::strerror(errno));
}

// Output is buffered, so a full disk may show up only here and not in writeOut.
void flushOut() {
  if (std::fflush(stdout) != 0) throw Failure("cannot write to standard output");
}

// Checks the folder that would hold path, not path itself: "a/b" checks "a", "b" checks "." and
// "/b" checks "/".
std::string folderFault(const std::string &path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return "the folder '" + folder + "' cannot be used: " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "'" + folder + "' is not a folder";
  // Creating a file in a folder takes both write and search permission.
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return "the folder '" + folder + "' cannot be written: " + std::strerror(errno);
  return "";
}

// Strips a UTF-8 byte order mark from the first line and one trailing CR; false means nothing is
// left.
bool cleanLine(std::string &line, bool firstLine) {
  if (firstLine && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return !line.empty();
}

}  // namespace tarvik
