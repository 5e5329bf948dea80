/*
 * Keeps the program's sprites in one global table of slots, with a parallel array of names and a
 * hash from name to index. A sprite is known by its slot number, so deleting one leaves an empty
 * slot and the others keep their numbers. Run-time additions grow the table by one slot, load into
 * it, and then either enter its name in the hash or drop the slot again. Web images take two
 * steps: the slot is handed out at once, and a callback fills it by index when the download ends.
 * The lookups go through Sprite_Get, which answers null for a bad index as well as for an empty
 * slot.
 */
#include "draw/sprite_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/chunk_image.h"
#include "data/ds_builders.h"
#include "data/file_layer.h"
#include "data/line_breaks.h"
#include "draw/sprite.h"
#include "draw/vector_sprite.h"
#include "gfx/texture_table.h"
#include "runtime/console.h"
#include "runtime/hash.h"
#include "runtime/memory_manager.h"
#include "runtime/http_interface.h"
#include "runtime/strings.h"
#include "world/instance.h"
#include "world/world_room.h"

namespace {

constexpr int32_t kNameHashCapacity = 128;
constexpr int32_t kImageDownloadEvent = 60;

// Both vectors grow and shrink together, so one index is good for each of them. A null slot is an
// empty one, and its name may be null too.
struct SpriteTable {
  std::vector<CSprite*> slots;
  std::vector<char*> names;
  NameHash hash;
  // Guards the hash until its first NameHash_Init. Sprite_Find and ForgetName test it, because
  // they can be reached before any name has been entered.
  bool hashReady = false;
};
SpriteTable g_table;

void EnsureHash() {
  if (g_table.hashReady) return;
  NameHash_Init(&g_table.hash, kNameHashCapacity);
  g_table.hashReady = true;
}

int32_t Count() { return static_cast<int32_t>(g_table.slots.size()); }

// Writes the slot's index and name into its sprite. Callers run it after a load or a copy, so that
// both agree with the slot whatever the loader did to them. The index must be in range; an empty
// slot is skipped.
void Bind(int32_t index) {
  CSprite* s = g_table.slots[static_cast<size_t>(index)];
  if (s == nullptr) return;
  s->m_index = index;
  s->m_name = g_table.names[static_cast<size_t>(index)];
}

void EnterName(int32_t index) {
  EnsureHash();
  const char* name = g_table.names[static_cast<size_t>(index)];
  if (name != nullptr) NameHash_Insert(&g_table.hash, name, index);
}

// Takes the hash entry of this slot's name out, when the lookup finds it for this slot.
void ForgetName(int32_t index) {
  const char* name = g_table.names[static_cast<size_t>(index)];
  if (name == nullptr || !g_table.hashReady) return;
  const int32_t at = NameHash_FindIndex(&g_table.hash, name);
  // The value is compared because two slots may carry the same name. If slots 3 and 7 are both
  // called "a" and the lookup finds 3, forgetting 7 must leave that entry alone.
  if (at >= 0 && g_table.hash.m_entries[at].m_value == index) NameHash_RemoveAt(&g_table.hash, at);
}

// A new last slot named "__newsprite%d" holding an empty sprite.
int32_t Grow() {
  // Taken before the push, so it equals the position of the new slot: with 10 slots the new one is
  // 10, named "__newsprite10". The name is not put in the hash here; callers do that with
  // EnterName.
  const int32_t index = Count();
  char name[256];
  std::snprintf(name, sizeof name, "__newsprite%d", index);
  g_table.slots.push_back(new CSprite());
  g_table.names.push_back(String_Duplicate(name));
  Bind(index);
  return index;
}

// Undoes Grow for the last slot: no sprite, name or hash entry is left behind.
void DropLast() {
  const int32_t index = Count() - 1;
  if (index < 0) return;
  // Has to come before the name is freed, since the hash lookup reads it.
  ForgetName(index);
  delete g_table.slots.back();
  Memory_Free(g_table.names.back());
  g_table.slots.pop_back();
  g_table.names.pop_back();
}

// Matches the lower-case prefixes only; a name in other letter case is handled as a file name.
bool IsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

// Only `text` is folded to lower case, so `ending` must be given in lower case: "A.KWS" matches
// ".kws". The folding covers A to Z and leaves other bytes as they are.
bool EndsWithNoCase(const std::string& text, const char* ending) {
  const size_t n = std::strlen(ending);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char a = text[text.size() - n + i];
    if ((a >= 'A' && a <= 'Z' ? a + 32 : a) != ending[i]) return false;
  }
  return true;
}

