// tarvik: the command-line face of the engine. Every command goes through the
// shipped library's exported functions, as any host program would.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "tarvik/sound.h"
#include "tools/tarvik/Cli.h"
#include "tools/tarvik/DictCommands.h"

namespace {

using tarvik::Command;

// Picks a command by the first words of the command line, runs it and turns its outcome into an
// exit status. main takes the area from argv[1] and, for sound and dict, the command from argv[2],
// looks the name up in the area's table and hands the rest to runCommand. There the options are
// parsed, the command runs, and exceptions become a message and a status. The tables also feed the
// help texts, so an entry added to one can be run and is listed, in table order.
const Command *const kSoundCommands[] = {&tarvik::kBuildCommand, &tarvik::kInfoCommand, &tarvik::kListCommand,
                                         &tarvik::kFindCommand, &tarvik::kSayCommand};
const Command *const kDictCommands[] = {&tarvik::kDictBuildCommand, &tarvik::kDictInfoCommand,
                                        &tarvik::kDictListCommand,  &tarvik::kDictLookupCommand,
                                        &tarvik::kDictMatchCommand, &tarvik::kDictFuzzyCommand,
                                        &tarvik::kDictServeCommand};

std::string soundHelp() {
  std::string text =
      "usage: tarvik sound COMMAND [OPTIONS] ...\n"
      "\n"
      "Builds, inspects and speaks pronunciation sound bases. BASE is the path of\n"
      "a base file, FOLDER/ID.prc, where ID is the base's identifier of one to\n"
      "four bytes.\n"
      "\n"
      "commands:\n";
  for (const Command *c : kSoundCommands) {
    std::string name(c->name);
    // Pads the name to eight characters so that the summaries line up. A longer name would be cut
    // in this list, though main would still match it in full.
    name.resize(8, ' ');
    text += "  " + name + std::string(c->summary) + "\n";
  }
  text +=
      "\n"
      "Exit status: 0 on success, 1 when a word is not found or the work fails,\n"
      "2 for a bad command line, 4 when the base is damaged (cut short, or not\n"
      "a sound base), 5 when say refuses to write over a file.\n"
      "\n'tarvik sound COMMAND --help' describes each command.\n";
  return text;
}

std::string dictHelp() {
  std::string text =
      "usage: tarvik dict COMMAND [OPTIONS] ...\n"
      "\n"
      "Compiles dictionaries and looks words up in them. DICT is the path of a\n"
      "dictionary file, FOLDER/ID.prc, where ID is its identifier of one to four\n"
      "bytes. Commands that take words read them from standard input, one a\n"
      "line, when none is given. Dictionaries of one language pair given with\n"
      "-d DICT (again and again) or -d FOLDER are looked up merged.\n"
      "\n"
      "commands:\n";
  for (const Command *c : kDictCommands) {
    std::string name(c->name);
    name.resize(8, ' ');
    text += "  " + name + std::string(c->summary) + "\n";
  }
  text += "\n'tarvik dict COMMAND --help' describes each command.\n";
  return text;
}

// Adjacent literals are joined after the preprocessor has chosen the conditional parts, so the web
// lines appear only in a build that has the command.
constexpr const char *kTopHelp =
    "usage: tarvik [--help | --version] AREA COMMAND [OPTIONS] ...\n"
    "\n"
    "areas:\n"
    "  sound   build, inspect and speak pronunciation sound bases\n"
    "  dict    compile dictionaries and look words up\n"
#ifdef TARVIK_WEB
    "  web     serve a page for looking words up and hearing them\n"
#endif
    "\n"
    "'tarvik sound --help' lists the sound commands, 'tarvik dict --help' the\n"
    "dictionary commands.\n"
#ifdef TARVIK_WEB
    "'tarvik web --help' describes the web page and its API.\n"
#endif
    ;

// Returns the status of a bad command line, so that a caller can report and leave in one
// statement.
int usage(const std::string &who, const std::string &what, const std::string &helpCommand) {
  std::fprintf(stderr, "%s: %s (see '%s --help')\n", who.c_str(), what.c_str(), helpCommand.c_str());
  return 2;
}

// argc and argv hold only what follows the command's name. main subtracts just the words it has
// found to be there, so argc is not negative here.
int runCommand(const std::string &area, const Command &c, int argc, char **argv) {
  const std::string who = area + " " + std::string(c.name);
  try {
    // Built inside the try, so that a usage error from parsing is reported like one from the
    // command itself.
    const tarvik::Args args({argv, size_t(argc)}, c.options);
    if (args.help()) {
      tarvik::writeOut(c.help);
      // Help is answered before the command runs, so it needs none of the operands the command
      // insists on.
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const int status = c.run(args);
    // Output may sit in the buffer until now, so a full disk can first show here. Left to the
    // program's exit, the loss would go unnoticed and the status would still be the command's own.
    if (std::fflush(stdout) != 0) throw tarvik::Failure("cannot write to standard output");
    return status;
  } catch (const tarvik::UsageError &e) {
    return usage(who, e.what(), who);
  } catch (const tarvik::StatusFailure &e) {
    std::fprintf(stderr, "%s: %s\n", who.c_str(), e.what());
    // This exception carries its own status, such as the one for a damaged base, so its handler
    // stands ahead of the one for Failure, which ends in 1.
    return e.status;
  } catch (const tarvik::Failure &e) {
    std::fprintf(stderr, "%s: %s\n", who.c_str(), e.what());
  } catch (const std::bad_alloc &) {
    // bad_alloc is a std::exception too, so it gets this message only by being caught before the
    // general handler.
    std::fprintf(stderr, "%s: out of memory\n", who.c_str());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: %s\n", who.c_str(), e.what());
  }
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  // A missing and an empty first argument are treated alike, as no area given.
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h" || first == "help") {
    std::fputs(kTopHelp, stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("tarvik %s (sound engine build %d)\n", TARVIK_VERSION, sSoundGetBuild());
    return 0;
  }
  if (first.empty()) return usage("tarvik", "missing AREA", "tarvik");
#ifdef TARVIK_WEB
  // web has no second level of commands, so its arguments begin at argv[2], one place earlier than
  // in the other areas. Without TARVIK_WEB the word falls through to the unknown area below.
  if (first == "web") return runCommand("tarvik", tarvik::kWebCommand, argc - 2, argv + 2);
#endif
  if (first == "dict") {
    const std::string command = argc > 2 ? argv[2] : "";
    if (command == "--help" || command == "-h" || command == "help") {
      std::fputs(dictHelp().c_str(), stdout);
      return 0;
    }
    if (command.empty()) return usage("tarvik dict", "missing COMMAND", "tarvik dict");
    for (const Command *c : kDictCommands)
      if (c->name == command) return runCommand("tarvik dict", *c, argc - 3, argv + 3);
    return usage("tarvik dict", "unknown command '" + command + "'", "tarvik dict");
  }
  if (first != "sound") return usage("tarvik", "unknown area '" + first + "'", "tarvik");

  const std::string command = argc > 2 ? argv[2] : "";
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(soundHelp().c_str(), stdout);
    return 0;
  }
  // Tested before the search, so that a bare area is told what is missing and not that the command
  // '' is unknown.
  if (command.empty()) return usage("tarvik sound", "missing COMMAND", "tarvik sound");
  for (const Command *c : kSoundCommands)
    if (c->name == command) return runCommand("tarvik sound", *c, argc - 3, argv + 3);
  return usage("tarvik sound", "unknown command '" + command + "'", "tarvik sound");
}
