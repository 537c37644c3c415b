// tarvik dict serve: the dictionaries of a folder for every client of the
// dictionary server protocol (RFC 2229), until SIGINT or SIGTERM.
#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>

#include "tools/dictserve/DictServer.h"
#include "tools/tarvik/DictCommands.h"

namespace tarvik {

namespace {

// The numeric address of a name of this machine ("localhost") or of an
// address as it stands, as the server binds it.
std::string numericAddress(const std::string &name) {
  // The hints start zeroed, which leaves the address family unspecified, so IPv4 and IPv6
  // addresses are both accepted.
  addrinfo hints{};
  // Asking for stream sockets keeps the resolver from listing the same address again for other
  // socket types. The first result is the one used.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  // The service argument is null because the port is set separately, through --port. On failure
  // the message carries the resolver's own explanation.
  if (const int r = getaddrinfo(name.c_str(), nullptr, &hints, &found); r != 0 || found == nullptr)
    throw UsageError("--listen: no address '" + name + "': " + gai_strerror(r));
  char host[NI_MAXHOST] = {};
  const int r = getnameinfo(found->ai_addr, found->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
  // The list is released before r is tested, so the throw below cannot leak it.
  freeaddrinfo(found);
  if (r != 0) throw UsageError("--listen: no address '" + name + "': " + gai_strerror(r));
  return host;
}

// Checks the command line, loads the folder, opens the listening socket, announces it and then
// stays in run until the server is stopped. The order matters: the announcement must not come
// before the server can be reached.
int runServe(const Args &args) {
  const auto &ops = args.operands();
  if (ops.empty()) throw UsageError("missing FOLDER");
  if (ops.size() > 1) throw UsageError("too many operands");
  // Each setting below is overwritten when its option is given; otherwise the value that
  // ServeOptions starts with stays.
  serve::ServeOptions o;
  o.version = TARVIK_VERSION;
  if (auto v = args.value("listen")) o.address = numericAddress(*v);
  // The range check makes the cast to uint16_t lossless. 0 asks for a free port, so the real
  // number is known once the server listens.
  if (auto v = args.value("port")) o.port = uint16_t(parseNumber(*v, 0, 65535, "--port"));
  if (auto v = args.value("max-clients")) o.maxClients = size_t(parseNumber(*v, 1, 100000, "--max-clients"));
  if (auto v = args.value("max-results")) o.maxResults = size_t(parseNumber(*v, 1, 1000000, "--max-results"));
  // The longest timeout is 24 * 3600 = 86400 seconds, one day.
  if (auto v = args.value("timeout")) o.timeout = std::chrono::seconds(parseNumber(*v, 1, 24 * 3600, "--timeout"));
  if (auto v = args.value("threads")) o.threads = unsigned(parseNumber(*v, 1, 256, "--threads"));

  // A signal while the dictionaries load waits for the server and stops it.
  serve::Server::holdStopSignals();
  // Declared before server and so destroyed after it, which keeps the catalogue alive for as long
  // as the server exists.
  serve::Catalogue catalogue;
  std::string error;
  if (!catalogue.load(ops[0], &error)) throw Failure(error);
  // Skipped files are a notice and no failure: the dictionaries that did load are served.
  for (const std::string &s : catalogue.skipped()) std::fprintf(stderr, "tarvik dict serve: skipped %s\n", s.c_str());
  auto server = serve::Server::listen(catalogue, o, &error);
  if (!server) throw Failure(error);
  // One line a starting script can wait for (and read the port from).
  std::printf("serving %zu dictionaries of %s on %s port %u\n", catalogue.databases().size(),
              catalogue.folder().c_str(), o.address.c_str(), unsigned(server->port()));
  // Standard output is usually fully buffered when it is a pipe, so without the flush a waiting
  // script would not see the line while run is busy. The flush also brings a failed write to light
  // before serving starts.
  if (std::fflush(stdout) != 0) throw Failure("cannot write to standard output");
  server->run(true);
  return 0;
}

// Options without a short letter have 0 there. All six take a value, so there are no plain
// switches here.
constexpr OptionSpec kServeOptions[] = {{"listen", 'l', true},    {"port", 'p', true},  {"max-clients", 0, true},
                                        {"max-results", 0, true}, {"timeout", 0, true}, {"threads", 0, true}};

}  // namespace

// The defaults quoted in this help are typed in by hand, while the values come from ServeOptions;
// changing one there means changing the text here.
const Command kDictServeCommand{"serve", "serve the dictionaries of a folder over the DICT protocol (RFC 2229)",
                                "usage: tarvik dict serve [OPTIONS] FOLDER\n"
                                "\n"
                                "Serves every dictionary FOLDER/ID.prc to clients of the dictionary server\n"
                                "protocol (RFC 2229), such as the dict command: each dictionary is a database\n"
                                "named by its identifier, and \"*\" stands for all of them (\"!\": the first\n"
                                "that has a match). Strategies, with dictd's names: exact, prefix, nprefix\n"
                                "(SKIP#COUNT#PREFIX), substring, suffix, re (POSIX extended regular\n"
                                "expressions), regexp (basic), soundex, lev (one edit), word, first, last;\n"
                                "and wild (? and *) and fuzzy (two edits, nearest first); \".\" is lev.\n"
                                "Words compare as lookups do (case, accents and punctuation folded away).\n"
                                "Articles are sent as plain UTF-8 text. An answer cut at --max-results says\n"
                                "so in its status line. Runs until SIGINT or SIGTERM, which close every\n"
                                "connection and end the program with status 0.\n"
                                "\n"
                                "options:\n"
                                "  -l, --listen ADDRESS   the address (or host name) to listen on (default\n"
                                "                         127.0.0.1: this machine only; 0.0.0.0 or :: for\n"
                                "                         every interface)\n"
                                "  -p, --port N           the port (default 2628; 0: any free port)\n"
                                "      --max-clients N    clients served at once (default 100); one more is\n"
                                "                         told 420 and closed\n"
                                "      --max-results N    definitions or matches in one answer (default 1000)\n"
                                "      --timeout SECONDS  a client that sends no command or takes no answer\n"
                                "                         for this long is closed (default 60)\n"
                                "      --threads N        threads answering (default: one per core, at most 16)\n"
                                "\n"
                                "Prints \"serving N dictionaries of FOLDER on ADDRESS port PORT\" once it\n"
                                "listens; files of FOLDER that are not dictionaries are named on standard\n"
                                "error and left out.\n"
                                "\n"
                                "Exit status: 0 after a signal, 1 when the folder cannot be read or the\n"
                                "address cannot be had, 2 for a bad command line.\n",
                                kServeOptions, runServe};

}  // namespace tarvik