// What a download must remember until it ends. It holds the slot index and not the sprite pointer,
// so a sprite deleted in the meantime shows up as a null Sprite_Get and not as a dangling pointer.
struct SpriteUrlRequest {
  int32_t index;
  int32_t frameCount;
  int32_t xOrigin;
  int32_t yOrigin;
  int32_t options;  // bit 0 precise, 1 transparent, 2 smooth, 3 preload
};

// Packs the flags in the layout of SpriteUrlRequest::options: precise and smooth alone give 1 | 4
// = 5.
int32_t OptionBits(bool precise, bool transparent, bool smooth, bool preload) {
  return (precise ? 1 : 0) | (transparent ? 2 : 0) | (smooth ? 4 : 0) | (preload ? 8 : 0);
}

int32_t UrlDone(const char* url, int32_t status, const uint8_t* body, int64_t size, void* user, int32_t* mapId) {
  const auto* request = static_cast<const SpriteUrlRequest*>(user);
  CSprite* sprite = Sprite_Get(request->index);
  // ImageUrl_Deliver stands first in the condition because it also builds the event map: the event
  // gets its map even when the sprite is gone or the download failed.
  if (!ImageUrl_Deliver(url, request->index, status, body, size, mapId) || sprite == nullptr) {
    return kImageDownloadEvent;
  }
  const bool transparent = (request->options & 2) != 0;
  // The size test comes first, so a body over 64 MiB is not decoded at all. It is then reported
  // just like one that does not decode.
  const bool ok = size <= kSpriteUrlMaxBytes &&
                  sprite->LoadFromData(body, static_cast<size_t>(size), request->frameCount,
                                       (request->options & 1) != 0, transparent, (request->options & 4) != 0,
                                       request->xOrigin, request->yOrigin, !transparent, true);
  if (!ok) ImageUrl_ReportUndecodable(url);
  Bind(request->index);
  // The new image may differ in size from what the slot held while the download ran, so the
  // instances showing it are marked as moved.
  Sprite_MarkInstancesDirty(request->index);
  return kImageDownloadEvent;
}

void UrlCleanup(void* user) { delete static_cast<SpriteUrlRequest*>(user); }

bool StartUrl(const char* url, int32_t index, int32_t frameCount, int32_t xOrigin, int32_t yOrigin, int32_t options) {
  auto* request = new SpriteUrlRequest{index, frameCount, xOrigin, yOrigin, options};
  // On success the request belongs to the HTTP side, which gets UrlCleanup to delete it. On
  // failure it is deleted here, which relies on httpGet not running the cleanup when it returns
  // false.
  if (g_Http.httpGet(url, &UrlDone, &UrlCleanup, request)) return true;
  delete request;
  return false;
}

}  // namespace

