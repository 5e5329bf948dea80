// One blocking HTTP or HTTPS transfer on the calling thread (a worker of the networking layer).
// Peers are verified, proxies come from the environment and a user name and password come from the
// URL. Failures are named after the stage that failed, so callers can report them the way the
// scripts expect ("InternetConnect", "InternetReadFile", ...).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpTransferRequest {
  const char* url = nullptr;
  const char* verb = "GET";  // "HEAD" asks for no body
  const HttpHeaderList* headers = nullptr;  // sent as given, one line each
  const uint8_t* body = nullptr;
  size_t bodyLength = 0;
  bool sendBody = false;  // also for an empty body (a POST then says Content-Length: 0)
  long connectTimeoutSeconds = 30;
  // Stops a transfer slower than 1 byte per second for this long.
  long stallSeconds = 60;
};

// Called on the transferring thread.
class HttpTransferSink {
 public:
  virtual ~HttpTransferSink() = default;
  // Once, when the final response's head has arrived (redirects are followed first): its status
  // code, its header lines (CR LF ends) and its Content-Length, -1 when it gave none.
  virtual void OnResponse(int32_t status, const std::string& headerLines, int64_t contentLength) = 0;
  // A piece of the body; false stops the transfer.
  virtual bool OnBody(const uint8_t* bytes, size_t count) = 0;
  // Asked now and then while the transfer waits; true stops it soon.
  virtual bool Cancelled() = 0;
};

struct HttpTransferResult {
  bool ok = false;
  const char* operation = "";  // the stage that failed
  std::string message;         // what the transfer layer said about it
};

// Sets the transfer layer up for the process; call once on the main thread before any transfer.
// False (with the reason in *message) when it cannot run transfers at all.
bool HttpTransfer_Open(std::string* message);
HttpTransferResult HttpTransfer_Run(const HttpTransferRequest& request, HttpTransferSink* sink);
