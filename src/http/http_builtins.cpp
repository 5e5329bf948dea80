/*
 * Starts HTTP requests for scripts and turns finished ones into the map their async event
 * receives. Each entry point sets its result to -1, checks its arguments, reads the next request
 * id and starts the request with a builder, and gives the script that id only when the start
 * succeeds. The builder runs after the transfer, fills the map and returns the event number. Data
 * a builder needs until then lives on the heap behind the request's user pointer: the cleanup
 * callback deletes it, or the entry point does when the start returns false.
 */
#include "http/http_builtins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_map.h"
#include "data/file_layer.h"
#include "http/http.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

constexpr int32_t kHttpEvent = 62;

// The response goes into this buffer; the id is looked up again at the end, since scripts may
// delete the buffer meanwhile.
struct BufferTarget {
  int32_t id;
  // Compared with what the id names at the end and never followed, so a buffer that has since been
  // deleted is not touched through it.
  IBuffer* buffer;
};

bool UrlAllowed(const char* url) {
  return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// The text form of a key or value; false for a string that holds a NUL.
bool ValueText(const RValue* v, std::string* out) {
  if (v->Kind() == VALUE_STRING) {
    const SharedString* s = v->str;
    if (s == nullptr || s->m_text == nullptr) {
      out->clear();
      return true;
    }
    // Copied by the stored length so that an inner NUL shows up: a three-byte string with a NUL in
    // the middle has size 3 but strlen 1, and the next line answers false.
    out->assign(s->m_text, static_cast<size_t>(std::max(s->m_length, 0)));
    return std::strlen(s->m_text) == out->size();
  }
  // Value_ToString gets the addresses of an empty block and a zero capacity and supplies the
  // memory itself; the block belongs to this function afterwards and is freed once copied.
  char* block = nullptr;
  char* cursor = nullptr;
  size_t capacity = 0;
  Value_ToString(&cursor, &block, &capacity, v);
  out->assign(block != nullptr ? block : "");
  Memory_Free(block);
  return true;
}

// The received bytes as a terminated text.
std::string BodyText(const HTTP_REQ_CONTEXT* request) {
  // The smaller count keeps the copy inside the block even if more bytes were counted than it
  // holds.
  const int64_t n = std::min<int64_t>(request->received, request->capacity);
  if (request->data == nullptr || n <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(request->data), static_cast<size_t>(n));
}

// Tells whether body bytes arrived, not whether the server was content: a 404 with an error page
// gives 0, a 204 without a body gives -1.
double StatusOf(const HTTP_REQ_CONTEXT* request) { return request->received > 0 ? 0.0 : -1.0; }

// Clearing the pointer makes a second call harmless, because deleting null does nothing.
void FreeTarget(HTTP_REQ_CONTEXT* request) {
  delete static_cast<BufferTarget*>(request->user);
  request->user = nullptr;
}

void FreePath(HTTP_REQ_CONTEXT* request) {
  delete static_cast<std::string*>(request->user);
  request->user = nullptr;
}

const char* UrlText(const HTTP_REQ_CONTEXT* request) { return request->url != nullptr ? request->url : ""; }

}  // namespace

bool Http_BuildHeaders(int32_t mapId, HttpHeaderList* headers, int64_t* contentLength) {
  headers->clear();
  *contentLength = -1;
  // Held for the whole walk, since the entries are read in place; every return releases it.
  DsLock lock;
  const DsMap* map = DsMap_GetByIndex(mapId);
  if (map == nullptr) return true;
  for (const DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
    std::string name;
    std::string value;
    if (!ValueText(&e->key, &name) || !ValueText(&e->value, &value)) return false;
    if (!Http_HeaderTextAllowed(name.data(), name.size()) || !Http_HeaderTextAllowed(value.data(), value.size())) {
      return false;
    }
    // Must come before the move below, which empties the strings. The name has to match in exactly
    // this case; atoi turns "12abc" into 12 and text without a leading number into 0.
    if (name == "Content-Length") *contentLength = std::atoi(value.c_str());
    headers->emplace_back(std::move(name), std::move(value));
  }
  return true;
}

