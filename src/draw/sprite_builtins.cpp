// The sprite drawing builtins, draw_self and the instance draws the room uses, the sprite texture
// queries, and the sprites' plug-in.
#include "draw/sprite_builtins.h"

#include <cmath>
#include <cstdio>

#include "archive/archive.h"
#include "draw/background.h"
#include "draw/draw_builtins.h"
#include "draw/draw_state.h"
#include "draw/room_draw.h"
#include "draw/sprite.h"
#include "draw/sprite_instance_masks.h"
#include "draw/sprite_table.h"
#include "draw/vector_sprite.h"
#include "gfx/texture_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/constants.h"
#include "runtime/convert.h"
#include "runtime/draw_interface.h"
#include "runtime/error.h"
#include "runtime/value.h"
#include "world/instance.h"
#include "world/world_room.h"

namespace sprite_builtins {

// Turns script calls into sprite draws, texture queries and shape hit tests, and gives instance
// code its way to draw and measure sprites. A builtin looks the sprite up by index, usually
// resolves the sub-image against the calling instance, then hands the converted arguments to a
// CSprite method or a vector helper; a failed lookup is reported and the builtin stops there. The
// two instance draws at the end also record their instance in this pointer for the length of the
// draw, and it goes back to null afterwards. The builtins become callable once
// RegisterSpriteFunctions passes the row table on, and Sprite_FillTables separately installs the
// instance hooks.
CInstance* g_drawingInstance = nullptr;

constexpr int32_t kWhite = 0xFFFFFF;


// The sub-image rule: below 0 means the calling instance's image_index rounded down.
int32_t SubImage(const RValue* args, int32_t i, CInstance* self) {
  const int32_t frame = Arg_GetInt32(args, i);
  if (frame >= 0 || self == nullptr) return frame;
  // The floor matters for negative positions: -0.5 becomes -1, where a bare cast would truncate it
  // to 0.
  return static_cast<int32_t>(std::floor(self->m_imageIndex));
}

// Callers must test for null: the error is already reported by then, so they can simply return
// without reporting again.
CSprite* SpriteOrReport(int32_t index) {
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) Error_Report("Trying to draw non-existing sprite.", false);
  return s;
}

// The part, general and four-corner draws take bitmap sprites only.
CSprite* BitmapSpriteOrReport(int32_t index, const char* builtin) {
  CSprite* s = SpriteOrReport(index);
  if (s == nullptr || s->m_kind == kSpriteBitmap) return s;
  // snprintf cuts the text to the buffer, so a longer builtin name would shorten the message but
  // not overrun it.
  char text[128];
  std::snprintf(text, sizeof text, "%s: not supported for %s", builtin,
                s->m_kind == kSpriteVector ? "vector sprites" : "skeleton based sprites");
  Error_Report(text, false);
  return nullptr;
}

// Without a current room the size is 0, so the tiled draws receive an empty area instead of
// reading through a null room.
float RoomWidth() { return g_WorldRoom != nullptr ? static_cast<float>(g_WorldRoom->m_width) : 0.0f; }
float RoomHeight() { return g_WorldRoom != nullptr ? static_cast<float>(g_WorldRoom->m_height) : 0.0f; }