void Sprite_UrlForLog(const char* url, char* out, size_t capacity) {
  // With no room even for the terminator nothing is written; without this test, capacity - 1 below
  // would wrap around.
  if (capacity == 0) return;
  const char* text = url != nullptr ? url : "";
  // Counts the characters before the first "?" or "#": "a/b.png?v=2" gives 7, so "a/b.png" is
  // kept. The result is then cut to leave one byte for the terminator.
  size_t n = std::strcspn(text, "?#");
  if (n >= capacity) n = capacity - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

bool ImageUrl_Deliver(const char* url, int32_t index, int32_t status, const uint8_t* body, int64_t size,
                      int32_t* mapId) {
  *mapId = CreateDsMap(4, "filename", 0.0, url != nullptr ? url : "", "id", static_cast<double>(index), nullptr,
                       "http_status", static_cast<double>(status), nullptr, "status", size <= 0 ? -1.0 : 0.0,
                       nullptr);
  // Stricter than the map's "status", which depends on the size alone. A 404 with a 20-byte body
  // gives http_status 404 and status 0, and still returns false here.
  return status == 200 && body != nullptr && size > 0;
}

void ImageUrl_ReportUndecodable(const char* url) {
  char shown[512];
  Sprite_UrlForLog(url, shown, sizeof shown);
  DebugConsole.Output("Failed to decode data in Sprite_Add %s\n", shown);
}

// ---------------------------------------------------------------------------------------------
// The table

void Sprite_InitTable() { EnsureHash(); }

// Frees the sprites and names and leaves an empty table with a usable hash, so loading can start
// right after it.
void Sprite_ClearAll() {
  for (CSprite* s : g_table.slots) delete s;
  for (char* n : g_table.names) Memory_Free(n);
  g_table.slots.clear();
  g_table.names.clear();
  if (g_table.hashReady) {
    // Read before NameHash_Free, so the rebuilt hash gets the same capacity as the old one.
    const int32_t capacity = g_table.hash.m_capacity;
    NameHash_Free(&g_table.hash);
    NameHash_Init(&g_table.hash, capacity > 0 ? capacity : kNameHashCapacity);
  } else {
    EnsureHash();
  }
}

// Offsets in the chunk count from the start of `image`, so `data` must point into it. The old
// table is cleared first and a failure clears what was read so far, so false leaves an empty
// table.
bool Sprite_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  Sprite_ClearAll();
  const ChunkImage view{image, imageSize};
  const uint64_t at = view.OffsetOf(data);
  if (at == UINT64_MAX || !view.Fits(at, size) || size < 4) return Archive_Damaged("the SPRT chunk has no count");
  uint32_t count = 0;
  view.U32(at, &count);
  // The product is taken in 64 bits: in 32 bits a count of 0x40000001 would wrap to 4 bytes and
  // pass. A chunk of 20 bytes has room for 4 entries. The second limit keeps slot numbers within
  // int32_t.
  if (uint64_t{count} * 4 > size - 4 || count > INT32_MAX) {
    return Archive_Damaged("%u sprite entries do not fit their chunk", count);
  }
  // One budget is shared by the sprites of the chunk. Its `refused` field later tells a sprite
  // that asked for too much from one that is malformed.
  VectorBudget vectorBudget;
  const SpriteChunkView chunk{image, imageSize, static_cast<size_t>(at + size), LayerGame, &vectorBudget};
  // Sized up front with nulls, so that slot i matches entry i even after gaps, and Sprite_ClearAll
  // can clean up a table that is only partly filled.
  g_table.slots.assign(count, nullptr);
  g_table.names.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0;
    view.U32(at + 4 + uint64_t{i} * 4, &entry);
    if (entry == 0) continue;
    uint32_t nameOffset = 0;
    const char* name = nullptr;
    // The entry must start inside the chunk, while the name offset is looked up in the whole image
    // and may point outside the chunk.
    if (entry < at || entry >= at + size || !view.U32(entry, &nameOffset) || !view.Text(nameOffset, &name)) {
      Sprite_ClearAll();
      return Archive_Damaged("sprite %u (entry at offset %u) lies outside its chunk", i, entry);
    }
    auto* sprite = new CSprite();
    if (!sprite->LoadFromChunk(chunk, entry)) {
      // The sprite is not in its slot yet, so Sprite_ClearAll would not reach it.
      delete sprite;
      Sprite_ClearAll();
      if (vectorBudget.refused > 0) {
        return Archive_Damaged("sprite %u's vector masks and bitmaps need %llu MiB, more than the %llu MiB left of "
                               "what an archive may make",
                               i, static_cast<unsigned long long>(vectorBudget.refused >> 20),
                               static_cast<unsigned long long>(vectorBudget.left >> 20));
      }
      return Archive_Damaged("sprite %u (entry at offset %u) does not fit its chunk", i, entry);
    }
    g_table.slots[i] = sprite;
    // The table frees its names with Memory_Free, so it needs a copy of its own and not the
    // pointer into the image.
    g_table.names[i] = String_Duplicate(name);
    EnterName(static_cast<int32_t>(i));
    Bind(static_cast<int32_t>(i));
  }
  return true;
}

