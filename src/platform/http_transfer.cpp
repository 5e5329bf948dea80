/*
 * Runs one HTTP request at a time per call through a libcurl loaded at run time, and feeds the
 * answer to the caller's sink. HttpTransfer_Open has to succeed before HttpTransfer_Run, which
 * calls through the g_curl table without checking it. Run prepares the URL, header list and easy
 * handle, then blocks in curl_easy_perform while the callbacks gather header lines, pass on body
 * pieces and ask about cancelling. They share a TransferState on Run's stack, through which
 * Respond announces the head ahead of the body. A failure comes back as a stage name and a
 * message.
 */
#include "platform/http_transfer.h"

#include <curl/curl.h>

#include <cstring>
#include <strings.h>

#include "platform/shared_library.h"

namespace {

// libcurl and the TLS, name and authentication libraries under it are loaded with the first
// transfer, not with the program: linked in, they took several milliseconds of every start.
struct CurlCalls {
  // decltype takes each signature from curl's header without referring to the function at link
  // time, so calls through the table are still type-checked.
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_url) url;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_strerror) url_strerror;
  decltype(&curl_free) free;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};
// All null until LoadCurl succeeds. HttpTransfer_Open takes a non-null global_init as the sign
// that the whole table is filled.
CurlCalls g_curl{};

// False with the loader's words in *message.
bool LoadCurl(std::string* message) {
  void* library = SharedLibrary_Open("libcurl.so.4");
  if (library == nullptr) {
    if (message != nullptr) *message = SharedLibrary_LastErrorText();
    return false;
  }
  // Bound into a local table first, so a missing function leaves g_curl empty and a later
  // HttpTransfer_Open tries the load again.
  CurlCalls c{};
  const bool all = SharedLibrary_Bind(library, "curl_global_init", &c.global_init) &&
                   SharedLibrary_Bind(library, "curl_easy_strerror", &c.easy_strerror) &&
                   SharedLibrary_Bind(library, "curl_url", &c.url) &&
                   SharedLibrary_Bind(library, "curl_url_set", &c.url_set) &&
                   SharedLibrary_Bind(library, "curl_url_get", &c.url_get) &&
                   SharedLibrary_Bind(library, "curl_url_cleanup", &c.url_cleanup) &&
                   SharedLibrary_Bind(library, "curl_url_strerror", &c.url_strerror) &&
                   SharedLibrary_Bind(library, "curl_free", &c.free) &&
                   SharedLibrary_Bind(library, "curl_easy_init", &c.easy_init) &&
                   SharedLibrary_Bind(library, "curl_easy_setopt", &c.easy_setopt) &&
                   SharedLibrary_Bind(library, "curl_easy_getinfo", &c.easy_getinfo) &&
                   SharedLibrary_Bind(library, "curl_easy_perform", &c.easy_perform) &&
                   SharedLibrary_Bind(library, "curl_easy_cleanup", &c.easy_cleanup) &&
                   SharedLibrary_Bind(library, "curl_slist_append", &c.slist_append) &&
                   SharedLibrary_Bind(library, "curl_slist_free_all", &c.slist_free_all);
  if (!all) {
    if (message != nullptr) *message = "libcurl.so.4 lacks a function the transfers use";
    SharedLibrary_Close(library);
    return false;
  }
  g_curl = c;  // the library stays loaded for the process
  return true;
}

// Set once curl_global_init has succeeded, so repeated opens do not initialise again.
bool g_open = false;

struct TransferState {
  HttpTransferSink* sink;
  CURL* easy;
  std::string headerLines;  // of the latest response head; a new status line starts them again
  bool responded = false;
  bool sinkStopped = false;
};