RZL_BUILTIN(F_DrawSprite) {
  if (CSprite* s = SpriteOrReport(Arg_GetInt32(args, 0)))
    s->DrawSimple(SubImage(args, 1, self), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
RZL_BUILTIN(F_DrawSpriteExt) {
  if (CSprite* s = SpriteOrReport(Arg_GetInt32(args, 0))) {
    s->Draw(SubImage(args, 1, self), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
            Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetInt32(args, 7), Arg_GetFloat(args, 8));
  }
}
RZL_BUILTIN(F_DrawSpriteStretched) {
  if (CSprite* s = SpriteOrReport(Arg_GetInt32(args, 0))) {
    // Arguments 4 and 5 are the target width and height, not scales. Colour and alpha are not
    // script arguments here: white leaves the sprite's colours unchanged, and the alpha is the
    // current drawing alpha.
    s->DrawStretched(SubImage(args, 1, self), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                     Arg_GetFloat(args, 5), kWhite, Draw_GetAlpha());
  }
}
RZL_BUILTIN(F_DrawSpriteStretchedExt) {
  if (CSprite* s = SpriteOrReport(Arg_GetInt32(args, 0))) {
    s->DrawStretched(SubImage(args, 1, self), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                     Arg_GetFloat(args, 5), Arg_GetInt32(args, 6), Arg_GetFloat(args, 7));
  }
}
RZL_BUILTIN(F_DrawSpriteTiled) {
  if (CSprite* s = SpriteOrReport(Arg_GetInt32(args, 0))) {
    // Scale 1 with both tiling flags set, over an area that starts at 0,0 and spans the room; x
    // and y therefore shift the pattern, not the area covered.
    s->DrawTiled(SubImage(args, 1, self), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), 1, 1, true, true, 0, 0,
                 RoomWidth(), RoomHeight(), kWhite, Draw_GetAlpha());
  }
}
RZL_BUILTIN(F_DrawSpriteTiledExt) {
  if (CSprite* s = SpriteOrReport(Arg_GetInt32(args, 0))) {
    s->DrawTiled(SubImage(args, 1, self), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                 Arg_GetFloat(args, 5), true, true, 0, 0, RoomWidth(), RoomHeight(), Arg_GetInt32(args, 6),
                 Arg_GetFloat(args, 7));
  }
}
RZL_BUILTIN(F_DrawSpritePart) {
  if (CSprite* s = BitmapSpriteOrReport(Arg_GetInt32(args, 0), "draw_sprite_part")) {
    // The source rectangle (left, top, width, height) comes before the position, both in the
    // script arguments and in DrawPart. The two 1s are the scales that the ext form reads from
    // arguments 8 and 9.
    s->DrawPart(SubImage(args, 1, self), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), 1, 1, kWhite, Draw_GetAlpha());
  }
}
RZL_BUILTIN(F_DrawSpritePartExt) {
  if (CSprite* s = BitmapSpriteOrReport(Arg_GetInt32(args, 0), "draw_sprite_part_ext")) {
    s->DrawPart(SubImage(args, 1, self), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8),
                Arg_GetFloat(args, 9), Arg_GetInt32(args, 10), Arg_GetFloat(args, 11));
  }
}
RZL_BUILTIN(F_DrawSpriteGeneral) {
  if (CSprite* s = BitmapSpriteOrReport(Arg_GetInt32(args, 0), "draw_sprite_general")) {
    // Arguments 11 to 14 are four separate corner colours, which is why alpha only comes at
    // argument 15.
    s->DrawGeneral(SubImage(args, 1, self), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                   Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8),
                   Arg_GetFloat(args, 9), Arg_GetFloat(args, 10), Arg_GetInt32(args, 11), Arg_GetInt32(args, 12),
                   Arg_GetInt32(args, 13), Arg_GetInt32(args, 14), Arg_GetFloat(args, 15));
  }
}
RZL_BUILTIN(F_DrawSpritePos) {
  // The sub-image is taken as given here: no image_index rule.
  if (CSprite* s = BitmapSpriteOrReport(Arg_GetInt32(args, 0), "draw_sprite_pos")) {
    // Arguments 2 to 9 are four x, y corner pairs and 10 is the alpha. A sub-image of -1 goes to
    // the sprite as it is and means the last frame there.
    s->DrawPos(Arg_GetInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
               Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8),
               Arg_GetFloat(args, 9), Arg_GetFloat(args, 10));
  }
}
RZL_BUILTIN(F_DrawSelf) {
  if (self != nullptr) Sprite_DrawSelf(self);
}
// One shape of a vector sprite: shape id (-1 begins a masked sequence, -2 ends it), depth, clip
// depth, x, y, scales, angle, colour, added colour, alpha. Other sprites have no shapes.
RZL_BUILTIN(F_DrawShape) {
  CSprite* s = SpriteOrReport(Arg_GetInt32(args, 0));
  if (s == nullptr) return;
  VectorSprite_DrawShape(s, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                         Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7),
                         Arg_GetFloat(args, 8), Arg_GetInt32(args, 9), Arg_GetInt32(args, 10), Arg_GetFloat(args, 11));
}
// Whether a point lies in one shape: shape id, x, y, angle, scales, then the point.
RZL_BUILTIN(F_CollisionShape) {
  // Stored before the lookup so that a missing sprite still answers false.
  Result_BoolValue(result, false);
  CSprite* s = SpriteOrReport(Arg_GetInt32(args, 0));
  if (s == nullptr) return;
  Result_BoolValue(result, VectorSprite_CollideShape(s, Arg_GetInt32(args, 1), Arg_GetFloat(args, 2),
                                                     Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                                                     Arg_GetFloat(args, 5), Arg_GetFloat(args, 6),
                                                     Arg_GetFloat(args, 7), Arg_GetFloat(args, 8)));
}
// Shape text of vector sprites: arguments are read, nothing is drawn.
RZL_BUILTIN(F_DrawShapeString) {}