// The leading 6 is the number of pairs that follow, each a key, a number and a text, with a null
// text where the number counts. Keep it in step when adding a pair. The body goes in as a C
// string, so scripts see it up to its first zero byte.
int32_t HttpResult_Text(HTTP_REQ_CONTEXT* request, void*, int32_t* mapId) {
  const std::string text = BodyText(request);
  *mapId = CreateDsMap(6, "id", static_cast<double>(request->id), static_cast<const char*>(nullptr), "url", 0.0,
                       UrlText(request), "result", 0.0, text.c_str(), "http_status",
                       static_cast<double>(request->httpStatus), static_cast<const char*>(nullptr), "response_headers",
                       static_cast<double>(request->headerMap), static_cast<const char*>(nullptr), "status",
                       StatusOf(request), static_cast<const char*>(nullptr));
  return kHttpEvent;
}

int32_t HttpResult_Buffer(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapId) {
  const auto* target = static_cast<const BufferTarget*>(user);
  IBuffer* buffer = target != nullptr ? Buffer_Get(target->id) : nullptr;
  // The id may have been given to a new buffer meanwhile; a different address means the response
  // must not be written there.
  if (target != nullptr && buffer != target->buffer) buffer = nullptr;
  const int64_t received = std::min<int64_t>(request->received, request->capacity);
  // What the script gets as "result": the buffer's position after the copy, or -1 when the
  // original buffer is gone.
  double position = -1;
  if (buffer != nullptr) {
    if (received > 0) {
      const int64_t end = IBuffer_CopyIn(buffer, request->data, received, 0, received, buffer->position, true,
                                         false, false);
      if (end >= 0) buffer->Seek(0, static_cast<int32_t>(end));
    }
    position = buffer->position;
  }
  *mapId = CreateDsMap(8, "id", static_cast<double>(request->id), static_cast<const char*>(nullptr), "url", 0.0,
                       UrlText(request), "result", position, static_cast<const char*>(nullptr), "http_status",
                       static_cast<double>(request->httpStatus), static_cast<const char*>(nullptr), "response_headers",
                       static_cast<double>(request->headerMap), static_cast<const char*>(nullptr), "contentLength",
                       static_cast<double>(received), static_cast<const char*>(nullptr), "sizeDownloaded",
                       static_cast<double>(received), static_cast<const char*>(nullptr), "status",
                       StatusOf(request), static_cast<const char*>(nullptr));
  return kHttpEvent;
}

int32_t HttpResult_File(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapId) {
  const auto* path = static_cast<const std::string*>(user);
  // Clamped at 0, so a request without data still makes a write of length 0.
  const int64_t received = std::max<int64_t>(0, std::min<int64_t>(request->received, request->capacity));
  // Here the status reports the write, not the transfer: a saved 404 page gives 0, an empty path
  // gives -1 without a write.
  const bool written =
      path != nullptr && !path->empty() && LoadSave_WriteWholeFile(path->c_str(), request->data, received);
  *mapId = CreateDsMap(6, "id", static_cast<double>(request->id), static_cast<const char*>(nullptr), "url", 0.0,
                       UrlText(request), "result", 0.0, path != nullptr ? path->c_str() : "", "http_status",
                       static_cast<double>(request->httpStatus), static_cast<const char*>(nullptr), "response_headers",
                       static_cast<double>(request->headerMap), static_cast<const char*>(nullptr), "status",
                       written ? 0.0 : -1.0, static_cast<const char*>(nullptr));
  return kHttpEvent;
}

RZL_BUILTIN(F_HttpGet) {
  HTTP_EnableErrorLog();
  Result_Real(result, -1);
  const char* url = Arg_GetString(args, 0);
  if (!UrlAllowed(url)) return;
  // Read before the start, which answers only true or false. No other request may be made between
  // the two calls, or the script would wait for the wrong id.
  const int32_t id = AsyncRequest_NextId();
  if (HTTP_Get(url, &HttpResult_Text, nullptr, nullptr)) Result_Real(result, id);
}