// The responded flag lets both OnWrite and HttpTransfer_Run call this freely while the sink hears
// of the response once.
void Respond(TransferState* state) {
  if (state->responded) return;
  state->responded = true;
  long code = 0;
  g_curl.easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &code);
  curl_off_t length = -1;
  if (g_curl.easy_getinfo(state->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  state->sink->OnResponse(static_cast<int32_t>(code), state->headerLines, static_cast<int64_t>(length));
}

size_t OnHeader(char* bytes, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const size_t n = size * count;
  // Each redirect brings a head of its own, so after a 302 and then a 200 only the lines of the
  // 200 remain. The length is tested first because the bytes are not null-terminated.
  if (n >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0) state->headerLines.clear();
  state->headerLines.append(bytes, n);
  return n;
}

size_t OnWrite(char* bytes, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const size_t n = size * count;
  // curl does not hand over the bodies of redirects it follows, so the first piece to arrive
  // belongs to the final response.
  Respond(state);
  if (!state->sink->OnBody(reinterpret_cast<const uint8_t*>(bytes), n)) {
    state->sinkStopped = true;
    return 0;  // stops the transfer
  }
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero answer makes curl_easy_perform fail. A cancel before any head arrived is reported as
  // HttpSendRequest, a later one as InternetReadFile.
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
      // A timeout may strike while connecting or while waiting for an answer. The connect time
      // stays 0 until a connection is made, which tells the two apart.
      g_curl.easy_getinfo(state.easy, CURLINFO_CONNECT_TIME_T, &connected);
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
  // The caller owns the list and must keep it until the transfer ends, because curl stores only
  // the pointer.
  curl_slist* list = nullptr;
  bool expect = false;
  if (headers != nullptr) {
    for (const auto& [name, value] : *headers) {
      if (strcasecmp(name.c_str(), "Content-Length") == 0) continue;
      if (strcasecmp(name.c_str(), "Expect") == 0) expect = true;
      // "X-Tag" with the value "a" becomes "X-Tag: a"; with an empty value it becomes "X-Tag;".
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      list = g_curl.slist_append(list, line.c_str());
    }
  }
  // Bodies go at once: no wait for a "100 Continue" that simple servers never send.
  if (!expect) list = g_curl.slist_append(list, "Expect:");
  return list;
}

// The URL as the transfer takes it: an http URL on port 443 goes as TLS.
CURLUcode ParseUrl(const char* url, CURLU* parts) {
  // Spaces are accepted and percent-encoded, so the path "/a b" goes out as "/a%20b". A URL
  // without a scheme is refused.
  const CURLUcode rc = g_curl.url_set(parts, CURLUPART_URL, url, CURLU_ALLOW_SPACE | CURLU_URLENCODE);
  if (rc != CURLUE_OK) return rc;
  char* scheme = nullptr;
  char* port = nullptr;
  g_curl.url_get(parts, CURLUPART_SCHEME, &scheme, 0);
  // With no flags only a port written in the URL is answered. A plain http URL leaves port null
  // and stays http.
  g_curl.url_get(parts, CURLUPART_PORT, &port, 0);
  const bool secure = scheme != nullptr && port != nullptr && strcasecmp(scheme, "http") == 0 &&
                      std::strcmp(port, "443") == 0;
  g_curl.free(scheme);
  g_curl.free(port);
  // Only the first URL passes through here; redirects go by the scheme they name.
  return secure ? g_curl.url_set(parts, CURLUPART_SCHEME, "https", 0) : CURLUE_OK;
}

}  // namespace

bool HttpTransfer_Open(std::string* message) {
  if (g_open) return true;
  // If the library loaded but global_init failed, the next call skips the load and only repeats
  // the initialisation.
  if (g_curl.global_init == nullptr && !LoadCurl(message)) return false;
  const CURLcode code = g_curl.global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) {
    if (message != nullptr) *message = g_curl.easy_strerror(code);
    return false;
  }
  g_open = true;
  return true;
}

