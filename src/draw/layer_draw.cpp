/*
 * Draws the current room through its list of layers, from the last entry back to the first, and
 * serves the single tilemap and tile draws that scripts ask for. Drawing runs events and scripts
 * that may edit the room, so the walks keep a layer's id and find the layer again before going on.
 * Tiles take one of two paths, batched quads or a general draw per tile, chosen by whether their
 * page region was trimmed. Quads copy the current depth into their vertices, so the depth must be
 * set first. Changes of shader or matrices flush the batch beforehand.
 */
#include "draw/layer_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "draw/background.h"
#include "draw/particles.h"
#include "draw/room_draw.h"
#include "draw/sprite.h"
#include "draw/sprite_lookup.h"
#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "gfx/vertex.h"
#include "room/layers.h"
#include "room/running_room.h"
#include "runtime/gc.h"
#include "runtime/matrix.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace {

// A cell word holds the tile index in its low 19 bits, up to 524287, and the orientation flags in
// bits 28, 29 and 30. For example, 0x10000005 is tile 5 mirrored and 0x50000005 is the same tile
// mirrored and then turned.
constexpr uint32_t kTileIndexBits = 0x7FFFF;
constexpr uint32_t kTileMirror = 0x10000000;
constexpr uint32_t kTileFlip = 0x20000000;
constexpr uint32_t kTileRotate = 0x40000000;
// A quad takes six vertices of a triangle list, so this is the largest number of whole quads that
// one allocation asks for.
constexpr int32_t kQuadsPerRun = Graphics_Batch_MaxVerts() / 6;

// A forced depth changes the depth drawn at, not the order of the walk, which still follows the
// layer list.
float LayerDepth(const RoomLayer* layer) {
  return static_cast<float>(g_LayerState.forceDrawDepth ? g_LayerState.forcedDrawDepth : layer->depth);
}

