/*
 * Runs an HTTP/1.1 server on an IPv4 loopback port the system picks, with one acceptor thread and
 * one thread per connection. Accept hands each socket to Serve, which reads a request, asks the
 * handler for a Reply, records the request and writes the bytes, pausing part way for a held
 * reply. m_lock guards the stop flag, the two hold counts and the request list, and m_changed
 * wakes held replies. The destructor raises the stop flag first, then joins the acceptor before
 * the connection threads.
 */
#include "http/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace loopback {

namespace {

// Bounds of one connection: reading the request, and waiting in a held reply.
constexpr int kReadMilliseconds = 10000;
// A held reply goes out after this wait even if no Release comes, so its client still gets an
// answer.
constexpr auto kHoldLimit = std::chrono::seconds(30);
constexpr size_t kMaxRequestBytes = size_t{64} << 20;

bool ReadRequest(int fd, Request* request) {
  std::string data;
  char chunk[65536];
  size_t headEnd = std::string::npos;
  size_t wanted = 0;
  for (;;) {
    // The 4 covers the blank line's two CRLFs: a head ending at 100 with Content-Length 5 needs
    // 109 bytes.
    if (headEnd != std::string::npos && data.size() >= headEnd + 4 + wanted) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kReadMilliseconds) <= 0) return false;
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    data.append(chunk, static_cast<size_t>(n));
    if (data.size() > kMaxRequestBytes) return false;
    if (headEnd == std::string::npos) {
      headEnd = data.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        // Keeps the CRLF of the last header line, so Header finds an end for it too.
        request->head = data.substr(0, headEnd + 2);
        const std::string length = request->Header("Content-Length");
        wanted = length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10);
        // strtoull gives its maximum on overflow, so this check also keeps the sum in the loop's
        // end test from wrapping.
        if (wanted > kMaxRequestBytes) return false;
      }
    }
  }
  const size_t lineEnd = request->head.find("\r\n");
  const std::string line = request->head.substr(0, lineEnd);
  const size_t space = line.find(' ');
  request->method = line.substr(0, space);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so 6 - 3 - 1 = 2 characters are taken: "/a".
  request->target = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
  request->body = data.substr(headEnd + 4, wanted);
  return true;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer into an
    // error instead of a SIGPIPE.
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

std::string Request::Header(const std::string& name) const {
  size_t start = head.find("\r\n");
  while (start != std::string::npos && start + 2 < head.size()) {
    start += 2;
    const size_t end = head.find("\r\n", start);
    const std::string line = head.substr(start, end - start);
    const size_t colon = line.find(':');
    // The colon must stand right at the name's length, so "Length" does not match
    // "Content-Length". The first match wins.
    if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
      const size_t value = line.find_first_not_of(' ', colon + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
    start = end;
  }
  return std::string();
}

std::string Response(int status, const std::string& body, const std::vector<std::string>& headers, bool withLength) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n";
  for (const std::string& h : headers) out += h + "\r\n";
  if (withLength) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

HttpServer::HttpServer(Handler handler, int maxConnections)
    : m_handler(std::move(handler)), m_maxConnections(maxConnections) {
  m_listen = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks for a free port; getsockname then writes the chosen one back into address.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listen, 64) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (m_listen >= 0) close(m_listen);
    m_listen = -1;
    return;
  }
  m_port = ntohs(address.sin_port);
  m_acceptor = std::thread([this] { Accept(); });
}

HttpServer::~HttpServer() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  if (m_acceptor.joinable()) m_acceptor.join();
  // The acceptor, which appends to this vector, has ended by now, so the loop sees a fixed list.
  for (std::thread& t : m_connections) t.join();
  if (m_listen >= 0) close(m_listen);
}

std::string HttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void HttpServer::Release(int n) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Releases add up: one given before a reply is held lets that reply through at once.
    m_releases += n;
  }
  m_changed.notify_all();
}

int HttpServer::Held() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_held;
}

std::vector<Request> HttpServer::Requests() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_requests;
}

void HttpServer::Accept() {
  int accepted = 0;
  while (accepted < m_maxConnections) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_stop) return;
    }
    pollfd p{m_listen, POLLIN, 0};
    // The short wait lets the loop see m_stop soon after it is set.
    if (poll(&p, 1, 20) <= 0) continue;
    const int fd = accept(m_listen, nullptr, nullptr);
    if (fd < 0) continue;
    ++accepted;
    m_connections.emplace_back([this, fd] { Serve(fd); });
  }
}

void HttpServer::Serve(int fd) {
  Request request;
  if (ReadRequest(fd, &request)) {
    const Reply reply = m_handler(request);
    std::unique_lock<std::mutex> lock(m_lock);
    // Recorded before any reply byte goes out, so a client that has its answer finds its request
    // in Requests.
    m_requests.push_back(request);
    size_t written = 0;
    if (reply.hold) {
      written = std::min(reply.heldFrom, reply.bytes.size());
      lock.unlock();
      WriteAll(fd, reply.bytes.substr(0, written));
      lock.lock();
      ++m_held;
      m_changed.notify_all();
      m_changed.wait_for(lock, kHoldLimit, [this] { return m_stop || m_releases > 0; });
      // Each release frees one reply; an end by stop or timeout uses none up.
      if (m_releases > 0) --m_releases;
      --m_held;
    }
    lock.unlock();
    WriteAll(fd, reply.bytes.substr(written));
  }
  shutdown(fd, SHUT_WR);
  close(fd);
}

}  // namespace loopback