// The request's strings, headers and body are borrowed and must stay valid until this returns. The
// curl objects are released by hand, so each early return has to free what was made before it.
HttpTransferResult HttpTransfer_Run(const HttpTransferRequest& request, HttpTransferSink* sink) {
  HttpTransferResult result;
  CURLU* parts = g_curl.url();
  if (parts == nullptr) {
    result.operation = "HttpOpenRequest";
    result.message = g_curl.easy_strerror(CURLE_OUT_OF_MEMORY);
    return result;
  }
  const CURLUcode urlCode = ParseUrl(request.url != nullptr ? request.url : "", parts);
  if (urlCode != CURLUE_OK) {
    g_curl.url_cleanup(parts);
    result.operation = "InternetCanonicalizeUrl";
    result.message = g_curl.url_strerror(urlCode);
    return result;
  }
  CURL* easy = g_curl.easy_init();
  if (easy == nullptr) {
    g_curl.url_cleanup(parts);
    result.operation = "HttpOpenRequest";
    result.message = g_curl.easy_strerror(CURLE_FAILED_INIT);
    return result;
  }

  TransferState state{sink, easy, {}, false, false};
  char errorText[CURL_ERROR_SIZE] = {0};
  const char* verb = request.verb != nullptr && request.verb[0] != '\0' ? request.verb : "GET";
  // HTTP methods are case-sensitive, so "post" is not taken for POST and goes out as a custom
  // verb.
  const bool isPost = std::strcmp(verb, "POST") == 0;
  const bool isHead = std::strcmp(verb, "HEAD") == 0;
  curl_slist* headers = HeaderList(request.headers);

  g_curl.easy_setopt(easy, CURLOPT_CURLU, parts);
  // Keeps curl from using signals for timeouts, which do not suit transfers on worker threads.
  g_curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  g_curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same two protocols, so a server cannot send the transfer to a file
  // URL.
  g_curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  g_curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  g_curl.easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  g_curl.easy_setopt(easy, CURLOPT_USERAGENT, "Lumenar HTTP");
  // easy_setopt is variadic and reads a long here, hence the long fields in the request and the L
  // on the literals.
  g_curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
  g_curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // A stall ends as CURLE_OPERATION_TIMEDOUT, the code StageOf splits by connect time.
  g_curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
  g_curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  g_curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  g_curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  g_curl.easy_setopt(easy, CURLOPT_HEADERDATA, &state);
  g_curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnWrite);
  g_curl.easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  g_curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  g_curl.easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
  // Progress calls are off by default; without this OnProgress would not run and a cancel would go
  // unnoticed.
  g_curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  if (isHead) {
    g_curl.easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.sendBody || isPost) {
    // A null POSTFIELDS would make curl take the body from its read callback, so an empty body
    // still needs a real address. Its length of 0 means the byte is not sent.
    static const uint8_t kNothing = 0;
    g_curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.sendBody ? request.bodyLength : 0));
    g_curl.easy_setopt(easy, CURLOPT_POSTFIELDS,
                       request.sendBody && request.body != nullptr ? request.body : &kNothing);
    // POSTFIELDS makes the request a POST, so another verb such as PUT is put back here. POST
    // itself is not forced, since a custom verb would also be kept on redirects that curl turns
    // into GET.
    if (!isPost) g_curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb);
  } else if (std::strcmp(verb, "GET") != 0) {
    g_curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb);
  }

  const CURLcode code = g_curl.easy_perform(easy);
  if (code == CURLE_OK) {
    // A HEAD request or an empty body does not bring OnWrite a first piece, so the response is
    // announced here.
    Respond(&state);
    result.ok = true;
  } else {
    long status = 0;
    g_curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // A head that arrived before the failure still counts as the response.
    if (status != 0 && !state.sinkStopped) Respond(&state);
    // This comes after Respond because StageOf reads the responded flag: once a head was
    // announced, the failure counts as InternetReadFile.
    result.operation = StageOf(code, state);
    result.message = errorText[0] != '\0' ? errorText : g_curl.easy_strerror(code);
  }
  // The easy handle goes first, as it still refers to the header list and the URL handle.
  g_curl.easy_cleanup(easy);
  g_curl.slist_free_all(headers);
  g_curl.url_cleanup(parts);
  return result;
}
