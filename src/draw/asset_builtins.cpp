// The sprite and background resource builtins: queries, settings, texture-page prefetch and flush,
// run-time creation and editing, copies, deletion and PNG saves.
#include "draw/asset_builtins.h"

#include <cstdio>
#include <vector>

#include "draw/background.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "gfx/batch.h"
#include "gfx/bitmap.h"
#include "gfx/device_texture.h"
#include "gfx/png_write.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "gfx/transform.h"
#include "gfx/texture_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/constants.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace asset_builtins {

// Sprite builtins read flags as numbers greater than 0; background builtins as non-zero.
bool Positive(const RValue* args, int32_t i) { return Arg_GetReal(args, i) > 0; }
// An argument of -1 counts as set here but as clear in Positive; 0.5 counts as set in both.
bool NonZero(const RValue* args, int32_t i) { return Arg_GetReal(args, i) != 0; }

// Any kind other than vector gets the skeleton wording, so the caller must have ruled out bitmap
// sprites first, as RefuseKind does.
const char* KindText(const CSprite* s) {
  return s->m_kind == kSpriteVector ? "vector sprites" : "skeleton based sprites";
}

// "<builtin>: not supported for vector sprites" and the skeleton form; true when refused.
bool RefuseKind(const CSprite* s, const char* builtin, bool skeletonsToo) {
  // Bitmap sprites always pass. Skeleton sprites pass unless skeletonsToo is set, which suits
  // callers that go on to check for bitmap data themselves.
  if (s->m_kind == kSpriteBitmap || (!skeletonsToo && s->m_kind == kSpriteSkeleton)) return false;
  char text[160];
  std::snprintf(text, sizeof text, "%s: not supported for %s", builtin, KindText(s));
  Error_Report(text, false);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sprite queries: -1 for a missing sprite.

template <typename Get>
void SpriteQuery(RValue& result, const RValue* args, Get get) {
  // The getters return ints, floats or 1 and 0 for flags; paired with -1.0 in the conditional,
  // each is converted to double. A flag query therefore tells "off" (0) from "no such sprite"
  // (-1).
  const CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  Result_Real(result, s != nullptr ? get(s) : -1.0);
}

RZL_BUILTIN(F_SpriteExists) { Result_Bool(result, Sprite_Exists(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_SpriteGetName) { Result_String(result, Sprite_GetName(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_SpriteGetNumber) { SpriteQuery(result, args, [](const CSprite* s) { return s->m_frameCount; }); }
RZL_BUILTIN(F_SpriteGetWidth) { SpriteQuery(result, args, [](const CSprite* s) { return s->m_width; }); }
RZL_BUILTIN(F_SpriteGetHeight) { SpriteQuery(result, args, [](const CSprite* s) { return s->m_height; }); }
RZL_BUILTIN(F_SpriteGetTransparent) {
  SpriteQuery(result, args, [](const CSprite* s) { return s->m_transparent ? 1 : 0; });
}
RZL_BUILTIN(F_SpriteGetSmooth) { SpriteQuery(result, args, [](const CSprite* s) { return s->m_smooth ? 1 : 0; }); }
RZL_BUILTIN(F_SpriteGetPreload) { SpriteQuery(result, args, [](const CSprite* s) { return s->m_preload ? 1 : 0; }); }
RZL_BUILTIN(F_SpriteGetXOffset) { SpriteQuery(result, args, [](const CSprite* s) { return s->m_xOrigin; }); }
RZL_BUILTIN(F_SpriteGetYOffset) { SpriteQuery(result, args, [](const CSprite* s) { return s->m_yOrigin; }); }
RZL_BUILTIN(F_SpriteGetBBoxMode) { SpriteQuery(result, args, [](const CSprite* s) { return s->m_bboxMode; }); }
RZL_BUILTIN(F_SpriteGetBBoxLeft) { SpriteQuery(result, args, [](const CSprite* s) { return s->m_bbox.left; }); }
RZL_BUILTIN(F_SpriteGetBBoxRight) { SpriteQuery(result, args, [](const CSprite* s) { return s->m_bbox.right; }); }
RZL_BUILTIN(F_SpriteGetBBoxTop) { SpriteQuery(result, args, [](const CSprite* s) { return s->m_bbox.top; }); }
RZL_BUILTIN(F_SpriteGetBBoxBottom) { SpriteQuery(result, args, [](const CSprite* s) { return s->m_bbox.bottom; }); }
RZL_BUILTIN(F_SpriteGetPrecise) {
  // The precise setting is stored as m_separateMasks, the same flag that sprite_set_precise and
  // sprite_collision_mask write.
  SpriteQuery(result, args, [](const CSprite* s) { return s->m_separateMasks ? 1 : 0; });
}
RZL_BUILTIN(F_SpriteGetSpeed) {
  const CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  // The speed getters do their own lookup instead of using SpriteQuery because they also report
  // the missing id on the console.
  if (s == nullptr) DebugConsole.Output("Sprite id %d not found\n", Arg_GetInt32(args, 0));
  Result_Real(result, s != nullptr ? s->m_playbackSpeed : -1.0);
}
RZL_BUILTIN(F_SpriteGetSpeedType) {
  const CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  if (s == nullptr) DebugConsole.Output("Sprite id %d not found\n", Arg_GetInt32(args, 0));
  Result_Real(result, s != nullptr ? s->m_speedType : -1);
}
// Accepts its arguments, ignores them and answers 0. The query table binds it to the cache size
// calls and to sprite_get_tpe.
RZL_BUILTIN(F_Zero) { Result_Real(result, 0); }

// ---------------------------------------------------------------------------------------------
// Sprite settings

RZL_BUILTIN(F_SpriteSetOffset) {
  CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  if (s == nullptr) return;
  s->m_xOrigin = Arg_GetInt32(args, 1);
  s->m_yOrigin = Arg_GetInt32(args, 2);
  // Recomputed once both halves of the origin are in place; calling it between the two assignments
  // would mix the old and the new origin.
  s->ComputeRadius();
  // Changes to the origin, the box or the masks are followed by this call, made with the sprite's
  // index, so that the sprite's instances are marked after the sprite has its new values.
  Sprite_MarkInstancesDirty(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_SpriteSetBBoxMode) {
  CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  if (s == nullptr) return;
  s->SetBBoxMode(Arg_GetInt32(args, 1));
  Sprite_MarkInstancesDirty(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_SpriteSetBBox) {
  CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  if (s == nullptr) return;
  s->SetBBox(SpriteBox{Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4)});
  Sprite_MarkInstancesDirty(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_SpriteSetPrecise) {
  CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  if (s == nullptr) return;
  const bool mode = Positive(args, 1);
  // Only bitmap sprites get masks built below, so a vector sprite must already have them before
  // the mode can go on. Switching the mode off needs no masks and is let through.
  if (mode && s->m_kind == kSpriteVector && !s->HasMasks()) {
    Error_Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated",
                 false);
    return;
  }
  // Masks are rebuilt only when the mode really changes; a script that sets the same mode every
  // step pays for the dirty marking alone. Kinds other than bitmap just take the flag.
  if (s->m_separateMasks != mode) {
    s->m_separateMasks = mode;
    if (s->m_kind == kSpriteBitmap) s->BuildMasks();
  }
  Sprite_MarkInstancesDirty(Arg_GetInt32(args, 0));
}
RZL_BUILTIN(F_SpriteSetSpeed) {
  CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  if (s == nullptr) {
    DebugConsole.Output("Sprite id %d not found\n", Arg_GetInt32(args, 0));
    return;
  }
  // The speed and its unit are stored as a pair, since the number means nothing without the type.
  // No instances are marked, unlike in the setters that change the sprite's shape.
  s->m_playbackSpeed = Arg_GetFloat(args, 1);
  s->m_speedType = Arg_GetInt32(args, 2);
}

// Every frame's page: the region's page, or the frame's own texture.
void EachPage(const CSprite* s, void (*act)(DeviceTexture*)) {
  for (int32_t f = 0; f < s->m_frameCount; ++f) {
    const TextureRegion* r = s->FrameRegion(f);
    // The f < m_textureCount test guards the array, because a sprite may have more frames than
    // textures of its own. Such a frame yields -1, and a lookup that gives no texture is passed
    // over.
    const int32_t id = r != nullptr ? r->page : (f < s->m_textureCount ? s->m_textures[f] : -1);
    // Frames that share a page are not filtered: eight frames on one page call act eight times
    // with the same texture, so act has to bear repetition.
    if (DeviceTexture* t = Texture_GetDeviceTexture(id)) act(t);
  }
}
void SpritePages(RValue& result, const RValue* args, const char* builtin, void (*act)(DeviceTexture*)) {
  const CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  if (s == nullptr) {
    DebugConsole.Output("%s: Sprite id %d not found\n", builtin, Arg_GetInt32(args, 0));
    // A missing sprite answers 0, the same as success; only the console line tells them apart. A
    // vector sprite answers -1.
    Result_Real(result, 0);
    return;
  }
  if (s->m_kind == kSpriteVector) {
    DebugConsole.Output("%s: not supported for vector sprites (sprite id %d)\n", builtin, Arg_GetInt32(args, 0));
    Result_Real(result, -1);
    return;
  }
  EachPage(s, act);
  Result_Real(result, 0);
}
// Gives the flush the plain void(DeviceTexture*) shape that the act parameters take.
void Flush(DeviceTexture* t) { Graphics_Texture_Flush(t); }
RZL_BUILTIN(F_SpritePrefetch) { SpritePages(result, args, "sprite_prefetch", &Graphics_Texture_EnsureCreated); }
RZL_BUILTIN(F_SpriteFlush) {
  // Draws still waiting in the batch may use the very pages that are about to be flushed, so they
  // are sent out first.
  GraphicsFlush();
  SpritePages(result, args, "sprite_flush", &Flush);
}

// The _multi forms: the pages of every entry of a one-row array of indices. An entry that is not a
// number or names no asset is reported and passed over; a vector sprite ends the walk with -1.
enum class EntryPages { kDone, kMissing, kUnsupported };
// The single-sprite step of the array walk. It reports its outcome instead of printing, so that
// EachEntryPages can word the message and decide whether to go on.
EntryPages OneSpritePages(int32_t index, void (*act)(DeviceTexture*)) {
  const CSprite* s = Sprite_Get(index);
  if (s == nullptr) return EntryPages::kMissing;
  if (s->m_kind == kSpriteVector) return EntryPages::kUnsupported;
  EachPage(s, act);
  return EntryPages::kDone;
}
EntryPages OneBackgroundPage(int32_t index, void (*act)(DeviceTexture*)) {
  const Background* b = Background_Get(index);
  if (b == nullptr) return EntryPages::kMissing;
  // A background has one page at most: that of its region when it has one, otherwise its own
  // texture. BackgroundPage follows the same rule.
  const int32_t id = b->m_region != nullptr ? b->m_region->page : b->m_texture;
  if (DeviceTexture* t = Texture_GetDeviceTexture(id)) act(t);
  return EntryPages::kDone;
}
// Tested before the conversion to an index, so that a string or an undefined cell is reported as a
// wrong type and never looked up as an asset.
bool IsNumber(const RValue& v) {
  const uint32_t k = v.Kind();
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}
void EachEntryPages(RValue& result, const RValue* args, const char* builtin, const char* assetWord,
                    EntryPages (*one)(int32_t, void (*)(DeviceTexture*)), void (*act)(DeviceTexture*)) {
  // Failure is the preset answer: each early return below leaves -1 in place, and only a walk that
  // gets through the whole row replaces it with 0.
  Result_Real(result, -1);
  if (args[0].Kind() != VALUE_ARRAY) {
    DebugConsole.Output("%s: parameter should be array of sprite indices\n", builtin);
    return;
  }
  const ValueArray* a = args[0].arr;
  // Exactly one row is accepted, so a two-dimensional array is refused as a whole before any page
  // is touched.
  if (a == nullptr || a->rowCount != 1 || a->rows == nullptr) {
    DebugConsole.Output("%s: array parameter invalid\n", builtin);
    return;
  }
  const ArrayRow& row = a->rows[0];
  for (int32_t k = 0; k < row.length; ++k) {
    const RValue& cell = row.cells[k];
    if (!IsNumber(cell)) {
      DebugConsole.Output("%s: array entry %d has wrong type\n", builtin, k);
      // A bad entry does not spoil the result. For the cells 2, "a" and 5, sprites 2 and 5 are
      // handled, entry 1 is reported, and the answer is still 0.
      continue;
    }
    // The cell is read as argument 0 of a list of one, which reuses the normal argument
    // conversion.
    const int32_t index = Arg_GetInt32(&cell, 0);
    switch (one(index, act)) {
      case EntryPages::kDone:
        break;
      case EntryPages::kMissing:
        DebugConsole.Output("%s: %s id %d not found\n", builtin, assetWord, index);
        break;
      case EntryPages::kUnsupported:
        DebugConsole.Output("%s: not supported for vector sprites (sprite id %d)\n", builtin, index);
        // Leaves the -1 from the top in place. Pages of the entries before this one have already
        // been acted on, and nothing is undone.
        return;
    }
  }
  Result_Real(result, 0);
}
RZL_BUILTIN(F_SpritePrefetchMulti) {
  EachEntryPages(result, args, "sprite_prefetch_multi", "Sprite", &OneSpritePages, &Graphics_Texture_EnsureCreated);
}
RZL_BUILTIN(F_SpriteFlushMulti) {
  // Once is enough for the whole array, as the walk itself queues no drawing.
  GraphicsFlush();
  EachEntryPages(result, args, "sprite_flush_multi", "Sprite", &OneSpritePages, &Flush);
}

// ---------------------------------------------------------------------------------------------
// Sprite creation and editing

RZL_BUILTIN(F_SpriteAdd) {
  // The argument count picks the layout. The row for formats below 800 registers 8 arguments with
  // four flags; the later row registers 6 with two flags, and the first and last flags are then
  // fixed to false.
  if (argc >= 8) {
    Result_Real(result, Sprite_Add(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Positive(args, 2), Positive(args, 3),
                                   Positive(args, 4), Positive(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7)));
  } else {
    Result_Real(result, Sprite_Add(Arg_GetString(args, 0), Arg_GetInt32(args, 1), false, Positive(args, 2),
                                   Positive(args, 3), false, Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
  }
}
RZL_BUILTIN(F_SpriteReplace) {
  const int32_t index = Arg_GetInt32(args, 0);
  // Checked up front so that the script can tell three outcomes apart: -1 for no such sprite, 0
  // for a failed load and 1 for success.
  if (!Sprite_Exists(index)) {
    Result_Real(result, -1);
    return;
  }
  bool ok = false;
  if (argc >= 9) {
    ok = Sprite_ReplaceFromFile(index, Arg_GetString(args, 1), Arg_GetInt32(args, 2), Positive(args, 3),
                                Positive(args, 4), Positive(args, 5), Positive(args, 6), Arg_GetInt32(args, 7),
                                Arg_GetInt32(args, 8));
  } else {
    // The 7-argument layout fixes the first and last flags to true, where the short form of
    // sprite_add passes false for both.
    ok = Sprite_ReplaceFromFile(index, Arg_GetString(args, 1), Arg_GetInt32(args, 2), true, Positive(args, 3),
                                Positive(args, 4), true, Arg_GetInt32(args, 5), Arg_GetInt32(args, 6));
  }
  Result_Real(result, ok ? 1 : 0);
}
RZL_BUILTIN(F_SpriteAddAlpha) {
  Result_Real(result, Sprite_AddAlpha(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Positive(args, 2),
                                      Positive(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}
RZL_BUILTIN(F_SpriteReplaceAlpha) {
  Sprite_ReplaceAlpha(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2), Positive(args, 3),
                      Positive(args, 4), Arg_GetInt32(args, 5), Arg_GetInt32(args, 6));
  Result_Real(result, -1);
}
RZL_BUILTIN(F_SpriteDuplicate) {
  const CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  if (s == nullptr) {
    Result_Real(result, -1);
    return;
  }
  // Both vector and skeleton sprites are refused here; only bitmap sprites can be duplicated.
  if (RefuseKind(s, "sprite_duplicate", true)) return;
  Result_Real(result, Sprite_Duplicate(Arg_GetInt32(args, 0)));
}
// The pairwise refusals of sprite_assign and sprite_merge.
bool RefusePair(const CSprite* to, const CSprite* from, const char* builtin) {
  // Checked from the top, and only the first match is reported: a vector destination with a
  // skeleton source gives the vector message. The longest text with its builtin name stays below
  // the 160 bytes of the buffer.
  const struct {
    const CSprite* s;
    SpriteKind kind;
    const char* text;
  } checks[] = {{to, kSpriteVector, "not supported for vector sprites - destination sprite is a vector sprite"},
                {from, kSpriteVector, "not supported for vector sprites - source sprite is a vector sprite"},
                {to, kSpriteSkeleton, "not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
                {from, kSpriteSkeleton, "not supported for skeleton based sprites - source sprite is a skeleton sprite"}};
  for (const auto& c : checks) {
    if (c.s->m_kind != c.kind) continue;
    char text[160];
    std::snprintf(text, sizeof text, "%s: %s", builtin, c.text);
    Error_Report(text, false);
    return true;
  }
  return false;
}
RZL_BUILTIN(F_SpriteAssign) {
  const CSprite* to = Sprite_Get(Arg_GetInt32(args, 0));
  const CSprite* from = Sprite_Get(Arg_GetInt32(args, 1));
  // Both pointers must be known to be good before RefusePair, which reads their kinds without a
  // null check.
  if (to == nullptr || from == nullptr) {
    Error_Report("Cannot assign to or from non-existing sprite", false);
    return;
  }
  if (RefusePair(to, from, "sprite_assign")) return;
  if (!Sprite_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) Error_Report("Error assigning a sprite.", false);
}
RZL_BUILTIN(F_SpriteMerge) {
  CSprite* to = Sprite_Get(Arg_GetInt32(args, 0));
  const CSprite* from = Sprite_Get(Arg_GetInt32(args, 1));
  if (to == nullptr || from == nullptr) {
    Error_Report("Cannot merge to or from non-existing sprite", false);
    return;
  }
  if (RefusePair(to, from, "sprite_merge")) return;
  // The frames of from are merged into to itself, so only the destination's instances are marked;
  // the source is const and stays as it was.
  to->Merge(from);
  Sprite_MarkInstancesDirty(Arg_GetInt32(args, 0));
}
// A failed delete answers -1, whereas background_delete answers 0.
RZL_BUILTIN(F_SpriteDelete) { Result_Real(result, Sprite_Delete(Arg_GetInt32(args, 0)) ? 1 : -1); }

// PNG rows take red, green, blue, alpha bytes; bitmaps hold 0xAARRGGBB words.
std::vector<uint8_t> RgbaOf(const uint32_t* pixels, size_t count) {
  std::vector<uint8_t> out(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    // The word 0x80FF4020 becomes the bytes FF, 40, 20, 80. Shifting the value instead of copying
    // memory makes the result independent of the machine's byte order.
    out[i * 4] = static_cast<uint8_t>(p >> 16);
    out[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
    out[i * 4 + 2] = static_cast<uint8_t>(p);
    out[i * 4 + 3] = static_cast<uint8_t>(p >> 24);
  }
  return out;
}

RZL_BUILTIN(F_SpriteSave) {
  const CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  if (s == nullptr || RefuseKind(s, "sprite_save", false)) return;
  const int32_t frame = Arg_GetInt32(args, 1);
  // The frame number comes straight from the script, so it is held against both counts: a sprite
  // can have more frames than bitmaps. Anything outside ends as null and takes the "no bitmap
  // data" path.
  const CBitmap32* b = frame >= 0 && frame < s->m_frameCount && frame < s->m_bitmapCount ? s->m_bitmaps[frame] : nullptr;
  if (b == nullptr || b->GetData().pixels == nullptr) {
    DebugConsole.Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  const std::vector<uint8_t> rgba =
      RgbaOf(b->GetData().pixels, static_cast<size_t>(b->GetWidth()) * static_cast<size_t>(b->GetHeight()));
  write_png_file(Arg_GetString(args, 2), rgba.data(), b->GetWidth(), b->GetHeight());
}

RZL_BUILTIN(F_SpriteSaveStrip) {
  const CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  if (s == nullptr || RefuseKind(s, "sprite_save_strip", false) || s->m_frameCount < 1) return;
  // Held in 64 bits so that the strip's width, w * n, cannot overflow before Image_SizeFits has
  // judged it.
  const int64_t w = s->m_width, h = s->m_height, n = s->m_frameCount;
  if (!Image_SizeFits(w * n, h)) return;
  // Starts as opaque black, which is what remains wherever a frame's bitmap is smaller than the
  // sprite.
  std::vector<uint32_t> strip(static_cast<size_t>(w * n * h), 0xFF000000u);
  for (int32_t f = 0; f < n; ++f) {
    const CBitmap32* b = f < s->m_bitmapCount ? s->m_bitmaps[f] : nullptr;
    if (b == nullptr || b->GetData().pixels == nullptr) {
      DebugConsole.Output("sprite_save_strip() failed - Missing bitmap data\n");
      // One missing frame gives up the whole strip. Writing happens only after the loop, so no
      // partial file is left.
      return;
    }
    const uint32_t* px = b->GetData().pixels;
    // Copies only the area that the sprite and the bitmap have in common, so an oversized bitmap
    // is cropped and cannot run into the next frame's columns.
    for (int64_t y = 0; y < h && y < b->GetHeight(); ++y) {
      // Frames stand side by side, so a strip row is w * n pixels long. With w = 16 and n = 4,
      // pixel (3, 1) of frame 2 lands at 64 + 32 + 3 = 99.
      for (int64_t x = 0; x < w && x < b->GetWidth(); ++x) strip[y * w * n + f * w + x] = px[y * b->GetWidth() + x];
    }
  }
  const std::vector<uint8_t> rgba = RgbaOf(strip.data(), strip.size());
  write_png_file(Arg_GetString(args, 1), rgba.data(), static_cast<int32_t>(w * n), static_cast<int32_t>(h));
}

RZL_BUILTIN(F_SpriteCollisionMask) {
  CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  // At least one frame is required before masks are generated. Skeleton sprites are allowed
  // through, vector sprites are not.
  if (s == nullptr || s->m_frameCount < 1 || RefuseKind(s, "sprite_collision_mask", false)) return;
  s->GenerateMasks(
      Positive(args, 1), Arg_GetInt32(args, 2),
      SpriteBox{Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), Arg_GetInt32(args, 6)},
      Arg_GetInt32(args, 7), Arg_GetUInt32(args, 8));
  // From here on sprite_get_precise answers 1 for this sprite, whatever it answered before.
  s->m_separateMasks = true;
  Sprite_MarkInstancesDirty(Arg_GetInt32(args, 0));
}

RZL_BUILTIN(F_SpriteSetAlphaFromSprite) {
  CSprite* to = Sprite_Get(Arg_GetInt32(args, 0));
  const CSprite* from = Sprite_Get(Arg_GetInt32(args, 1));
  if (to == nullptr || from == nullptr) return;
  // Each side is tested separately so that the message can name the sprite at fault. The sprite to
  // change is tested first, and its message wins when both are vector sprites.
  if (to->m_kind == kSpriteVector) {
    Error_Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite",
                 false);
    return;
  }
  if (from->m_kind == kSpriteVector) {
    Error_Report(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
        "vector sprite",
        false);
    return;
  }
  to->SetAlphaFromSprite(from);
}

// Grabs: a rectangle of the current target (the back buffer or a surface) as an image; null when
// nothing could be read.
class Grab {
 public:
  // Four numbers read the current target; the overload with five takes a surface id first. One
  // argument more or less therefore selects the other source without a compile error.
  Grab(int32_t x, int32_t y, int32_t w, int32_t h) {
    int32_t sw = 0, sh = 0;
    Graphics_GetScreenSize(&sw, &sh);
    // The width and height go in by address, and the loader below is given whatever values the
    // read leaves in them. An empty or negative size is not read at all and leaves the image null.
    uint32_t* pixels = w > 0 && h > 0 ? Graphics_Screen_ReadPixels(sw, sh, x, y, &w, &h) : nullptr;
    if (pixels == nullptr) return;
    loader_ = BitmapLoader_Create(pixels, w, h);
    // The pixel block belongs to this constructor and is released whether or not a loader came out
    // of it.
    Memory_Free(pixels);
    if (loader_ != nullptr) image_ = loader_->GetBitmap(0);
  }
  // A surface copy needs no loader, so loader_ stays null and the destructor's delete of it does
  // nothing.
  Grab(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h) : image_(Surface_CopyToBitmap(surface, x, y, w, h)) {}
  ~Grab() {
    // The image goes before the loader it was obtained from.
    delete image_;
    delete loader_;
  }
  // Both pointers are owned, so a copy would delete them a second time.
  Grab(const Grab&) = delete;
  Grab& operator=(const Grab&) = delete;
  // Still owned by the Grab: the pointer is good only while the Grab lives and must not be deleted
  // by the caller. It may be null.
  IBitmap* Image() const { return image_; }

 private:
  IBitmap* image_ = nullptr;
  BitmapLoader* loader_ = nullptr;
};

// The new sprite's index, also when the grab failed (the sprite stays empty).
int32_t NewSpriteFrom(const Grab& grab, bool precise, bool transparent, bool smooth, bool preload, int32_t xo,
                      int32_t yo, bool keepAlpha) {
  // The slot is created first and then filled through its index, which is also what the script
  // gets back.
  const int32_t index = Sprite_CreateEmpty();
  Sprite_Get(index)->CreateFromImage(grab.Image(), precise, transparent, smooth, preload, xo, yo, keepAlpha);
  return index;
}

RZL_BUILTIN(F_SpriteCreateFromScreen) {
  const Grab grab(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
  // Ten arguments carry all four flags and pass keepAlpha as false. The 8-argument form fixes
  // precise and preload to true and keeps the alpha exactly when the transparent flag is off.
  if (argc >= 10) {
    Result_Real(result, NewSpriteFrom(grab, Positive(args, 4), Positive(args, 5), Positive(args, 6), Positive(args, 7),
                                      Arg_GetInt32(args, 8), Arg_GetInt32(args, 9), false));
  } else {
    Result_Real(result, NewSpriteFrom(grab, true, Positive(args, 4), Positive(args, 5), true, Arg_GetInt32(args, 6),
                                      Arg_GetInt32(args, 7), !Positive(args, 4)));
  }
}
RZL_BUILTIN(F_SpriteCreateFromSurface) {
  const Grab grab(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                  Arg_GetInt32(args, 4));
  if (argc >= 11) {
    Result_Real(result, NewSpriteFrom(grab, Positive(args, 5), Positive(args, 6), Positive(args, 7), Positive(args, 8),
                                      Arg_GetInt32(args, 9), Arg_GetInt32(args, 10), true));
  } else {
    // The short surface form passes preload as false, where the screen form passes true. The long
    // form differs too: it always keeps the alpha.
    Result_Real(result, NewSpriteFrom(grab, true, Positive(args, 5), Positive(args, 6), false, Arg_GetInt32(args, 7),
                                      Arg_GetInt32(args, 8), !Positive(args, 5)));
  }
}
void AddFrame(const char* builtin, int32_t index, const Grab& grab, bool removeBack, bool smooth) {
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) return;
  // Only bitmap sprites can take another frame, so skeleton sprites are turned away here along
  // with vector ones.
  if (s->m_kind != kSpriteBitmap) {
    char text[128];
    std::snprintf(text, sizeof text, "%s: not supported with vector sprites", builtin);
    Error_Report(text, false);
    return;
  }
  // Removing the background colour and keeping the image's own alpha are opposites, so one flag
  // drives both. Instances are marked only if a frame was really added.
  if (s->AddFrameFromImage(grab.Image(), removeBack, smooth, !removeBack)) Sprite_MarkInstancesDirty(index);
}
RZL_BUILTIN(F_SpriteAddFromScreen) {
  // The grab is made before AddFrame looks the sprite up, so the pixels are read even when the
  // sprite turns out to be missing.
  const Grab grab(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
  // The count is tested before the argument is read: the older row registers 5 arguments, and both
  // flags are then false. The later row registers 7.
  AddFrame("sprite_add_from_screen", Arg_GetInt32(args, 0), grab, argc > 5 && Positive(args, 5),
           argc > 6 && Positive(args, 6));
}
RZL_BUILTIN(F_SpriteAddFromSurface) {
  const Grab grab(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                  Arg_GetInt32(args, 5));
  // The same scheme, one place further on for the surface id: 6 arguments without the flags, 8
  // with them.
  AddFrame("sprite_add_from_surface", Arg_GetInt32(args, 0), grab, argc > 6 && Positive(args, 6),
           argc > 7 && Positive(args, 7));
}
RZL_BUILTIN(F_BackgroundCreateFromScreen) {
  const Grab grab(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
  const int32_t index = Background_CreateEmpty();
  // The seventh argument exists only for formats below 800, where Background_AddResourceRows
  // raises the count from 6 to 7. Without it, the last flag is the opposite of argument 4.
  if (argc >= 7) {
    Background_Get(index)->CreateFromImage(grab.Image(), NonZero(args, 4), NonZero(args, 5), NonZero(args, 6), false);
  } else {
    Background_Get(index)->CreateFromImage(grab.Image(), NonZero(args, 4), NonZero(args, 5), false, !NonZero(args, 4));
  }
  Result_Real(result, index);
}
RZL_BUILTIN(F_BackgroundCreateFromSurface) {
  const Grab grab(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                  Arg_GetInt32(args, 4));
  const int32_t index = Background_CreateEmpty();
  // Here a missing last argument counts as true, whereas the screen version passes false in that
  // place.
  Background_Get(index)->CreateFromImage(grab.Image(), NonZero(args, 5), NonZero(args, 6),
                                         argc >= 8 ? NonZero(args, 7) : true, !NonZero(args, 5));
  Result_Real(result, index);
}

RZL_BUILTIN(F_Unsupported) {
  // Stands in for the calls that add or replace one asset by another: they can be called, print
  // this line and answer -1.
  DebugConsole.Output("unsupported function\n");
  Result_Real(result, -1);
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

template <typename Get>
void BackgroundQuery(RValue& result, const RValue* args, Get get) {
  // The counterpart of SpriteQuery: one lookup and -1 for a missing background.
  const Background* b = Background_Get(Arg_GetInt32(args, 0));
  Result_Real(result, b != nullptr ? get(b) : -1.0);
}
RZL_BUILTIN(F_BackgroundExists) { Result_Bool(result, Background_Exists(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_BackgroundGetName) { Result_String(result, Background_GetName(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_BackgroundGetWidth) { BackgroundQuery(result, args, [](const Background* b) { return b->m_width; }); }
RZL_BUILTIN(F_BackgroundGetHeight) { BackgroundQuery(result, args, [](const Background* b) { return b->m_height; }); }
RZL_BUILTIN(F_BackgroundGetTransparent) {
  BackgroundQuery(result, args, [](const Background* b) { return b->m_transparent ? 1 : 0; });
}
RZL_BUILTIN(F_BackgroundGetSmooth) {
  BackgroundQuery(result, args, [](const Background* b) { return b->m_smooth ? 1 : 0; });
}
RZL_BUILTIN(F_BackgroundGetPreload) {
  BackgroundQuery(result, args, [](const Background* b) { return b->m_preload ? 1 : 0; });
}

RZL_BUILTIN(F_BackgroundCreateColour) {
  const int32_t index = Background_CreateEmpty();
  // The optional last flag defaults to true, as it does in the other background builtins that
  // create a colour or gradient or load a file.
  Background_Get(index)->CreateColour(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                      argc >= 4 ? NonZero(args, 3) : true);
  Result_Real(result, index);
}
RZL_BUILTIN(F_BackgroundCreateGradient) {
  const int32_t index = Background_CreateEmpty();
  Background_Get(index)->CreateGradient(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                        Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                                        argc >= 6 ? NonZero(args, 5) : true);
  Result_Real(result, index);
}
RZL_BUILTIN(F_BackgroundAdd) {
  Result_Real(result, Background_Add(Arg_GetString(args, 0), NonZero(args, 1), NonZero(args, 2),
                                     argc >= 4 ? NonZero(args, 3) : true));
}
RZL_BUILTIN(F_BackgroundAddAlpha) {
  Result_Real(result, Background_AddAlpha(Arg_GetString(args, 0), NonZero(args, 1)));
}
RZL_BUILTIN(F_BackgroundReplace) {
  // The result is not written on this path, whereas a missing background makes background_delete
  // answer 0 and background_duplicate answer -1.
  if (!Background_Exists(Arg_GetInt32(args, 0))) {
    Error_Report("Trying to replace non-existing background.", false);
    return;
  }
  Result_Bool(result, Background_ReplaceFromFile(Arg_GetInt32(args, 0), Arg_GetString(args, 1), NonZero(args, 2),
                                                 NonZero(args, 3), argc >= 5 ? NonZero(args, 4) : true));
}
RZL_BUILTIN(F_BackgroundReplaceAlpha) {
  if (!Background_Exists(Arg_GetInt32(args, 0))) {
    Error_Report("Trying to replace non-existing background.", false);
    return;
  }
  Result_Bool(result, Background_ReplaceAlpha(Arg_GetInt32(args, 0), Arg_GetString(args, 1), NonZero(args, 2)));
}
RZL_BUILTIN(F_BackgroundDelete) {
  if (!Background_Exists(Arg_GetInt32(args, 0))) {
    Error_Report("Trying to delete non-existing background.", false);
    Result_Real(result, 0);
    return;
  }
  Result_Real(result, Background_Delete(Arg_GetInt32(args, 0)) ? 1 : 0);
}
RZL_BUILTIN(F_BackgroundDuplicate) {
  if (!Background_Exists(Arg_GetInt32(args, 0))) {
    Error_Report("Trying to duplicate non-existing background.", false);
    Result_Real(result, -1);
    return;
  }
  Result_Real(result, Background_Duplicate(Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_BackgroundAssign) {
  // No existence test here: whatever stops the assignment is reported through the one failure
  // return.
  if (!Background_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)))
    Error_Report("Error assigning a background.", false);
}
RZL_BUILTIN(F_BackgroundSave) {
  const Background* b = Background_Get(Arg_GetInt32(args, 0));
  const char* name = Arg_GetString(args, 1);
  // A null or empty file name is treated like a missing background and gives the same error.
  if (b == nullptr || name == nullptr || name[0] == '\0') {
    Error_Report("Trying to save non-existing background bitmap.", false);
    return;
  }
  if (b->m_image == nullptr || b->m_image->GetData().pixels == nullptr) {
    DebugConsole.Output("background_save() failed - no bitmap data available\n");
    return;
  }
  // The width is widened to size_t before the multiplication, so the pixel count is not computed
  // in 32 bits.
  const std::vector<uint8_t> rgba = RgbaOf(
      b->m_image->GetData().pixels, static_cast<size_t>(b->m_image->GetWidth()) * b->m_image->GetHeight());
  write_png_file(name, rgba.data(), b->m_image->GetWidth(), b->m_image->GetHeight());
}
RZL_BUILTIN(F_BackgroundSetAlphaFromBackground) {
  Background* to = Background_Get(Arg_GetInt32(args, 0));
  const Background* from = Background_Get(Arg_GetInt32(args, 1));
  // Does nothing, and reports nothing, when either background is missing.
  if (to != nullptr && from != nullptr) to->SetAlphaFromBackground(from);
}
void BackgroundPage(RValue& result, const RValue* args, const char* builtin, void (*act)(DeviceTexture*)) {
  const Background* b = Background_Get(Arg_GetInt32(args, 0));
  if (b == nullptr) {
    DebugConsole.Output("%s: Background id %d not found\n", builtin, Arg_GetInt32(args, 0));
    // As with sprites, a missing background answers 0 just like success; the console line is the
    // only sign.
    Result_Real(result, 0);
    return;
  }
  const int32_t id = b->m_region != nullptr ? b->m_region->page : b->m_texture;
  if (DeviceTexture* t = Texture_GetDeviceTexture(id)) act(t);
  Result_Real(result, 0);
}
RZL_BUILTIN(F_BackgroundPrefetch) { BackgroundPage(result, args, "background_prefetch", &Graphics_Texture_EnsureCreated); }
RZL_BUILTIN(F_BackgroundFlush) {
  GraphicsFlush();
  BackgroundPage(result, args, "background_flush", &Flush);
}
RZL_BUILTIN(F_BackgroundPrefetchMulti) {
  // OneBackgroundPage never returns kUnsupported, so a valid array is walked to its end and
  // answers 0.
  EachEntryPages(result, args, "background_prefetch_multi", "Background", &OneBackgroundPage,
                 &Graphics_Texture_EnsureCreated);
}
RZL_BUILTIN(F_BackgroundFlushMulti) {
  GraphicsFlush();
  EachEntryPages(result, args, "background_flush_multi", "Background", &OneBackgroundPage, &Flush);
}

// Rows whose count or presence depends on the archive format or the layer system come as
// alternatives; the group picks one per game.
constexpr BuiltinRow kSpriteQueryRows[] = {
    {"sprite_name", F_SpriteGetName, 1, 0},
    {"sprite_exists", F_SpriteExists, 1, 0},
    {"sprite_get_name", F_SpriteGetName, 1, 0},
    {"sprite_get_number", F_SpriteGetNumber, 1, 0},
    {"sprite_get_width", F_SpriteGetWidth, 1, 0},
    {"sprite_get_height", F_SpriteGetHeight, 1, 0},
    {"sprite_get_transparent", F_SpriteGetTransparent, 1, 0},
    {"sprite_get_smooth", F_SpriteGetSmooth, 1, 0},
    {"sprite_get_preload", F_SpriteGetPreload, 1, 0},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1, 0},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1, 0},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1, 0},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1, 0},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1, 0},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1, 0},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1, 0},
    {"sprite_get_precise", F_SpriteGetPrecise, 1, 0},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9, 0},
    {"sprite_set_cache_size", F_Zero, 2, 0},
    {"sprite_set_cache_size_ext", F_Zero, 3, 0},
    {"font_set_cache_size", F_Zero, 2, 0},
    {"sprite_get_tpe", F_Zero, 2, 0},
    {"sprite_set_offset", F_SpriteSetOffset, 3, 1},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2, 1},
    {"sprite_set_bbox", F_SpriteSetBBox, 5, 1},
    {"sprite_set_precise", F_SpriteSetPrecise, 2, 1},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2, 1},
};
// The rows for formats below 800. Their larger counts make the handlers take the long layouts,
// such as 8 arguments for sprite_add and 11 for sprite_create_from_surface.
constexpr BuiltinRow kSpriteCreateRowsOld[] = {
    {"sprite_add", F_SpriteAdd, 8, 1},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 10, 1},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 5, 1},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 11, 1},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 6, 1},
    {"sprite_replace", F_SpriteReplace, 9, 1},
    {"sprite_add_alpha", F_SpriteAddAlpha, 6, 1},
    {"sprite_replace_alpha", F_SpriteReplaceAlpha, 7, 1},
};
// The rows for format 800 and later. A count must match the layout its handler expects: raising
// sprite_add from 6 to 8 here would make the handler read the long form.
constexpr BuiltinRow kSpriteCreateRows[] = {
    {"sprite_add", F_SpriteAdd, 6, 1},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8, 1},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7, 1},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9, 1},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8, 1},
    {"sprite_replace", F_SpriteReplace, 7, 1},
    {"sprite_add_sprite", F_Unsupported, 1, 1},
    {"sprite_replace_sprite", F_Unsupported, 2, 1},
    {"sprite_save_strip", F_SpriteSaveStrip, 2, 1},
};
// These counts hold for every format, so one table serves both cases.
constexpr BuiltinRow kSpriteEditRows[] = {
    {"sprite_delete", F_SpriteDelete, 1, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1, 1},
    {"sprite_assign", F_SpriteAssign, 2, 1},
    {"sprite_merge", F_SpriteMerge, 2, 1},
    {"sprite_save", F_SpriteSave, 3, 1},
    {"sprite_prefetch", F_SpritePrefetch, 1, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1, 1},
    {"sprite_flush", F_SpriteFlush, 1, 1},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1, 1},
};
// Added only for games that use the layer system.
constexpr BuiltinRow kSpriteSpeedRows[] = {
    {"sprite_set_speed", F_SpriteSetSpeed, 3, 1},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1, 1},
    {"sprite_get_speed", F_SpriteGetSpeed, 1, 1},
};