// The value travels to scripts as a pointer, whether it is a region handle, a texture id or -1.
// Going through intptr_t keeps the sign, so -1 becomes a pointer with all bits set.
void ResultTexture(RValue& result, int64_t value) {
  Result_Pointer(result, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}

RZL_BUILTIN(F_SpriteGetTexture) {
  CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  if (s == nullptr) {
    Error_Report("Trying to get texture from non-existing sprite.", false);
    return;
  }
  if (s->m_kind != kSpriteBitmap) {
    // A sprite of another kind answers the real number -1, not a pointer, because it has no single
    // frame texture to hand out.
    Result_Real(result, -1);
    Error_Report(s->m_kind == kSpriteVector ? "sprite_get_texture: not supported for vector sprites"
                                            : "sprite_get_texture: not supported for skeleton based sprites",
                 false);
    return;
  }
  ResultTexture(result, s->GetFrameTexture(SubImage(args, 1, self)));
}

// A background's texture value: its archive region, else its own texture (or the region it owns).
int64_t BackgroundTexture(const Background* b) {
  if (b->m_region != nullptr && !b->m_ownsRegion) return TextureRegion_Handle(b->m_region);
  if (b->m_texture >= 0) return b->m_texture;
  return b->m_region != nullptr ? TextureRegion_Handle(b->m_region) : -1;
}

const Background* BackgroundOrReport(int32_t index) {
  const Background* b = Background_Get(index);
  if (b == nullptr) Error_Report("Trying to get texture from non-existing background.", false);
  return b;
}

RZL_BUILTIN(F_BackgroundGetTexture) {
  if (const Background* b = BackgroundOrReport(Arg_GetInt32(args, 0))) ResultTexture(result, BackgroundTexture(b));
}

RZL_BUILTIN(F_BackgroundGetUvs) {
  const Background* b = BackgroundOrReport(Arg_GetInt32(args, 0));
  if (b == nullptr) return;
  double uvs[8];
  // The same value that background_get_texture returns is looked up here, so both builtins
  // describe the same image. The buffer size and the count given to Result_RealArray must stay
  // equal.
  TextureValue_Uvs(BackgroundTexture(b), uvs);
  Result_RealArray(result, uvs, 8);
}

RZL_BUILTIN(F_SpriteGetUvs) {
  CSprite* s = Sprite_Get(Arg_GetInt32(args, 0));
  if (s == nullptr) {
    Error_Report("Trying to get texture from non-existing sprite.", false);
    return;
  }
  if (s->m_kind != kSpriteBitmap) {
    Error_Report("sprite_get_uvs: not supported for vector sprites", false);
    return;
  }
  double uvs[8];
  TextureValue_Uvs(s->GetFrameTexture(SubImage(args, 1, self)), uvs);
  Result_RealArray(result, uvs, 8);
}

// The number after each function is at least one more than the highest argument index it reads:
// draw_sprite_general reads up to args[15] and lists 16. Raise it when a builtin starts reading a
// further argument.
constexpr BuiltinRow kRows[] = {
    {"draw_sprite", F_DrawSprite, 4, 0},
    {"draw_sprite_ext", F_DrawSpriteExt, 9, 1},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6, 0},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8, 1},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4, 0},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8, 1},
    {"draw_sprite_part", F_DrawSpritePart, 8, 0},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12, 1},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16, 1},
    {"draw_sprite_pos", F_DrawSpritePos, 11, 0},
    {"draw_self", F_DrawSelf, 0, 0},
    {"collision_shape", F_CollisionShape, 9, 1},
    {"draw_shape", F_DrawShape, 12, 1},
    {"draw_shape_string", F_DrawShapeString, 11, 1},
    {"sprite_get_texture", F_SpriteGetTexture, 2, 1},
    {"sprite_get_uvs", F_SpriteGetUvs, 2, 1},
    {"background_get_uvs", F_BackgroundGetUvs, 2, 1},
    {"background_get_texture", F_BackgroundGetTexture, 1, 1},
};

}  // namespace sprite_builtins