// Visits the instances of the current room's visible layers, greatest depth first, with the
// drawing depth set to each layer's (or the forced one). A layer's instances are gathered before
// any is visited, and the walk goes on from the layer found again by id: a visit may run events
// that edit or destroy layers and elements. Instances themselves are deleted only by the purge,
// never during drawing.
template <class Visit>
void WalkLayerInstances(Visit visit) {
  Room* room = g_RunRoom;
  if (room == nullptr) return;
  std::vector<CInstance*> instances;
  for (RoomLayer* layer = room->m_layers.last; layer != nullptr;) {
    // Copied while the layer is certainly alive; after the visits the pointer may dangle.
    const int32_t id = layer->id;
    if (layer->visible) {
      RoomDraw_SetDepth(LayerDepth(layer));
      instances.clear();
      for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next) {
        if (e->kind != kLayerElementInstance) continue;
        CInstance* i = static_cast<LayerInstanceElement*>(e)->instance;
        if (i == nullptr) continue;
        // With an active, a deactivated and another active instance in the list, just the first is
        // gathered.
        if (i->m_deactivated) break;
        instances.push_back(i);
      }
      for (CInstance* i : instances) {
        // The flags are read now, not while gathering, because an earlier visit may have
        // destroyed, deactivated or hidden this instance.
        if (!i->m_destroyed && !i->m_deactivated && i->m_visible) visit(i);
      }
    }
    // If the visits destroyed this layer, its neighbours can't be reached from it any more and the
    // whole walk ends.
    RoomLayer* still = Room_FindLayerById(room, id);
    layer = still != nullptr ? still->previous : nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Tile sets

struct TileUVs {
  uint32_t texture = 0;  // the batch's device texture
  // Texture coordinates: first is the corner of tile 0 inside its border, tile the size of one
  // tile, step the distance between neighbours with both borders counted. Tiles of 16 pixels with
  // a border of 2 on a texture 256 wide give 2/256, 16/256 and 20/256.
  float firstU = 0, firstV = 0, tileU = 0, tileV = 0, stepU = 0, stepV = 0;
  // Stays false for a trimmed region, where the fields above are left at zero and the caller draws
  // tile by tile.
  bool batchable = false;
};

// Creates the device texture on first use, so the handle is read after that step. A null texture
// gives 0.
uint32_t HandleOf(DeviceTexture* t) {
  if (t == nullptr) return 0;
  Graphics_Texture_EnsureCreated(t);
  return t->texture;
}

// False when the tile set has nothing to draw from. A page region that was trimmed is drawn tile by
// tile through the background's own part draw, which maps its frame coordinates through the trim.
bool Tileset_GetTileUVs(const Background* b, TileUVs* out) {
  *out = TileUVs{};
  const float tw = static_cast<float>(b->m_tileWidth), th = static_cast<float>(b->m_tileHeight);
  // Here the set's own texture is addressed from its top-left corner, so tile 0 starts one border
  // in.
  if (b->m_region == nullptr || b->m_ownsRegion) {
    const TextureEntry* e = Texture_Entry(b->m_texture);
    if (e == nullptr) return false;
    out->texture = HandleOf(e->texture);
    out->tileU = tw * e->texelWidth;
    out->tileV = th * e->texelHeight;
    out->firstU = static_cast<float>(b->m_xBorder) * e->texelWidth;
    out->firstV = static_cast<float>(b->m_yBorder) * e->texelHeight;
    out->stepU = 2.0f * out->firstU + out->tileU;
    out->stepV = 2.0f * out->firstV + out->tileV;
    out->batchable = true;
    return true;
  }
  const TextureRegion* r = b->m_region;
  const TextureEntry* e = Texture_Entry(r->page);
  if (e == nullptr) return false;
  // A frame size of zero or less also counts as trimmed, which keeps the two divisions below from
  // dividing by zero.
  const bool trimmed = r->targetX != 0 || r->targetY != 0 || r->targetWidth != r->frameWidth ||
                       r->targetHeight != r->frameHeight || r->frameWidth <= 0 || r->frameHeight <= 0;
  // Success with batchable still false: the caller then uses DrawTileGeneral.
  if (trimmed) return true;
  // The page may hold the image at another scale than its frame. A frame 512 wide stored 256 wide
  // gives 0.5, so a tile of 32 pixels spans 16 texels of the page.
  const float sx = static_cast<float>(r->sourceWidth) / static_cast<float>(r->frameWidth);
  const float sy = static_cast<float>(r->sourceHeight) / static_cast<float>(r->frameHeight);
  out->texture = HandleOf(e->texture);
  out->tileU = tw * e->texelWidth * sx;
  out->tileV = th * e->texelHeight * sy;
  const float borderU = static_cast<float>(b->m_xBorder) * e->texelWidth * sx;
  const float borderV = static_cast<float>(b->m_yBorder) * e->texelHeight * sy;
  out->firstU = static_cast<float>(r->sourceX) * e->texelWidth + borderU;
  out->firstV = static_cast<float>(r->sourceY) * e->texelHeight + borderV;
  // The step is built from the border alone, since firstU also contains the region's position on
  // the page.
  out->stepU = 2.0f * borderU + out->tileU;
  out->stepV = 2.0f * borderV + out->tileV;
  out->batchable = true;
  return true;
}

// The tile a cell word shows: the frame table's entry for the masked index and the frame, or -1
// for an empty cell. Room data, saved games and tilemap_set without a tile set store any word, so
// an index beyond the set or a frame outside its range draws nothing rather than reading past the
// table.
int32_t TileOf(const Background* b, uint32_t word, int32_t frame) {
  const uint32_t index = word & kTileIndexBits;
  // Index 0 is the empty cell, so entries for it in the frame table are never read.
  if (index == 0 || b->m_tileFrames == nullptr || b->m_framesPerTile <= 0) return -1;
  // A negative tile count is raised to 0 before the cast; as an unsigned number it would let huge
  // indices through.
  if (index >= static_cast<uint32_t>(std::max(b->m_tileCount, 0)) || frame < 0 || frame >= b->m_framesPerTile) {
    return -1;
  }
  // Entries lie tile by tile, frames side by side: with 4 frames per tile, index 3 and frame 2
  // read entry 14. The product is 64 bits wide because a large index times the frame count can
  // pass 32 bits.
  const int64_t at = static_cast<int64_t>(index) * b->m_framesPerTile + frame;
  const int32_t tile = b->m_tileFrames[at];
  // The table can itself name tile 0 or a negative tile, and both draw nothing.
  return tile > 0 ? tile : -1;
}

// These sizes are divisors later on: the tile size in the culling, the column count in finding a
// tile's place in the set.
bool TileSetDrawable(const Background* b) {
  return b != nullptr && b->m_tileWidth > 0 && b->m_tileHeight > 0 && b->m_columns > 0;
}

int32_t FrameOf(float frame) {
  // Written as a negated range test so that NaN fails it too; converting such values to an integer
  // would be undefined. TileOf rejects the -1. Fractions are cut off, so 2.9 shows frame 2.
  if (!(frame > -2147483648.0f && frame < 2147483647.0f)) return -1;
  return static_cast<int32_t>(frame);
}

// One quad of a tile into six vertices: mirror, then flip, then a quarter turn clockwise.
void PutTileQuad(TexturedVertex* v, const TileUVs& uv, const Background* b, int32_t tile, uint32_t word, float x0,
                 float y0) {
  // In a set of 5 columns, tile 13 lies in column 3 of row 2.
  const int32_t column = tile % b->m_columns, row = tile / b->m_columns;
  const float u0 = uv.firstU + static_cast<float>(column) * uv.stepU;
  const float v0 = uv.firstV + static_cast<float>(row) * uv.stepV;
  const float u1 = u0 + uv.tileU, v1 = v0 + uv.tileV;
  struct UV {
    float u, v;
  };
  UV tl{u0, v0}, tr{u1, v0}, bl{u0, v1}, br{u1, v1};
  // Mirroring and flipping swap texture coordinates and leave the corner positions alone, so the
  // quad covers the same cell.
  if ((word & kTileMirror) != 0) {
    std::swap(tl.u, tr.u);
    std::swap(bl.u, br.u);
  }
  if ((word & kTileFlip) != 0) {
    std::swap(tl.v, bl.v);
    std::swap(tr.v, br.v);
  }
  if ((word & kTileRotate) != 0) {
    // The turn reads the corners as they were before it, hence the copies. The top-left corner now
    // shows what the bottom-left one did, and so on round the quad.
    const UV oldTl = tl, oldTr = tr, oldBl = bl, oldBr = br;
    tl = oldBl;
    tr = oldTl;
    bl = oldBr;
    br = oldTr;
  }
  const float x1 = x0 + static_cast<float>(b->m_tileWidth), y1 = y0 + static_cast<float>(b->m_tileHeight);
  // Read at the time of writing, so a depth set after this call has no effect on the quad.
  const float z = g_TextureDrawState.depth;
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  // Two triangles that share the edge from top-right to bottom-left.
  v[0] = TexturedVertex{x0, y0, z, kWhite, tl.u, tl.v};
  v[1] = TexturedVertex{x1, y0, z, kWhite, tr.u, tr.v};
  v[2] = TexturedVertex{x0, y1, z, kWhite, bl.u, bl.v};
  v[3] = TexturedVertex{x0, y1, z, kWhite, bl.u, bl.v};
  v[4] = TexturedVertex{x1, y0, z, kWhite, tr.u, tr.v};
  v[5] = TexturedVertex{x1, y1, z, kWhite, br.u, br.v};
}

// One tile through the background's part draw, turned and placed so that it still covers its cell.
void DrawTileGeneral(Background* b, int32_t tile, uint32_t word, float cellX, float cellY) {
  const int32_t column = tile % b->m_columns, row = tile / b->m_columns;
  const float tw = static_cast<float>(b->m_tileWidth), th = static_cast<float>(b->m_tileHeight);
  // Pixel position inside the set, by the same spacing as the batched path: column 2 of 16-pixel
  // tiles with a border of 2 starts at 2 + 2 * 20 = 42.
  const float left = static_cast<float>(b->m_xBorder + column * (b->m_tileWidth + 2 * b->m_xBorder));
  const float top = static_cast<float>(b->m_yBorder + row * (b->m_tileHeight + 2 * b->m_yBorder));
  const float xSign = (word & kTileMirror) != 0 ? -1.0f : 1.0f;
  const float ySign = (word & kTileFlip) != 0 ? -1.0f : 1.0f;
  const float hw = tw * 0.5f, hh = th * 0.5f;
  // A negative scale draws back from the anchor, so the anchor moves to the far edge. A mirrored
  // 16-pixel tile in a cell at x 100 is anchored at 100 + 8 + 8 = 116 and covers 100 to 116.
  float x = cellX + hw - hw * xSign, y = cellY + hh - hh * ySign, angle = 0;
  if ((word & kTileRotate) != 0) {
    // After the clockwise turn the tile's height runs to the left and its width runs down.
    // Unflipped, the anchor is therefore the cell's x plus the tile height, and the flip and
    // mirror signs trade axes.
    x = cellX + hh + hh * ySign;
    y = cellY + hw - hw * xSign;
    angle = -90.0f;
  }
  b->DrawGeneral(left, top, tw, th, x, y, xSign, ySign, angle, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f);
}

// The cells of a tilemap with their top-left corner at (x, y): batchable sets only the cells that
// meet the visible rectangle, in runs the batcher can hold; others every non-empty cell.
void DrawTilemapCells(const RoomDrawRect& rect, int32_t tileset, const uint32_t* cells, int32_t width, int32_t height,
                      uint32_t mask, float animationFrame, float x, float y) {
  Background* b = Background_Get(tileset);
  if (!TileSetDrawable(b) || cells == nullptr || width <= 0 || height <= 0) return;
  TileUVs uv;
  if (!Tileset_GetTileUVs(b, &uv)) return;
  // Both masks apply before the word is split, so a flag bit cleared in either one switches that
  // orientation off for the whole map.
  const uint32_t wordMask = mask & g_LayerState.tileMask;
  const int32_t frame = FrameOf(animationFrame);
  const int32_t tw = b->m_tileWidth, th = b->m_tileHeight;
  if (!uv.batchable) {
    for (int32_t row = 0; row < height; ++row) {
      for (int32_t column = 0; column < width; ++column) {
        // The cast makes the product size_t, so a large map does not overflow 32 bits.
        const uint32_t word = cells[static_cast<size_t>(row) * width + column] & wordMask;
        const int32_t tile = TileOf(b, word, frame);
        if (tile >= 0) {
          DrawTileGeneral(b, tile, word, x + static_cast<float>(column * tw), y + static_cast<float>(row * th));
        }
      }
    }
    return;
  }
  // Whole pixels are enough to choose cells; the quads below still use the exact x and y.
  const int64_t ix = static_cast<int64_t>(std::trunc(x)), iy = static_cast<int64_t>(std::trunc(y));
  // First column that reaches into view: with the map at 0, tiles of 16 and a left edge of 100
  // this is 6, whose tile starts at 96. A map that starts inside the view gives a negative number,
  // raised to 0.
  const int32_t c0 = static_cast<int32_t>(std::max<int64_t>(0, (rect.left - ix) / tw));
  // Exclusive end. The added tile width keeps the column cut by the right edge: for 420 it gives
  // 436 / 16 = 27, so column 26, which starts at 416, is the last.
  const int32_t c1 = static_cast<int32_t>(std::min<int64_t>(width, (rect.right + tw - ix) / tw));
  const int32_t r0 = static_cast<int32_t>(std::max<int64_t>(0, (rect.top - iy) / th));
  const int32_t r1 = static_cast<int32_t>(std::min<int64_t>(height, (rect.bottom + th - iy) / th));
  if (c0 >= c1 || r0 >= r1) return;
  // Cells still to be looked at, the current one included. It bounds the quads that can still be
  // needed, so a run never reserves more than that.
  int64_t left = static_cast<int64_t>(c1 - c0) * (r1 - r0);
  TexturedVertex* v = nullptr;
  int32_t room = 0;
  for (int32_t row = r0; row < r1; ++row) {
    for (int32_t column = c0; column < c1; ++column, --left) {
      const uint32_t word = cells[static_cast<size_t>(row) * width + column] & wordMask;
      const int32_t tile = TileOf(b, word, frame);
      if (tile < 0) continue;
      // Vertices are reserved on meeting a non-empty cell, so a view of empty cells allocates
      // nothing.
      if (room == 0) {
        const int32_t quads = static_cast<int32_t>(std::min<int64_t>(kQuadsPerRun, left));
        v = static_cast<TexturedVertex*>(
            Graphics_Batch_AllocVerts(kPrimitiveTriangleList, uv.texture, kVertexFormatTextured, quads * 6));
        // Leaving here owes nothing to the batch: the previous run was filled completely, or there
        // was none.
        if (v == nullptr) return;
        room = quads;
      }
      PutTileQuad(v, uv, b, tile, word, x + static_cast<float>(column * tw), y + static_cast<float>(row * th));
      v += 6;
      --room;
    }
  }
  // Empty cells leave part of the last run unused. With 10 quads reserved and 4 written, 36
  // vertices go back; kept, they would be drawn with whatever they contain.
  if (room > 0) Graphics_Batch_ReturnVerts(room * 6);
}

// ---------------------------------------------------------------------------------------------
// Elements

bool BoxMeetsView(float x, float y, float width, float height, const RoomDrawRect& rect) {
  // A negative scale makes the width or height negative, so the edges are sorted before the test.
  // A box that merely touches the view counts as meeting it.
  const float x2 = x + width, y2 = y + height;
  const float left = std::min(x, x2), right = std::max(x, x2), top = std::min(y, y2), bottom = std::max(y, y2);
  return right >= static_cast<float>(rect.left) && left <= static_cast<float>(rect.right) &&
         bottom >= static_cast<float>(rect.top) && top <= static_cast<float>(rect.bottom);
}

// A part of the first frame of a sprite, culled against the view first.
void DrawSpritePart(const RoomDrawRect& rect, int32_t sprite, int32_t left, int32_t top, int32_t width, int32_t height,
                    float x, float y, float xScale, float yScale, int32_t blend, float alpha) {
  CSprite* s = Sprite_Get(sprite);
  if (s == nullptr) return;
  // The box is the part at its drawn size, not its size in the sprite.
  const float w = static_cast<float>(width) * xScale, h = static_cast<float>(height) * yScale;
  if (!BoxMeetsView(x, y, w, h, rect)) return;
  // The mask keeps the three colour bytes of blend; opacity comes from alpha alone.
  s->DrawPart(0, static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
              static_cast<float>(height), x, y, xScale, yScale, blend & 0xFFFFFF, alpha);
}

void Layer_DrawTileElement(const RoomDrawRect& rect, const RoomLayer* layer, const LayerTileElement* t) {
  if (!t->visible) return;
  DrawSpritePart(rect, t->sprite, t->left, t->top, t->width, t->height, layer->x + t->x, layer->y + t->y, t->xscale,
                 t->yscale, t->blend, t->alpha);
}

void Layer_DrawOldTilemapElement(const RoomDrawRect& rect, const RoomLayer* layer, const LayerOldTilemapElement* e) {
  for (const LayerTileChunk* c = e->chunkFirst; c != nullptr; c = c->next) {
    // Reads at most 32 tiles of a chunk, whatever its count says.
    for (int32_t i = 0; i < c->count && i < 32; ++i) {
      const RoomTile& t = c->tiles[i];
      if (!t.visible) continue;
      // The tile's background number is used as an index into the sprite table here.
      DrawSpritePart(rect, t.background, t.sourceLeft, t.sourceTop, t.width, t.height, layer->x + t.x,
                     layer->y + t.y, t.xscale, t.yscale, t.blend, t.alpha);
    }
  }
}

void Layer_DrawSpriteElement(const RoomLayer* layer, const LayerSpriteElement* s) {
  CSprite* sprite = Sprite_Get(s->sprite);
  if (sprite == nullptr) return;
  // The image index loses its fraction, so 2.9 draws frame 2. Unlike tiles, sprites get no view
  // test here.
  SpriteDraw(sprite, static_cast<int32_t>(s->imageIndex), layer->x + s->x, layer->y + s->y, s->xscale, s->yscale,
             s->angle, s->blend & 0xFFFFFF, s->alpha);
}

// The whole target in one colour: a quad over clip space with the matrices set aside.
void FillTarget(int32_t blend, float alpha) {
  // Vertices already queued must be drawn with the matrices they were meant for.
  GraphicsFlush();
  Matrix saved[3];
  // The restoring code below relies on this order: saved[0] is the view, saved[1] the world,
  // saved[2] the projection.
  const int32_t which[3] = {kMatrixView, kMatrixWorld, kMatrixProjection};
  Matrix identity;
  Matrix_Identity(&identity);
  for (int32_t k = 0; k < 3; ++k) {
    Transform_GetMatrix(which[k], &saved[k]);
    Transform_SetMatrix(which[k], identity);
  }
  GPUState::Push();
  // With culling off, the quad shows whichever way its corners wind.
  GPUState::SetRenderState(kRS_CullMode, 0);
  // Shaders get the white texture and its coordinates to sample.
  const bool shaded = Shader_Current() != nullptr;
  const uint32_t texture = shaded ? HandleOf(Texture_GetDeviceTexture(g_Frame.whiteTexture)) : 0;
  const uint32_t colour = Colour_ToARGBFloatAlpha(static_cast<uint32_t>(blend) & 0xFFFFFFu, alpha);
  auto* v = static_cast<TexturedVertex*>(
      Graphics_Batch_AllocVerts(kPrimitiveTriangleStrip, texture, kVertexFormatTextured, 4));
  if (v != nullptr) {
    // With identity matrices, -1 to 1 on both axes spans the whole viewport.
    v[0] = TexturedVertex{-1, 1, 1, colour, 0, 0};
    v[1] = TexturedVertex{1, 1, 1, colour, 1, 0};
    v[2] = TexturedVertex{-1, -1, 1, colour, 0, 1};
    v[3] = TexturedVertex{1, -1, 1, colour, 1, 1};
  }
  // The quad has to leave the batch before the matrices return, or they would transform it.
  GraphicsFlush();
  Transform_SetMatrix(kMatrixView, saved[0]);
  Transform_SetMatrix(kMatrixWorld, saved[1]);
  // The stored projection already holds its half-pixel shift.
  const bool halfPixel = Graphics_SetHalfPixel(false);
  Transform_SetMatrix(kMatrixProjection, saved[2]);
  Graphics_SetHalfPixel(halfPixel);
  GPUState::Pop();
}

void Layer_DrawBackgroundElement(const RoomDrawRect& rect, const RoomLayer* layer, const LayerBackground* b) {
  if (b == nullptr || !b->visible) return;
  CSprite* s = Sprite_Get(b->sprite);
  // With no sprite the background is a plain colour, and it fills the whole target instead of the
  // visible rectangle.
  if (s == nullptr) {
    FillTarget(b->blend, b->alpha);
    return;
  }
  float xs = b->xscale, ys = b->yscale;
  if (b->stretch && s->m_width > 0 && s->m_height > 0) {
    // A room 1024 wide and a sprite 256 wide give a scale of 4. The size test above keeps the
    // divisor from being zero.
    xs = static_cast<float>(g_RunRoom->m_width) / static_cast<float>(s->m_width);
    ys = static_cast<float>(g_RunRoom->m_height) / static_cast<float>(s->m_height);
  }
  // The layer's offset places the image's corner, whatever the sprite's origin.
  const int32_t xo = s->m_xOrigin, yo = s->m_yOrigin;
  // This changes the shared sprite itself, so both values must be put back after the draw; a
  // return in between would shift later draws of the sprite.
  s->m_xOrigin = s->m_yOrigin = 0;
  s->DrawTiled(static_cast<int32_t>(b->imageIndex), layer->x, layer->y, xs, ys, b->htiled, b->vtiled,
               static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right - rect.left),
               static_cast<float>(rect.bottom - rect.top), b->blend & 0xFFFFFF, b->alpha);
  s->m_xOrigin = xo;
  s->m_yOrigin = yo;
}

