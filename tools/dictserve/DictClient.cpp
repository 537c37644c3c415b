/*
 * Talks to a dictionary server over one blocking IPv4 socket and cuts the byte stream back into
 * answers. After connect(), command() sends a line and readAnswer() tells from the status code
 * which lines and text blocks belong to the reply. Lines come from buffer_, which fill() extends
 * when it holds no whole line. Bytes past the current line stay there for the next read, so an
 * answer has to be read to its end before the next one makes sense.
 */
#include "tools/dictserve/DictClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvik::serve {

int statusCode(std::string_view a) {
  if (a.size() < 3) return -1;
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    if (a[i] < '0' || a[i] > '9') return -1;
    code = code * 10 + (a[i] - '0');
  }
  return code;
}

DictClient::~DictClient() { close(); }

void DictClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

bool DictClient::connect(const std::string &address, uint16_t port, std::string *error, int timeoutMs) {
  close();
  auto fail = [&](const std::string &why) {
    if (error) *error = why;
    close();
    return false;
  };
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return fail("not an IPv4 address: " + address);
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return fail(std::string("socket: ") + std::strerror(errno));
  const int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
    return fail(std::string("connect: ") + std::strerror(errno));
  if (!readLine(banner_, timeoutMs)) return fail("no greeting");
  return true;
}

bool DictClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into an
    // error return instead of a SIGPIPE.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

bool DictClient::fill(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int r;
  do r = poll(&p, 1, timeoutMs);
  while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  char buf[16384];
  ssize_t n;
  do n = ::recv(fd_, buf, sizeof buf, 0);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  // Acknowledge at once: a server that writes an answer in several pieces
  // would otherwise wait for the delayed acknowledgement of the first.
  const int one = 1;
  // The kernel may leave this mode by itself, so it is set again after each successful recv.
  setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
  buffer_.append(buf, size_t(n));
  return true;
}

bool DictClient::readLine(std::string &line, int timeoutMs) {
  size_t nl;
  while ((nl = buffer_.find('\n')) == std::string::npos)
    if (!fill(timeoutMs)) return false;
  line = buffer_.substr(0, nl + 1);
  buffer_.erase(0, nl + 1);
  return true;
}

bool DictClient::readBlock(std::string &out, int timeoutMs) {
  std::string line;
  do {
    if (!readLine(line, timeoutMs)) return false;
    out += line;
  } while (line != ".\r\n");
  return true;
}

bool DictClient::readAnswer(std::string &answer, int timeoutMs) {
  answer.clear();
  std::string line;
  if (!readLine(line, timeoutMs)) return false;
  answer = line;
  const int code = statusCode(line);
  // After 150 come a 151 line and a text block per definition; the first line with another code,
  // such as 250, closes the answer.
  if (code == 150) {
    while (true) {
      if (!readLine(line, timeoutMs)) return false;
      answer += line;
      if (statusCode(line) != 151) return true;
      if (!readBlock(answer, timeoutMs)) return false;
    }
  }
  if ((code >= 110 && code <= 114) || code == 152) {
    if (!readBlock(answer, timeoutMs) || !readLine(line, timeoutMs)) return false;
    answer += line;
  }
  return true;
}

bool DictClient::command(std::string_view line, std::string &answer, int timeoutMs) {
  std::string l(line);
  l += "\r\n";
  return send(l) && readAnswer(answer, timeoutMs);
}

bool DictClient::closedByServer(int timeoutMs) {
  // Data still arriving is thrown away. fill() returns false on a timeout as well as at the end,
  // so the non-blocking recv tells them apart: 0 means closed, EAGAIN still open.
  buffer_.clear();
  while (fill(timeoutMs)) buffer_.clear();
  if (fd_ < 0) return false;
  char c;
  const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace tarvik::serve
