// A blocking client of the dictionary server protocol that reads answers
// whole by their framing: what the tests and the benchmark speak to our
// server and to a peer server with.
#ifndef TARVIK_TOOLS_DICTSERVE_DICTCLIENT_H
#define TARVIK_TOOLS_DICTSERVE_DICTCLIENT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::serve {

class DictClient {
 public:
  DictClient() = default;
  ~DictClient();
  DictClient(const DictClient &) = delete;
  DictClient &operator=(const DictClient &) = delete;

  // Connects and reads the greeting (banner()). False with the reason when
  // either fails.
  bool connect(const std::string &address, uint16_t port, std::string *error = nullptr, int timeoutMs = 10000);
  void close();
  int fd() const { return fd_; }
  const std::string &banner() const { return banner_; }

  // Sends bytes as they stand.
  bool send(std::string_view bytes);
  // One line with its CRLF; false at the end of the stream, on an error or
  // after timeoutMs.
  bool readLine(std::string &line, int timeoutMs = 10000);
  // One whole answer: its status line and, for the codes that carry texts,
  // every text block and the closing status line, as received.
  bool readAnswer(std::string &answer, int timeoutMs = 10000);
  // Sends line + CRLF and reads the answer.
  bool command(std::string_view line, std::string &answer, int timeoutMs = 10000);
  // True once the server has closed the connection (waits up to timeoutMs).
  bool closedByServer(int timeoutMs);

 private:
  bool fill(int timeoutMs);
  bool readBlock(std::string &out, int timeoutMs);

  int fd_ = -1;
  std::string banner_, buffer_;
};

// The status code of an answer's first line, -1 when it has none.
int statusCode(std::string_view answer);

}  // namespace tarvik::serve

#endif