void Sprite_InitTextures() {
  for (CSprite* s : g_table.slots) {
    if (s == nullptr) continue;
    s->CreateTextures();
    s->CreateFrameRegions();
  }
}

void Sprite_Shutdown() {
  // Textures are released while the sprites still exist; Sprite_ClearAll then deletes the sprites.
  for (CSprite* s : g_table.slots) {
    if (s != nullptr) s->FreeTextures();
  }
  Sprite_ClearAll();
}

// The pointer stays good while the table grows, because the vector moves only pointers. It ends
// with Sprite_Delete or Sprite_ClearAll.
CSprite* Sprite_Get(int32_t index) {
  return index >= 0 && index < Count() ? g_table.slots[static_cast<size_t>(index)] : nullptr;
}
bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }
int32_t Sprite_GetCount() { return Count(); }

const char* Sprite_GetName(int32_t index) {
  if (!Sprite_Exists(index)) return "<undefined>";
  const char* name = g_table.names[static_cast<size_t>(index)];
  return name != nullptr ? name : "";
}

int32_t Sprite_Find(const char* name) {
  if (name == nullptr || !g_table.hashReady) return -1;
  const int32_t at = NameHash_FindIndex(&g_table.hash, name);
  // `at` is a position among the hash entries; the slot number is the value stored there.
  return at < 0 ? -1 : g_table.hash.m_entries[at].m_value;
}

// ---------------------------------------------------------------------------------------------
// Run-time sprites

int32_t Sprite_Add(const char* name, int32_t frameCount, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin) {
  if (name == nullptr) return -1;
  // The slot is made first because the loaders fill a sprite in place. Each failure below undoes
  // it with DropLast, which is right only while this slot is still the last one.
  const int32_t index = Grow();
  if (IsUrl(name)) {
    // The caller gets the index while the sprite is still empty; UrlDone fills it later. Only a
    // request that could not be started counts as a failure here.
    if (!StartUrl(name, index, frameCount, xOrigin, yOrigin, OptionBits(precise, transparent, smooth, preload))) {
      DropLast();
      return -1;
    }
    EnterName(index);
    return index;
  }
  const std::string path = LoadSave_ReadPath(name);
  CSprite* s = g_table.slots[static_cast<size_t>(index)];
  // An empty path means that the read rule gave no file. A ".kws" file goes to the vector loader,
  // which takes only the origin and none of the frame count or flags.
  const bool loaded = !path.empty() && (EndsWithNoCase(path, ".kws")
                                            ? s->LoadVectorFile(path.c_str(), xOrigin, yOrigin)
                                            : s->LoadFromFile(path.c_str(), frameCount, precise, transparent, smooth,
                                                              xOrigin, yOrigin, !transparent));
  if (!loaded) {
    DropLast();
    return -1;
  }
  Bind(index);
  EnterName(index);
  return index;
}

// Works like the file branch of Sprite_Add, without URLs. Sprite_Add passes !transparent as the
// loader's last argument, whereas here both that and the transparent flag are true.
int32_t Sprite_AddAlpha(const char* name, int32_t frameCount, bool precise, bool preload, int32_t xOrigin,
                        int32_t yOrigin) {
  (void)preload;
  if (name == nullptr) return -1;
  const int32_t index = Grow();
  const std::string path = LoadSave_ReadPath(name);
  if (path.empty() || !g_table.slots[static_cast<size_t>(index)]->LoadFromFile(path.c_str(), frameCount, precise, true,
                                                                               false, xOrigin, yOrigin, true)) {
    DropLast();
    return -1;
  }
  Bind(index);
  EnterName(index);
  return index;
}

