// The handler on sockets. cpp-httplib reads and frames the requests; every
// request, whatever its method or path, goes to the handler through the
// pre-routing hook, so its router and file mounts never see one.
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tools/web/Web.h"

namespace tarvik::web {

struct Server::Impl {
  httplib::Server http;
  int port = 0;
  std::mutex lock;
  std::condition_variable changed;
  bool stopAsked = false, finished = false;
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() = default;

std::unique_ptr<Server> Server::listen(const Handler &handler, const WebOptions &options, std::string *error) {
  auto impl = std::make_unique<Impl>();
  httplib::Server &http = impl->http;
  const unsigned threads = std::max(1u, options.threads);
  http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Limits: a GET carries no body; each read, each write and an idle kept
  // connection have the time limit; a kept connection serves 100 requests.
  http.set_payload_max_length(kMaxBody);
  const auto seconds = time_t(options.timeout.count());
  http.set_read_timeout(seconds, 0);
  http.set_write_timeout(seconds, 0);
  http.set_keep_alive_timeout(seconds);
  http.set_keep_alive_max_count(100);
  http.set_tcp_nodelay(true);
  http.set_pre_routing_handler([&handler](const httplib::Request &req, httplib::Response &res) {
    Request request;
    request.method = req.method;
    request.target = req.target;
    request.headers.assign(req.headers.begin(), req.headers.end());
    Response answer = handler.handle(request);
    res.status = answer.status;
    for (auto &[name, value] : answer.headers) res.set_header(name, value);
    res.set_content(std::move(answer.body), answer.contentType);
    return httplib::Server::HandlerResponse::Handled;
  });
  impl->port = options.port == 0 ? http.bind_to_any_port(options.address) : (http.bind_to_port(options.address, options.port) ? options.port : -1);
  if (impl->port <= 0) {
    if (error) *error = "cannot listen on " + options.address + " port " + std::to_string(options.port);
    return nullptr;
  }
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

uint16_t Server::port() const { return uint16_t(impl_->port); }

void Server::run() {
  Impl &s = *impl_;
  // httplib's stop() does nothing until its loop has begun, so a stop asked
  // for just before (a signal at start-up) is repeated until the loop ends.
  std::thread stopper([&s] {
    std::unique_lock<std::mutex> hold(s.lock);
    s.changed.wait(hold, [&s] { return s.stopAsked || s.finished; });
    while (!s.finished) {
      s.http.stop();
      s.changed.wait_for(hold, std::chrono::milliseconds(10));
    }
  });
  s.http.listen_after_bind();
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    s.finished = true;
  }
  s.changed.notify_all();
  stopper.join();
}

void Server::stop() {
  {
    const std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->stopAsked = true;
  }
  impl_->changed.notify_all();
}

}  // namespace tarvik::web