void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t number) {
  if (script == -1) return;
  // The script needs an instance to run as: the global object while the collector is on, otherwise
  // the one kept in the layer state. With neither, it does not run.
  CInstance* self = g_GCEnabled ? reinterpret_cast<CInstance*>(g_GlobalObject) : g_LayerState.scriptInstance;
  if (self == nullptr) return;
  // The surrounding event's context is kept and put back after the script, so the code that goes
  // on from there sees its own values again.
  const EventContext saved = Event_PushContext(EventContext{layerId, type, number});
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  Script_RunWithArgs(script, self, self, 0, &result, ScriptArguments{0, nullptr});
  // The script may have returned a value that holds memory.
  Value_Free(&result);
  Event_PopContext(saved);
}

void SetLayerShader(int32_t shader) {
  if (shader == -1) return;
  Shader* s = Shader_Get(shader);
  // An unknown shader id leaves the current shader in place.
  if (s == nullptr) return;
  // What earlier layers queued must still be drawn with the shader they had.
  GraphicsFlush();
  Shader_Request(s);
  if (Shader_Pending()) Shader_Apply();
}

void ResetLayerShader() {
  // Sends off this layer's vertices while its shader is still active.
  GraphicsFlush();
  Shader_Request(nullptr);
  if (Shader_Pending()) Shader_Apply();
}