bool Sprite_ReplaceFromFile(int32_t index, const char* name, int32_t frameCount, bool precise, bool transparent,
                            bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin) {
  if (index < 0 || index >= Count() || name == nullptr) return false;
  CSprite*& slot = g_table.slots[static_cast<size_t>(index)];
  if (IsUrl(name)) {
    if (slot == nullptr) slot = new CSprite();
    Bind(index);
    StartUrl(name, index, frameCount, xOrigin, yOrigin, OptionBits(precise, transparent, smooth, preload));
    // False is returned even when the download has started, as nothing has been loaded at this
    // point; UrlDone does the rest.
    return false;
  }
  const std::string path = LoadSave_ReadPath(name);
  // Leaves before the slot is touched, so the present sprite stays as it was.
  if (path.empty()) return false;
  // A deleted slot can be filled again this way. Its name stays null, so Sprite_GetName gives ""
  // for it.
  if (slot == nullptr) slot = new CSprite();
  const bool ok =
      slot->LoadFromFile(path.c_str(), frameCount, precise, transparent, smooth, xOrigin, yOrigin, !transparent);
  Bind(index);
  EnterName(index);
  Sprite_MarkInstancesDirty(index);
  return ok;
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frameCount, bool precise, bool preload,
                         int32_t xOrigin, int32_t yOrigin) {
  (void)preload;
  if (index < 0 || index >= Count() || name == nullptr) return false;
  const std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return false;
  CSprite*& slot = g_table.slots[static_cast<size_t>(index)];
  if (slot == nullptr) slot = new CSprite();
  const bool ok = slot->LoadFromFile(path.c_str(), frameCount, precise, true, false, xOrigin, yOrigin, true);
  Bind(index);
  return ok;
}

int32_t Sprite_Duplicate(int32_t index) {
  CSprite* source = Sprite_Get(index);
  if (source == nullptr) return -1;
  const int32_t copyIndex = Grow();
  EnterName(copyIndex);
  CSprite* copy = g_table.slots[static_cast<size_t>(copyIndex)];
  copy->CopyFrom(source);
  // Entered when the copy has regions but no bitmaps, and pixels could be made from those regions.
  // The copy then gets textures of its own.
  if (copy->m_bitmapCount == 0 && copy->m_regions != nullptr && copy->CreateBitmapsFromRegions()) {
    // The copy draws from textures of its own at the size its source draws, even when the source's
    // page was stored scaled down.
    std::vector<TextureRegion> saved(static_cast<size_t>(copy->m_frameCount));
    // Kept by value, since the region array is released and built anew below while the old sizes
    // are still needed for the scale.
    for (int32_t j = 0; j < copy->m_frameCount; ++j) {
      if (copy->m_regions[j] != nullptr) saved[static_cast<size_t>(j)] = *copy->m_regions[j];
    }
    // Only the array of pointers is freed; the regions it points to are not this sprite's.
    if (!copy->m_ownsRegions) {
      Memory_Free(copy->m_regions);
      copy->m_regions = nullptr;
    }
    copy->m_packedMasks = source->m_packedMasks;
    copy->CreateTextures();
    copy->CreateFrameRegions();
    for (int32_t j = 0; j < copy->m_frameCount && j < copy->m_ownedRegionCount; ++j) {
      const TextureRegion& old = saved[static_cast<size_t>(j)];
      // How many times larger than its stored pixels the source draws: 128 drawn from 64 gives 2,
      // so a new region 64 wide is set to draw at 128.
      const int32_t s = old.sourceWidth > 0 ? old.targetWidth / old.sourceWidth : 1;
      TextureRegion* r = copy->m_regions[j];
      r->targetWidth = static_cast<int16_t>(r->targetWidth * s);
      r->targetHeight = static_cast<int16_t>(r->targetHeight * s);
      r->frameWidth = r->targetWidth;
      r->frameHeight = r->targetHeight;
    }
  }
  Bind(copyIndex);
  return copyIndex;
}

// The destination may be an empty slot but must lie in the table, while the source must hold a
// sprite. Bind afterwards gives the destination its own index and name again.
bool Sprite_Assign(int32_t destination, int32_t source) {
  if (destination < 0 || destination >= Count() || !Sprite_Exists(source)) return false;
  CSprite*& slot = g_table.slots[static_cast<size_t>(destination)];
  if (slot == nullptr) slot = new CSprite();
  slot->CopyFrom(Sprite_Get(source));
  Bind(destination);
  return true;
}

int32_t Sprite_CreateEmpty() {
  const int32_t index = Grow();
  EnterName(index);
  return index;
}

