// The background drawing builtins.
#include "draw/background.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/chunk_image.h"
#include "data/ds_builders.h"
#include "data/file_layer.h"
#include "data/line_breaks.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "gfx/bitmap.h"
#include "gfx/device_texture.h"
#include "gfx/image_decode.h"
#include "gfx/readback.h"
#include "gfx/texture_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/constants.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/draw_interface.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/strings.h"
#include "runtime/value.h"
#include "world/world_room.h"

// ---------------------------------------------------------------------------------------------
// The background drawing builtins: in layer games a background index names a sprite, of which
// frame 0 is drawn.

namespace background_builtins {

// Turns script calls that name a background index into calls on the drawing methods of the asset
// behind it. Find resolves the index to a Target, and the handlers and the helpers Stretched,
// Tiled and Part pass the same numbers to whichever pointer in it is set. The plain stretched,
// tiled and part forms supply white and the current draw alpha, while their ext forms read colour
// and alpha from the arguments. Nothing is kept between calls: the asset tables, the draw alpha
// and the current room are looked up at the time of each draw.
constexpr int32_t kWhite = 0xFFFFFF;

// Exactly one of the two is set when the asset exists; a missing one is reported.
struct Target {
  // Both pointers start null, and that empty state is what a failed lookup returns. Target has no
  // destructor, so it frees neither asset.
  Background* background = nullptr;
  CSprite* sprite = nullptr;
  // Lets Find test both pointers in one expression; being explicit, it cannot turn a Target into a
  // number by accident.
  explicit operator bool() const { return background != nullptr || sprite != nullptr; }
};

// Picks the table by LayerGame alone; an index missing from that table is not tried in the other
// one.
Target Find(int32_t index) {
  Target t;
  if (LayerGame) {
    t.sprite = Sprite_Get(index);
  } else {
    t.background = Background_Get(index);
  }
  // The report is made here once, so callers add none of their own. They get the empty Target
  // back, and their null checks then skip the draw.
  if (!t) Error_Report("Trying to draw non-existing background.", false);
  return t;
}

// Gives 0 when there is no current room, so Tiled passes an empty area instead of reading through
// a null pointer.
float RoomWidth() { return g_WorldRoom != nullptr ? static_cast<float>(g_WorldRoom->m_width) : 0.0f; }
float RoomHeight() { return g_WorldRoom != nullptr ? static_cast<float>(g_WorldRoom->m_height) : 0.0f; }

// DrawSimple and Draw are given no colour or alpha here, unlike the calls the other forms make.
RZL_BUILTIN(F_DrawBackground) {
  const Target t = Find(Arg_GetInt32(args, 0));
  if (t.sprite != nullptr) t.sprite->DrawSimple(0, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
  if (t.background != nullptr) t.background->Draw(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
// Goes through Background_DrawExtAt, so scripts and direct callers share one lookup and one
// missing-asset report.
RZL_BUILTIN(F_DrawBackgroundExt) {
  Background_DrawExtAt(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                       Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetInt32(args, 6), Arg_GetFloat(args, 7));
}
// Takes the whole argument list because x, y, width and height sit at 1 to 4 in both forms; colour
// and alpha are parameters because just the ext form has them in its list.
void Stretched(const Target& t, const RValue* args, int32_t colour, float alpha) {
  if (t.sprite != nullptr)
    t.sprite->DrawStretched(0, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                            Arg_GetFloat(args, 4), colour, alpha);
  if (t.background != nullptr)
    t.background->DrawStretched(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                                Arg_GetFloat(args, 4), colour, alpha);
}
RZL_BUILTIN(F_DrawBackgroundStretched) { Stretched(Find(Arg_GetInt32(args, 0)), args, kWhite, Draw_GetAlpha()); }
RZL_BUILTIN(F_DrawBackgroundStretchedExt) {
  Stretched(Find(Arg_GetInt32(args, 0)), args, Arg_GetInt32(args, 5), Arg_GetFloat(args, 6));
}
// The two true flags tile across and down, over the area from (0, 0) to the room's size.
void Tiled(const Target& t, float x, float y, float xs, float ys, int32_t colour, float alpha) {
  if (t.sprite != nullptr)
    t.sprite->DrawTiled(0, x, y, xs, ys, true, true, 0, 0, RoomWidth(), RoomHeight(), colour, alpha);
  if (t.background != nullptr) {
    t.background->DrawTiled(x, y, xs, ys, true, true, 0, 0, RoomWidth(), RoomHeight(), colour, alpha);
  }
}
// Same path as the ext form, with both scales fixed at 1.
RZL_BUILTIN(F_DrawBackgroundTiled) {
  Tiled(Find(Arg_GetInt32(args, 0)), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), 1, 1, kWhite, Draw_GetAlpha());
}
RZL_BUILTIN(F_DrawBackgroundTiledExt) {
  Background_DrawTiledExtAt(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                            Arg_GetFloat(args, 4), Arg_GetInt32(args, 5), Arg_GetFloat(args, 6));
}
// Arguments 1 to 6 are left, top, width, height, x and y in both forms; what differs between them
// comes in as parameters.
void Part(const Target& t, const RValue* args, float xs, float ys, int32_t colour, float alpha) {
  if (t.sprite != nullptr) {
    t.sprite->DrawPart(0, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                       Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), xs, ys, colour, alpha);
  }
  if (t.background != nullptr) {
    t.background->DrawPart(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                           Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), xs, ys, colour, alpha);
  }
}
RZL_BUILTIN(F_DrawBackgroundPart) { Part(Find(Arg_GetInt32(args, 0)), args, 1, 1, kWhite, Draw_GetAlpha()); }
// The scales come first at 7 and 8, then colour at 9 and alpha at 10.
RZL_BUILTIN(F_DrawBackgroundPartExt) {
  Part(Find(Arg_GetInt32(args, 0)), args, Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), Arg_GetInt32(args, 9),
       Arg_GetFloat(args, 10));
}
// Arguments 1 to 9 are the source rectangle, position, scales and angle, 10 to 13 the four
// colours, and 14 the alpha. The sprite call takes the same list with frame 0 put in front.
RZL_BUILTIN(F_DrawBackgroundGeneral) {
  const Target t = Find(Arg_GetInt32(args, 0));
  if (t.sprite != nullptr) {
    t.sprite->DrawGeneral(0, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                          Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8),
                          Arg_GetFloat(args, 9), Arg_GetInt32(args, 10), Arg_GetInt32(args, 11), Arg_GetInt32(args, 12),
                          Arg_GetInt32(args, 13), Arg_GetFloat(args, 14));
  }
  if (t.background != nullptr) {
    t.background->DrawGeneral(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                              Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6),
                              Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), Arg_GetFloat(args, 9),
                              Arg_GetInt32(args, 10), Arg_GetInt32(args, 11), Arg_GetInt32(args, 12),
                              Arg_GetInt32(args, 13), Arg_GetFloat(args, 14));
  }
}

