#include "tools/dictserve/DictServer.h"

#include <pthread.h>
#include <signal.h>

#include <array>
#include <asio.hpp>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/dictserve/DictProtocol.h"

namespace tarvik::serve {

using asio::ip::tcp;

namespace {
class Connection;
}

struct Server::Impl {
  Impl(const Catalogue &c, const ServeOptions &o) : catalogue(c), options(o), acceptor(io) {
    unsigned n = options.threads;
    if (n == 0) n = std::min(16u, std::max(1u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < n; ++i) {
      loops.push_back(std::make_unique<asio::io_context>(1));
      guards.emplace_back(asio::make_work_guard(*loops.back()));
      // Makes the loop's timer service and with it the descriptors it polls
      // with now, so that the server holds them from its start.
      asio::steady_timer warm(*loops.back());
    }
  }

  void accept();
  void shutdown();  // on io's thread
  void forget(Connection *c) {
    std::lock_guard<std::mutex> lock(mutex);
    live.erase(c);
  }

  const Catalogue &catalogue;
  ServeOptions options;
  ResponderSettings settings;
  ServerCounters counters;
  // The acceptor runs on io; each connection on one of the
  // loops, each run by one thread: a connection never changes threads and
  // no handler waits for another thread.
  asio::io_context io;
  std::vector<std::unique_ptr<asio::io_context>> loops;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  size_t nextLoop = 0;
  tcp::acceptor acceptor;
  asio::steady_timer retry{io};  // the next accept after a failed one
  std::mutex mutex;
  std::map<Connection *, std::weak_ptr<Connection>> live;
  bool stopping = false;  // under mutex
};

namespace {

// One client. Every handler runs on the thread of its loop.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Server::Impl &server, bool counted)
      : count_(counted ? &server.counters.active : nullptr),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        server_(server),
        responder_(server.catalogue, server.settings, server.counters) {}
  ~Connection() { server_.forget(this); }

  void start() { send(responder_.banner()); }
  tcp::socket::executor_type executor() { return socket_.get_executor(); }

  void refuse() {
    quit_ = true;
    send("420 server temporarily unavailable: too many clients, try again later\r\n");
  }

  // The server stops: a client waiting for its next command is told so.
  void shutdown() {
    if (closed_) return;
    if (writing_) {
      close();
      return;
    }
    quit_ = true;
    send("421 server shutting down at operator request\r\n");
  }

 private:
  void arm() {
    timer_.expires_after(server_.options.timeout);
    timer_.async_wait([self = shared_from_this()](const asio::error_code &ec) {
      if (!ec) self->close();  // the client took too long
    });
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ignored;
    timer_.cancel();
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  void read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](const asio::error_code &ec, size_t n) {
      if (ec || self->closed_) return self->close();
      self->lines_.feed(std::string_view(self->buffer_.data(), n));
      self->serve();
    });
  }

  // Answers the next whole line, or reads on.
  void serve() {
    std::string line;
    while (!closed_) {
      const LineReader::Got got = lines_.next(line);
      if (got == LineReader::Got::kNothing) return read();
      if (got == LineReader::Got::kTooLong) return send(Responder::lineTooLong());
      bool quit = false;
      std::string answer = responder_.answer(line, quit);
      quit_ = quit;
      if (!answer.empty()) return send(std::move(answer));
    }
  }

  void send(std::string text) {
    out_ = std::move(text);
    writing_ = true;
    arm();  // the answer must be taken within the time limit
    asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this()](const asio::error_code &ec, size_t) {
      self->writing_ = false;
      if (ec || self->quit_ || self->closed_) return self->close();
      self->out_.clear();
      self->out_.shrink_to_fit();
      self->arm();  // and the next command must come within it
      self->serve();
    });
  }

  // Counts the connection from its start to the end of its destruction, when
  // its socket and its engine contexts are closed.
  struct Counted {
    explicit Counted(std::atomic<int> *n) : n(n) {
      if (n) ++*n;
    }
    ~Counted() {
      if (n) --*n;
    }
    std::atomic<int> *n;
  } count_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  Server::Impl &server_;
  Responder responder_;
  std::array<char, 4096> buffer_{};
  LineReader lines_;
  std::string out_;
  bool writing_ = false, quit_ = false, closed_ = false;
};

}  // namespace