bool Sprite_Delete(int32_t index) {
  if (!Sprite_Exists(index)) return false;
  CSprite*& slot = g_table.slots[static_cast<size_t>(index)];
  delete slot;
  slot = nullptr;
  // Runs while the name still exists, as the hash is searched by it. The slot itself stays, and
  // Grow appends at the end, so new sprites do not take over this number.
  ForgetName(index);
  Memory_Free(g_table.names[static_cast<size_t>(index)]);
  g_table.names[static_cast<size_t>(index)] = nullptr;
  return true;
}

void Sprite_MarkInstancesDirty(int32_t index) {
  if (g_WorldRoom == nullptr) return;
  for (CInstance* i = g_WorldRoom->m_active.head; i != nullptr; i = i->m_roomNext) {
    if (i->m_spriteIndex == index) i->MarkMoved();
  }
  // Deactivated instances are marked as well, so they do not come back with data from the old
  // image.
  for (CInstance* i = g_WorldRoom->m_deactivated.head; i != nullptr; i = i->m_roomNext) {
    if (i->m_spriteIndex == index) i->MarkMoved();
  }
}

// ---------------------------------------------------------------------------------------------
// Lookups by index

int32_t Sprite_FrameCount(int32_t index) {
  const CSprite* s = Sprite_Get(index);
  return s != nullptr ? s->m_frameCount : 0;
}
int32_t Sprite_Width(int32_t index) {
  const CSprite* s = Sprite_Get(index);
  return s != nullptr ? s->m_width : 0;
}
int32_t Sprite_Height(int32_t index) {
  const CSprite* s = Sprite_Get(index);
  return s != nullptr ? s->m_height : 0;
}
bool Sprite_Origin(int32_t index, int32_t* xOrigin, int32_t* yOrigin) {
  const CSprite* s = Sprite_Get(index);
  *xOrigin = s != nullptr ? s->m_xOrigin : 0;
  *yOrigin = s != nullptr ? s->m_yOrigin : 0;
  return s != nullptr;
}
// This and Sprite_FrameTextureId complement each other: a sprite drawing from foreign regions
// answers here, any other one gives a texture id there.
const TextureRegion* Sprite_FrameRegion(int32_t index, int32_t frame) {
  const CSprite* s = Sprite_Get(index);
  if (s == nullptr || !s->DrawsFromForeignRegions()) return nullptr;
  return s->FrameRegion(s->WrapFrame(frame));
}
int32_t Sprite_FrameTextureId(int32_t index, int32_t frame) {
  const CSprite* s = Sprite_Get(index);
  if (s == nullptr || s->DrawsFromForeignRegions()) return -1;
  const int32_t f = s->WrapFrame(frame);
  // The wrapped frame is checked against the texture count, because a sprite may have frames
  // without having textures for them.
  return f >= 0 && f < s->m_textureCount ? s->m_textures[f] : -1;
}
bool Sprite_FrameInk(int32_t index, int32_t frame, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  const CSprite* s = Sprite_Get(index);
  const SpriteBox b = s != nullptr ? s->GetFrameBounds(frame) : SpriteBox{0, 0, 0, 0};
  *left = b.left;
  *top = b.top;
  *right = b.right;
  *bottom = b.bottom;
  // The box is written in any case; the result tells whether `frame` was a real frame number,
  // without wrapping.
  return s != nullptr && frame >= 0 && frame < s->m_frameCount;
}
bool Sprite_BoundingBox(int32_t index, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  const CSprite* s = Sprite_Get(index);
  const SpriteBox b = s != nullptr ? s->m_bbox : SpriteBox{0, 0, 0, 0};
  *left = b.left;
  *top = b.top;
  *right = b.right;
  *bottom = b.bottom;
  return s != nullptr;
}
bool Sprite_IsPrecise(int32_t index) {
  const CSprite* s = Sprite_Get(index);
  return s != nullptr && s->m_precise;
}
void Sprite_DrawFrame(int32_t index, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                      int32_t colour, float alpha) {
  SpriteDraw(Sprite_Get(index), frame, x, y, xScale, yScale, angle, colour, alpha);
}