// The elements of one layer in list order. Ids are taken first and each is found again before it
// is drawn: Draw events and layer scripts may add, move or free elements on the way.
void DrawLayerElements(Room* room, RoomLayer* layer, const RoomDrawRect& rect, std::vector<int32_t>* ids) {
  // The list works as a stack: this layer's ids go on top, and both ways out cut it back to start,
  // which keeps the memory for the next layer.
  const size_t start = ids->size();
  for (const LayerElement* e = layer->elements.first; e != nullptr; e = e->next) ids->push_back(e->id);
  // Taken before drawing starts, since the layer may be gone by the time it is compared.
  const int32_t layerId = layer->id;
  for (size_t k = start; k < ids->size(); ++k) {
    RoomLayer* holder = nullptr;
    LayerElement* e = Room_FindElement(room, (*ids)[k], &holder);
    // Skips an element that was freed, or moved to another layer, since the ids were taken.
    if (e == nullptr || holder == nullptr || holder->id != layerId) continue;
    switch (e->kind) {
      case kLayerElementBackground:
        Layer_DrawBackgroundElement(rect, holder, static_cast<LayerBackgroundElement*>(e)->data);
        break;
      case kLayerElementInstance: {
        CInstance* i = static_cast<LayerInstanceElement*>(e)->instance;
        if (i != nullptr && i->m_deactivated) {
          ids->resize(start);
          return;
        }
        if (i != nullptr) Instance_Draw(i, true);
        break;
      }
      case kLayerElementOldTilemap:
        Layer_DrawOldTilemapElement(rect, holder, static_cast<LayerOldTilemapElement*>(e));
        break;
      case kLayerElementSprite: Layer_DrawSpriteElement(holder, static_cast<LayerSpriteElement*>(e)); break;
      case kLayerElementTilemap: {
        const auto* t = static_cast<LayerTilemapElement*>(e);
        // The offset comes from holder, which was just looked up; layer may no longer be valid
        // here.
        DrawTilemapCells(rect, t->tileset, t->cells, t->width, t->height, t->mask, t->animationFrame,
                         holder->x + t->x, holder->y + t->y);
        break;
      }
      case kLayerElementParticleSystem:
        ParticleSystem_DrawElement(static_cast<LayerParticleElement*>(e)->system);
        break;
      case kLayerElementTile: Layer_DrawTileElement(rect, holder, static_cast<LayerTileElement*>(e)); break;
      default: break;
    }
  }
  ids->resize(start);
}

