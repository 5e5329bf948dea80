// A small HTTP server on 127.0.0.1 for the networking tests and benchmarks: it answers each
// connection with the bytes its handler returns and closes it. Connections, waits and its whole
// life are bounded; the destructor stops it.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace loopback {

struct Request {
  std::string method;
  std::string target;
  std::string head;  // the request's header lines as sent
  std::string body;
  // The value of a header (names compared without case), empty when absent.
  std::string Header(const std::string& name) const;
};

struct Reply {
  std::string bytes;  // written as they are, then the connection closes
  bool hold = false;  // wait for Release (or the server's end) before replying
  size_t heldFrom = 0;  // with hold: the bytes before this offset go out before the wait
};

// "HTTP/1.1 <status> X", the extra header lines, Content-Length unless left out, then the body.
std::string Response(int status, const std::string& body, const std::vector<std::string>& headers = {},
                     bool withLength = true);

class HttpServer {
 public:
  using Handler = std::function<Reply(const Request&)>;
  explicit HttpServer(Handler handler, int maxConnections = 64);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int Port() const { return m_port; }
  std::string Url(const std::string& path) const;
  // Lets n held replies go.
  void Release(int n);
  // Connections waiting in a held reply.
  int Held();
  std::vector<Request> Requests();

 private:
  void Accept();
  void Serve(int fd);

  Handler m_handler;
  int m_maxConnections;
  int m_listen = -1;
  int m_port = 0;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_stop = false;
  int m_releases = 0;
  int m_held = 0;
  std::vector<Request> m_requests;
  std::vector<std::thread> m_connections;
  std::thread m_acceptor;
};

}  // namespace loopback
