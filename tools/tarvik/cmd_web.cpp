// tarvik web: the dictionaries and sound bases of some folders on a page for
// people and a JSON API, until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>

#include "tools/tarvik/DictHost.h"
#include "tools/web/Web.h"

namespace tarvik {

namespace {

// Loads the folders into a shelf, opens a listening socket over it and answers requests until a
// signal arrives. The options are read before the folders, so a number out of range fails before a
// folder is opened. The calling thread serves inside run() while a second thread waits for the
// signal and calls stop(), which makes run() return. The handler keeps a reference to the shelf,
// so the shelf is filled first and has to live as long as the serving does.
int runWeb(const Args &args) {
  const auto &ops = args.operands();
  if (ops.empty()) throw UsageError("missing FOLDER");
  web::WebOptions o;
  if (auto v = args.value("listen")) o.address = *v;
  // The accepted range is what uint16_t holds, so the cast loses nothing. With port 0 the system
  // picks a free one, which is why the line printed below asks server->port() for the number.
  if (auto v = args.value("port")) o.port = uint16_t(parseNumber(*v, 0, 65535, "--port"));
  if (auto v = args.value("threads")) o.threads = unsigned(parseNumber(*v, 1, 1024, "--threads"));
  if (auto v = args.value("timeout")) o.timeout = std::chrono::seconds(parseNumber(*v, 1, 3600, "--timeout"));
  web::HandlerOptions h;
  if (auto v = args.value("max-results")) h.maxResults = size_t(parseNumber(*v, 1, 100000, "--max-results"));
  h.loopbackHostsOnly = web::isLoopback(o.address);

  web::Shelf shelf;
  for (const std::string &folder : ops) check(shelf.addFolder(folder));
  check(shelf.finish());
  for (const std::string &p : shelf.problems()) std::fprintf(stderr, "tarvik web: passed over %s\n", p.c_str());
  // Sound bases alone are not enough: folders with recordings but no dictionary end here.
  if (shelf.catalogue().dictionaries().empty())
    throw Failure(ops.size() == 1 ? "the folder '" + ops[0] + "' holds no dictionary"
                                  : std::string("the folders hold no dictionary"));

  // The signals are taken by a thread of their own, which stops the server.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before the waiter exists, because a new thread inherits the mask of the one that
  // starts it. A thread with these signals unblocked could take SIGINT the default way and end the
  // program without stop(). While the folders load, the signals still have their default effect.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const web::Handler handler(shelf, h);
  std::string error;
  // Done before the waiter starts: a failure thrown below leaves no joinable thread behind, whose
  // destructor would end the program before the error is reported.
  auto server = web::Server::listen(handler, o, &error);
  if (!server) throw Failure(error);
  std::thread waiter([&] {
    int which = 0;
    sigwait(&signals, &which);
    server->stop();
  });
  const std::string host = o.address.find(':') != std::string::npos ? "[" + o.address + "]" : o.address;
  // One line a starting script can wait for (and read the address from).
  std::printf("serving %zu dictionaries and %zu sound bases on http://%s:%u/\n", shelf.catalogue().dictionaries().size(),
              shelf.sounds().size(), host.c_str(), unsigned(server->port()));
  // run() blocks, and output to a pipe is buffered; unflushed, the line could stay here while a
  // script waits for it.
  flushOut();
  server->run();
  // run() ended by a signal; a failure of the listening socket ends it too,
  // and then the waiter is released by a signal of our own.
  pthread_kill(waiter.native_handle(), SIGTERM);
  // The waiter uses server and signals by reference, so it has to end before they go out of scope.
  waiter.join();
  return 0;
}

// The long names must match those runWeb passes to args.value; 0 stands for no one-letter form.
constexpr OptionSpec kWebOptions[] = {
    {"listen", 'l', true}, {"port", 'p', true}, {"threads", 0, true}, {"timeout", 0, true}, {"max-results", 0, true}};

}  // namespace

const Command kWebCommand{"web", "serve a page for looking words up and hearing them",
                          "usage: tarvik web [OPTIONS] FOLDER...\n"
                          "\n"
                          "Serves a page for people, and a JSON API, over every dictionary and sound\n"
                          "base FOLDER/ID.prc of the folders: completions as a word is typed, the\n"
                          "articles of a word (each dictionary's under its name, both directions of a\n"
                          "pair), \"did you mean\" when nothing is found, the matching strategies of\n"
                          "'tarvik dict match', and a pronunciation button wherever a sound base of the\n"
                          "article's language holds the headword. The dictionaries of one language\n"
                          "pair are merged into one word list. Runs until SIGINT or SIGTERM, which end\n"
                          "the program with status 0.\n"
                          "\n"
                          "API (GET; answers are JSON, the objects 'tarvik dict ... --json' prints):\n"
                          "  /api/dictionaries        dictionaries, groups, sound bases, strategies\n"
                          "  /api/complete?q=PREFIX&n=N\n"
                          "  /api/define?q=WORD       articles; \"suggestions\" when there are none\n"
                          "  /api/match?q=PATTERN&s=STRATEGY&n=N\n"
                          "  /api/sound?lang=CODE&word=WORD   a WAV file (or base=ID instead of lang)\n"
                          "\n"
                          "options:\n"
                          "  -l, --listen ADDRESS   the address to listen on (default 127.0.0.1: this\n"
                          "                         machine only; 0.0.0.0 or :: for every interface)\n"
                          "  -p, --port N           the port (default 8080; 0: any free port)\n"
                          "      --threads N        connections served at once (default 64); more wait\n"
                          "      --timeout SECONDS  the time a request may take to arrive or its answer\n"
                          "                         to be taken, and a kept connection may idle (10)\n"
                          "      --max-results N    completions and matches in one answer (default 100)\n"
                          "\n"
                          "Prints \"serving N dictionaries and M sound bases on http://ADDRESS:PORT/\"\n"
                          "once it listens; files that are neither are named on standard error and\n"
                          "passed over.\n"
                          "\n"
                          "Exit status: 0 after a signal, 1 when a folder cannot be read, holds no\n"
                          "dictionary or more than 32 of one language pair, or the address cannot be\n"
                          "had, 2 for a bad command line.\n",
                          kWebOptions, runWeb};

}  // namespace tarvik