// The caller's depth for the span of one draw call.
class CallerDepth {
 public:
  explicit CallerDepth(const CInstance* caller)
      : saved_(caller != nullptr ? Graphics_PushDepth(caller->m_depth) : g_TextureDrawState.depth) {}
  ~CallerDepth() { Graphics_PopDepth(saved_); }
  // A second copy would restore the depth twice.
  CallerDepth(const CallerDepth&) = delete;
  CallerDepth& operator=(const CallerDepth&) = delete;

 private:
  float saved_;
};

RoomDrawRect CurrentView() {
  return RoomDrawRect{g_Transform.visibleLeft, g_Transform.visibleTop, g_Transform.visibleRight,
                      g_Transform.visibleBottom};
}

}  // namespace

bool LayerDraw_RoomHasLayers() { return g_RunRoom != nullptr && g_RunRoom->m_layers.count > 0; }

void LayerDraw_PerformDrawEvent(int32_t sub) {
  WalkLayerInstances([sub](CInstance* i) {
    // Instances whose object has no handler for this event, its own or an inherited one, are
    // passed over.
    if (i->m_object != nullptr && i->m_object->HasEventRecursive(8, sub)) Perform_Event_Object(i, i, 8, sub);
  });
}

void LayerDraw_DrawLayers(const RoomDrawRect& rect) {
  Room* room = g_RunRoom;
  if (room == nullptr) return;
  std::vector<int32_t> ids;
  for (RoomLayer* layer = room->m_layers.last; layer != nullptr;) {
    const int32_t id = layer->id;
    if (layer->visible) {
      RoomDraw_SetDepth(LayerDepth(layer));
      // Kept in a local because the scripts and events below may destroy the layer, and the reset
      // still has to know whether a shader was asked for.
      const int32_t shader = layer->shader;
      SetLayerShader(shader);
      Layer_RunScript(id, layer->beginScript, 8, 0);
      // Looked up after the begin script, which may have removed the layer; then neither its
      // elements nor its end script run.
      if (RoomLayer* still = Room_FindLayerById(room, id)) DrawLayerElements(room, still, rect, &ids);
      if (RoomLayer* still = Room_FindLayerById(room, id)) Layer_RunScript(id, still->endScript, 8, 0);
      // Runs even when the layer has gone, so its shader does not spill onto the next one.
      if (shader != -1) ResetLayerShader();
    }
    RoomLayer* still = Room_FindLayerById(room, id);
    layer = still != nullptr ? still->previous : nullptr;
  }
  // Nothing drawn here stays queued once the caller goes on to change state.
  GraphicsFlush();
}

