// The sprite table: slots by index with their names and the name lookup, the SPRT chunk reader,
// texture set-up once the device exists, and the run-time additions, replacements, copies and
// deletions. A slot is never removed; deleting empties it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "draw/sprite_lookup.h"

void Sprite_InitTable();
void Sprite_ClearAll();
// SPRT: u32 count, count u32 entry offsets (0 = empty slot). False when anything lies outside.
bool Sprite_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
void Sprite_InitTextures();
void Sprite_Shutdown();

const char* Sprite_GetName(int32_t index);  // "<undefined>" for no sprite
int32_t Sprite_Find(const char* name);      // -1 when none

// The file name is mapped through the file layer's read rule; "http://" and "https://" names are
// fetched through the networking seam. -1 (and the table as it was) on failure.
int32_t Sprite_Add(const char* name, int32_t frameCount, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddAlpha(const char* name, int32_t frameCount, bool precise, bool preload, int32_t xOrigin,
                        int32_t yOrigin);
bool Sprite_ReplaceFromFile(int32_t index, const char* name, int32_t frameCount, bool precise, bool transparent,
                            bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin);
bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frameCount, bool precise, bool preload,
                         int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
int32_t Sprite_CreateEmpty();
bool Sprite_Delete(int32_t index);
void Sprite_MarkInstancesDirty(int32_t index);

// The largest body a URL sprite accepts.
constexpr int64_t kSpriteUrlMaxBytes = int64_t{64} << 20;
// The URL with its query and fragment cut off, for logs.
void Sprite_UrlForLog(const char* url, char* out, size_t capacity);
// What a finished image download (sprite or background `index`) hands the async event: the map
// {filename, id, http_status, status} in *mapId; true when the body is there to decode.
bool ImageUrl_Deliver(const char* url, int32_t index, int32_t status, const uint8_t* body, int64_t size,
                      int32_t* mapId);
// The log line of a body that did not decode.
void ImageUrl_ReportUndecodable(const char* url);