void Server::Impl::accept() {
  asio::io_context &loop = *loops[nextLoop++ % loops.size()];
  acceptor.async_accept(loop, [this](const asio::error_code &ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      ++counters.connections;
      bool refuse = false;
      std::shared_ptr<Connection> c;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) return;
        refuse = size_t(counters.active.load()) >= options.maxClients;
        asio::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        c = std::make_shared<Connection>(std::move(socket), *this, !refuse);
        live.emplace(c.get(), c);
      }
      // Started on its loop, as everything it does afterwards.
      if (refuse)
        asio::post(c->executor(), [c] { c->refuse(); });
      else
        asio::post(c->executor(), [c] { c->start(); });
    } else {
      // Out of descriptors or the like: try again shortly rather than spin.
      retry.expires_after(std::chrono::milliseconds(100));
      retry.async_wait([this](const asio::error_code &e) {
        if (!e && acceptor.is_open()) accept();
      });
      return;
    }
    accept();
  });
}

void Server::Impl::shutdown() {
  asio::error_code ignored;
  acceptor.close(ignored);
  retry.cancel();
  // The connections are held outside the lock: the last reference to one may
  // be ours once its loop has let go, and its destructor takes the lock.
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    for (auto &entry : live)
      if (std::shared_ptr<Connection> c = entry.second.lock()) open.push_back(std::move(c));
  }
  for (const std::shared_ptr<Connection> &c : open) asio::post(c->executor(), [c] { c->shutdown(); });
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() {
  if (!impl_) return;
  // Connections left by a run that never happened go with their handlers.
  stop();
  impl_->io.restart();
  impl_->io.run();
  for (size_t i = 0; i < impl_->loops.size(); ++i) {
    impl_->guards[i].reset();
    impl_->loops[i]->restart();
    impl_->loops[i]->run();
  }
}

std::unique_ptr<Server> Server::listen(const Catalogue &catalogue, const ServeOptions &options, std::string *error) {
  auto impl = std::make_unique<Impl>(catalogue, options);
  asio::error_code ec;
  const asio::ip::address address = asio::ip::make_address(options.address, ec);
  if (ec) {
    if (error) *error = "'" + options.address + "' is not an IP address";
    return nullptr;
  }
  const tcp::endpoint endpoint(address, options.port);
  auto fail = [&](const char *doing) {
    if (error)
      *error = std::string("cannot ") + doing + " " + options.address + " port " + std::to_string(options.port) + ": " +
               ec.message();
    return nullptr;
  };
  impl->acceptor.open(endpoint.protocol(), ec);
  if (ec) return fail("listen on");
  impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  impl->acceptor.bind(endpoint, ec);
  if (ec) return fail("bind to");
  impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("listen on");
  impl->settings.maxResults = options.maxResults;
  impl->settings.version = options.version;
  const tcp::endpoint bound = impl->acceptor.local_endpoint(ec);
  impl->settings.listen =
      (address.is_v6() ? "[" + options.address + "]" : options.address) + ":" + std::to_string(bound.port());
  impl->accept();
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

uint16_t Server::port() const {
  asio::error_code ec;
  const tcp::endpoint e = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : e.port();
}

namespace {

// The signals that stop a server: SIGINT and SIGTERM.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void Server::holdStopSignals() {
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void Server::run(bool handleSignals) {
  // The stop signals are taken by one thread with sigwait, as a value: no
  // asynchronous handler runs, so none can be deferred (ThreadSanitizer
  // defers a handler to the thread's next intercepted call) or lost, and a
  // signal that came before this point (blocked by holdStopSignals) waits
  // here instead of killing the program. Every thread of the server
  // inherits the blocked mask, so the kernel gives them to the taker alone.
  const sigset_t set = stopSignals();
  sigset_t previous;
  std::atomic<bool> done{false};
  std::thread taker;
  if (handleSignals) {
    pthread_sigmask(SIG_BLOCK, &set, &previous);
    taker = std::thread([this, &set, &done] {
      for (int sig = 0; sigwait(&set, &sig) == 0 && !done.load();) stop();
    });
  }
  std::vector<std::thread> pool;
  for (auto &loop : impl_->loops) pool.emplace_back([&loop] { loop->run(); });
  impl_->io.run();  // until shutdown: the acceptor closed
  // The loops end once their connections have closed.
  for (auto &g : impl_->guards) g.reset();
  for (std::thread &t : pool) t.join();
  if (handleSignals) {
    // The taker ends on a signal meant for it alone (pending on that thread
    // until its sigwait takes it).
    done = true;
    pthread_kill(taker.native_handle(), SIGTERM);
    taker.join();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
}

void Server::stop() {
  asio::post(impl_->io, [impl = impl_.get()] { impl->shutdown(); });
}

int Server::activeClients() const { return impl_->counters.active.load(); }

const ServerCounters &Server::counters() const { return impl_->counters; }

}  // namespace tarvik::serve