RZL_BUILTIN(F_HttpPostString) {
  HTTP_EnableErrorLog();
  Result_Real(result, -1);
  const char* url = Arg_GetString(args, 0);
  if (!UrlAllowed(url)) return;
  const char* body = Arg_GetString(args, 1);
  const int32_t id = AsyncRequest_NextId();
  if (HTTP_Post(url, body, &HttpResult_Text, nullptr, nullptr)) Result_Real(result, id);
}

RZL_BUILTIN(F_HttpGetFile) {
  HTTP_EnableErrorLog();
  Result_Real(result, -1);
  const char* url = Arg_GetString(args, 0);
  if (!UrlAllowed(url)) return;
  // Resolved now but used when the response is complete, hence a heap string that outlives this
  // call.
  auto* path = new std::string(LoadSave_MapWritePath(Arg_GetString(args, 1)));
  // An empty mapped path does not stop the request; it ends later with status -1 from
  // HttpResult_File.
  if (!path->empty()) File_CreateParentDirectory(path->c_str());
  const int32_t id = AsyncRequest_NextId();
  if (HTTP_Get(url, &HttpResult_File, &FreePath, path)) {
    Result_Real(result, id);
  } else {
    delete path;
  }
}

RZL_BUILTIN(F_HttpRequest) {
  HTTP_EnableErrorLog();
  const bool textBody = args[3].Kind() == VALUE_STRING && args[3].str != nullptr && args[3].str->m_text != nullptr;
  const int32_t bufferId = textBody ? -1 : Arg_GetInt32(args, 3);
  Result_Real(result, -1);
  HttpHeaderList headers;
  int64_t contentLength = -1;
  if (!Http_BuildHeaders(Arg_GetInt32(args, 2), &headers, &contentLength)) return;
  const char* url = Arg_GetString(args, 0);
  if (!UrlAllowed(url)) return;
  const char* verb = Arg_GetString(args, 1);

  const uint8_t* body = nullptr;
  size_t bodyLength = 0;
  bool sendBody = false;
  // The fourth argument picks the mode. A string is sent as the body; a buffer whose position is
  // not 0 is sent too; a buffer at position 0 is not sent but receives the response; anything else
  // sends no body. All but the receiving buffer get the response as text.
  AsyncEventBuilder builder = &HttpResult_Text;
  AsyncRequestCallback cleanup = nullptr;
  BufferTarget* target = nullptr;
  IBuffer* buffer = textBody ? nullptr : Buffer_Get(bufferId);
  if (textBody) {
    body = reinterpret_cast<const uint8_t*>(args[3].str->m_text);
    bodyLength = std::strlen(args[3].str->m_text);
    sendBody = true;
  } else if (buffer != nullptr && buffer->position != 0) {
    // The buffer's bytes from its start, never past its end.
    const size_t size = buffer->data != nullptr ? static_cast<size_t>(std::max(buffer->size, 0)) : 0;
    body = buffer->data;
    if (contentLength >= 0) {
      // A stated length can shorten the body but not stretch it: 10 with a buffer of 4 bytes sends
      // 4.
      bodyLength = std::min(static_cast<size_t>(contentLength), size);
    } else {
      // Without a usable Content-Length the body ends before the first zero byte: the bytes 'a',
      // 'b', 0, 'c' send 2, and a buffer without a zero is sent whole.
      const void* zero = size > 0 ? std::memchr(buffer->data, 0, size) : nullptr;
      bodyLength = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - buffer->data) : size;
    }
    sendBody = true;
  } else if (buffer != nullptr) {
    target = new BufferTarget{bufferId, buffer};
    builder = &HttpResult_Buffer;
    cleanup = &FreeTarget;
  }
  const int32_t id = AsyncRequest_NextId();
  if (HTTP_Request(url, verb, headers, body, bodyLength, sendBody, builder, cleanup, target)) {
    Result_Real(result, id);
  } else {
    // Null in every mode but the receiving buffer, where the delete does nothing.
    delete target;
  }
}

void Http_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"http_post_string", F_HttpPostString, 2, 0},
      {"http_get", F_HttpGet, 1, 0},
      {"http_get_file", F_HttpGetFile, 2, 0},
      {"http_request", F_HttpRequest, 4, 0},
  };
  Builtin_AddRows(kRows);
}