void LayerDraw_Tilemap(CInstance* caller, int32_t tileset, const uint32_t* cells, int32_t width, int32_t height,
                       uint32_t mask, float frame, float x, float y) {
  // Must outlive the drawing call below, for the quads read the depth while being written.
  CallerDepth depth(caller);
  DrawTilemapCells(CurrentView(), tileset, cells, width, height, mask, frame, x, y);
}

void LayerDraw_Tile(CInstance* caller, int32_t tileset, uint32_t data, int32_t frame, float x, float y) {
  Background* b = Background_Get(tileset);
  if (!TileSetDrawable(b) || b->m_framesPerTile <= 0) return;
  TileUVs uv;
  if (!Tileset_GetTileUVs(b, &uv)) return;
  // The remainder keeps the sign of the frame, so a negative one is moved up: with 4 frames, 5
  // becomes 1 and -1 becomes 3.
  frame %= b->m_framesPerTile;
  if (frame < 0) frame += b->m_framesPerTile;
  const int32_t tile = TileOf(b, data, frame);
  if (tile < 0) return;
  CallerDepth depth(caller);
  if (!uv.batchable) {
    DrawTileGeneral(b, tile, data, x, y);
    return;
  }
  auto* v = static_cast<TexturedVertex*>(Graphics_Batch_AllocVerts(kPrimitiveTriangleList, uv.texture, kVertexFormatTextured, 6));
  // If the batch gives no vertices, the tile is left out.
  if (v != nullptr) PutTileQuad(v, uv, b, tile, data, x, y);
}