constexpr BuiltinRow kBackgroundQueryRows[] = {
    {"background_name", F_BackgroundGetName, 1, 0},
    {"background_exists", F_BackgroundExists, 1, 0},
    {"background_get_name", F_BackgroundGetName, 1, 0},
    {"background_get_width", F_BackgroundGetWidth, 1, 0},
    {"background_get_height", F_BackgroundGetHeight, 1, 0},
    {"background_get_transparent", F_BackgroundGetTransparent, 1, 0},
    {"background_get_smooth", F_BackgroundGetSmooth, 1, 0},
    {"background_get_preload", F_BackgroundGetPreload, 1, 0},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2, 1},
};
// Counts for format 800 and later; older formats take one more argument (the precise flag).
constexpr BuiltinRow kBackgroundCreateRows[] = {
    {"background_create_color", F_BackgroundCreateColour, 3, 1},
    {"background_create_colour", F_BackgroundCreateColour, 3, 1},
    {"background_replace", F_BackgroundReplace, 4, 1},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6, 1},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7, 1},
    {"background_create_gradient", F_BackgroundCreateGradient, 5, 1},
    {"background_add", F_BackgroundAdd, 3, 1},
};
// Present only below format 800; later formats get kBackgroundCopyRows in their place.
constexpr BuiltinRow kBackgroundAlphaRowsOld[] = {
    {"background_add_alpha", F_BackgroundAddAlpha, 2, 1},
    {"background_replace_alpha", F_BackgroundReplaceAlpha, 3, 1},
};
constexpr BuiltinRow kBackgroundCopyRows[] = {
    {"background_add_background", F_Unsupported, 1, 1},
    {"background_replace_background", F_Unsupported, 2, 1},
};
constexpr BuiltinRow kBackgroundEditRows[] = {
    {"background_delete", F_BackgroundDelete, 1, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1, 1},
    {"background_assign", F_BackgroundAssign, 2, 1},
    {"background_save", F_BackgroundSave, 2, 1},
    {"background_prefetch", F_BackgroundPrefetch, 1, 1},
    {"background_prefetch_multi", F_BackgroundPrefetchMulti, 1, 1},
    {"background_flush", F_BackgroundFlush, 1, 1},
    {"background_flush_multi", F_BackgroundFlushMulti, 1, 1},
};

