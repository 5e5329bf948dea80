// The script builtins that start HTTP requests (http_get, http_post_string, http_get_file,
// http_request) and the builders that turn a finished request into the async_load map of event 62.
#pragma once
#include <cstdint>

#include "platform/http_transfer.h"

struct HTTP_REQ_CONTEXT;

void Http_RegisterFunctions();

// The pairs of a header map as texts, in the map's order; *contentLength receives the value of a
// "Content-Length" pair, -1 without one. False when a name or value holds CR, LF or NUL (the
// request is then refused); a map id that names nothing gives no headers.
bool Http_BuildHeaders(int32_t mapId, HttpHeaderList* headers, int64_t* contentLength);

// Event builders of the builtins' requests; each makes the map and answers 62.
int32_t HttpResult_Text(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapId);
int32_t HttpResult_Buffer(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapId);
int32_t HttpResult_File(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapId);