// The third column is the argument count and has to match the highest index a handler reads plus
// one: draw_background_part_ext reads up to 10, so its row says 11.
constexpr BuiltinRow kRows[] = {
    {"draw_background", F_DrawBackground, 3, 0},
    {"draw_background_ext", F_DrawBackgroundExt, 8, 1},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5, 0},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7, 1},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3, 0},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7, 1},
    {"draw_background_part", F_DrawBackgroundPart, 7, 0},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11, 1},
    {"draw_background_general", F_DrawBackgroundGeneral, 15, 1},
};

}  // namespace background_builtins

using namespace background_builtins;

// The sprite's Draw takes the frame first, hence the leading 0; the remaining arguments are the
// same for both kinds of asset.
void Background_DrawExtAt(int32_t index, float x, float y, float xScale, float yScale, float angle, int32_t colour,
                          float alpha) {
  const Target t = Find(index);
  if (t.sprite != nullptr) t.sprite->Draw(0, x, y, xScale, yScale, angle, colour, alpha);
  if (t.background != nullptr) t.background->DrawExt(x, y, xScale, yScale, angle, colour, alpha);
}

// Adds just the lookup in front of Tiled, so an index with no asset is reported and nothing is
// drawn.
void Background_DrawTiledExtAt(int32_t index, float x, float y, float xScale, float yScale, int32_t colour,
                               float alpha) {
  Tiled(Find(index), x, y, xScale, yScale, colour, alpha);
}

void RegisterBackgroundFunctions() { Builtin_AddRows(kRows); }