using namespace sprite_builtins;

// A missing sprite is skipped silently here, whereas Sprite_DrawSelf reports it. The caller picks
// the frame, and Instance_DrawSprite picks the drawing form.
void Sprite_DrawInstance(CInstance* instance, int32_t frame) {
  if (Sprite_Get(instance->m_spriteIndex) == nullptr) return;
  g_drawingInstance = instance;
  Instance_DrawSprite(instance, frame, frame);  // the room's choice of form, one place for both
  g_drawingInstance = nullptr;
}

void Sprite_DrawSelf(CInstance* instance) {
  CSprite* s = SpriteOrReport(instance->m_spriteIndex);
  if (s == nullptr) return;
  g_drawingInstance = instance;
  // Position, scale, angle, blend colour and alpha all come from the instance's own fields, and
  // the current drawing alpha is not consulted. Flooring turns an image_index of -0.25 into frame
  // -1, which the sprite wraps to its last frame.
  s->Draw(static_cast<int32_t>(std::floor(instance->m_imageIndex)), instance->m_x, instance->m_y,
          instance->m_imageXScale, instance->m_imageYScale, instance->m_imageAngle,
          static_cast<int32_t>(instance->m_imageBlend), instance->m_imageAlpha);
  g_drawingInstance = nullptr;
}

// Non-null only while Sprite_DrawInstance or Sprite_DrawSelf is drawing, so code called from
// within a draw can find the instance but must accept null at other times.
CInstance* Sprite_DrawingInstance() { return g_drawingInstance; }

namespace {
// What an instance's bounding box needs of its sprite or mask.
bool Geometry(int32_t index, SpriteGeometry* out) {
  const CSprite* s = Sprite_Get(index);
  if (s == nullptr) return false;
  *out = SpriteGeometry{s->m_bbox.left, s->m_bbox.top,    s->m_bbox.right, s->m_bbox.bottom, s->m_xOrigin,
                        s->m_yOrigin,   s->m_width,       s->m_height,     s->m_precise};
  return true;
}
}  // namespace

void RegisterSpriteFunctions() { Builtin_AddRows(kRows); }

// Instance code reaches sprites through these function pointers, so this has to run before the
// first call through one of them.
void Sprite_FillTables() {
  g_InstanceHooks.spriteExists = &Sprite_Exists;
  g_InstanceHooks.spriteFrameCount = &Sprite_FrameCount;
  g_InstanceHooks.spriteGeometry = &Geometry;
  Sprite_InstallInstanceMasks();
}
