#include "platform/http_transfer.h"

#include <curl/curl.h>

#include <cstring>
#include <strings.h>

namespace {

bool g_open = false;

struct TransferState {
  HttpTransferSink* sink;
  CURL* easy;
  std::string headerLines;  // of the latest response head; a new status line starts them again
  bool responded = false;
  bool sinkStopped = false;
};

void Respond(TransferState* state) {
  if (state->responded) return;
  state->responded = true;
  long code = 0;
  curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &code);
  curl_off_t length = -1;
  if (curl_easy_getinfo(state->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  state->sink->OnResponse(static_cast<int32_t>(code), state->headerLines, static_cast<int64_t>(length));
}

size_t OnHeader(char* bytes, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const size_t n = size * count;
  if (n >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0) state->headerLines.clear();
  state->headerLines.append(bytes, n);
  return n;
}

size_t OnWrite(char* bytes, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const size_t n = size * count;
  Respond(state);
  if (!state->sink->OnBody(reinterpret_cast<const uint8_t*>(bytes), n)) {
    state->sinkStopped = true;
    return 0;  // stops the transfer
  }
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TransferState*>(user)->sink->Cancelled() ? 1 : 0;
}

// The stage a failure belongs to, named as the scripts know it.
const char* StageOf(CURLcode code, const TransferState& state) {
  if (state.responded) return "InternetReadFile";
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return "InternetCanonicalizeUrl";
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return "InternetConnect";
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(state.easy, CURLINFO_CONNECT_TIME_T, &connected);
      return connected == 0 ? "InternetConnect" : "HttpSendRequest";
    }
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION:
      return "HttpOpenRequest";
    default:
      return "HttpSendRequest";
  }
}

// The header lines to send. Content-Length always follows the body actually sent, so a stated one
// is left out; an empty value needs curl's "Name;" form, since "Name:" would drop the header.
curl_slist* HeaderList(const HttpHeaderList* headers) {
  curl_slist* list = nullptr;
  bool expect = false;
  if (headers != nullptr) {
    for (const auto& [name, value] : *headers) {
      if (strcasecmp(name.c_str(), "Content-Length") == 0) continue;
      if (strcasecmp(name.c_str(), "Expect") == 0) expect = true;
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      list = curl_slist_append(list, line.c_str());
    }
  }
  // Bodies go at once: no wait for a "100 Continue" that simple servers never send.
  if (!expect) list = curl_slist_append(list, "Expect:");
  return list;
}

// The URL as the transfer takes it: an http URL on port 443 goes as TLS.
CURLUcode ParseUrl(const char* url, CURLU* parts) {
  const CURLUcode rc = curl_url_set(parts, CURLUPART_URL, url, CURLU_ALLOW_SPACE | CURLU_URLENCODE);
  if (rc != CURLUE_OK) return rc;
  char* scheme = nullptr;
  char* port = nullptr;
  curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(parts, CURLUPART_PORT, &port, 0);
  const bool secure = scheme != nullptr && port != nullptr && strcasecmp(scheme, "http") == 0 &&
                      std::strcmp(port, "443") == 0;
  curl_free(scheme);
  curl_free(port);
  return secure ? curl_url_set(parts, CURLUPART_SCHEME, "https", 0) : CURLUE_OK;
}

}  // namespace

bool HttpTransfer_Open(std::string* message) {
  if (g_open) return true;
  const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) {
    if (message != nullptr) *message = curl_easy_strerror(code);
    return false;
  }
  g_open = true;
  return true;
}

HttpTransferResult HttpTransfer_Run(const HttpTransferRequest& request, HttpTransferSink* sink) {
  HttpTransferResult result;
  CURLU* parts = curl_url();
  if (parts == nullptr) {
    result.operation = "HttpOpenRequest";
    result.message = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    return result;
  }
  const CURLUcode urlCode = ParseUrl(request.url != nullptr ? request.url : "", parts);
  if (urlCode != CURLUE_OK) {
    curl_url_cleanup(parts);
    result.operation = "InternetCanonicalizeUrl";
    result.message = curl_url_strerror(urlCode);
    return result;
  }
  CURL* easy = curl_easy_init();
  if (easy == nullptr) {
    curl_url_cleanup(parts);
    result.operation = "HttpOpenRequest";
    result.message = curl_easy_strerror(CURLE_FAILED_INIT);
    return result;
  }

  TransferState state{sink, easy, {}, false, false};
  char errorText[CURL_ERROR_SIZE] = {0};
  const char* verb = request.verb != nullptr && request.verb[0] != '\0' ? request.verb : "GET";
  const bool isPost = std::strcmp(verb, "POST") == 0;
  const bool isHead = std::strcmp(verb, "HEAD") == 0;
  curl_slist* headers = HeaderList(request.headers);

  curl_easy_setopt(easy, CURLOPT_CURLU, parts);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Lumenar HTTP");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  if (isHead) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.sendBody || isPost) {
    static const uint8_t kNothing = 0;
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.sendBody ? request.bodyLength : 0));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.sendBody && request.body != nullptr ? request.body : &kNothing);
    if (!isPost) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb);
  } else if (std::strcmp(verb, "GET") != 0) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb);
  }

  const CURLcode code = curl_easy_perform(easy);
  if (code == CURLE_OK) {
    Respond(&state);
    result.ok = true;
  } else {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // A head that arrived before the failure still counts as the response.
    if (status != 0 && !state.sinkStopped) Respond(&state);
    result.operation = StageOf(code, state);
    result.message = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  }
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  curl_url_cleanup(parts);
  return result;
}