RZL_BUILTIN(F_AssetGetIndex) {
  // An argument that is not a string becomes a null name, so the lookup below sees null instead of
  // text converted from a number.
  const char* name = args[0].Kind() == VALUE_STRING ? Value_GetText(&args[0]) : nullptr;
  // The lookup writes straight into result, which is why no Result_ call follows.
  Constant_ResolveName(name, &result);
}
RZL_BUILTIN(F_AssetGetType) {
  const char* name = args[0].Kind() == VALUE_STRING ? Value_GetText(&args[0]) : nullptr;
  Result_Real(result, Constant_AssetTypeOf(name));
}

// The last rows of the resource group, after every asset kind's own.
constexpr BuiltinRow kLookupRows[] = {
    {"asset_get_index", F_AssetGetIndex, 1, 1},
    {"asset_get_type", F_AssetGetType, 1, 1},
};

}  // namespace asset_builtins

using namespace asset_builtins;

void Sprite_AddResourceRows(int32_t format, bool layers) {
  Builtin_AddRows(kSpriteQueryRows);
  // The same names appear in both creation tables with different counts, so exactly one of the two
  // may be added.
  if (format < 800) {
    Builtin_AddRows(kSpriteCreateRowsOld);
  } else {
    Builtin_AddRows(kSpriteCreateRows);
  }
  Builtin_AddRows(kSpriteEditRows);
  if (layers) Builtin_AddRows(kSpriteSpeedRows);
}

void Background_AddResourceRows(int32_t format) {
  Builtin_AddRows(kBackgroundQueryRows);
  const int32_t extra = format < 800 ? 1 : 0;
  // Each row is copied because the table is constexpr. Below format 800, background_create_colour
  // goes from 3 to 4 arguments, which is just what makes its argc >= 4 test read the flag.
  for (BuiltinRow row : kBackgroundCreateRows) {
    row.argc += extra;
    // The address is that of the loop's copy, which is gone after this pass, so the row must be
    // taken over by value.
    Builtin_AddRows(&row, 1);
  }
  if (extra != 0) {
    Builtin_AddRows(kBackgroundAlphaRowsOld);
  } else {
    Builtin_AddRows(kBackgroundCopyRows);
  }
  Builtin_AddRows(kBackgroundEditRows);
}

// Takes no format because the two lookup rows are the same for every game.
void Asset_AddResourceRows() { Builtin_AddRows(kLookupRows); }
