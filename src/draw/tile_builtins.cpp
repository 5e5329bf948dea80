// The legacy tile builtins over the running room's tile array: tiles are addressed by id, tile
// layers by depth.
#include "draw/tile_builtins.h"

#include <vector>

#include "draw/background.h"
#include "room/running_room.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"

namespace {

// With no running room the count is 0, so a caller that finds a count above 0 also knows that
// g_RunRoom is not null.
int32_t TileCount() { return g_RunRoom != nullptr ? g_RunRoom->m_tileCount : 0; }

// The tile the id names, or null after reporting it missing.
RoomTile* TileOrReport(const RValue* args) {
  // Having no running room is treated like an unknown id: both give -1 and the same report.
  const int32_t index = g_RunRoom != nullptr ? g_RunRoom->FindTileIndex(Arg_GetInt32(args, 0)) : -1;
  if (index < 0) {
    Error_Report("Tile does not exist.", false);
    return nullptr;
  }
  // The pointer aims into the room's own tile array, so writes through it change the live tile.
  // Use it at once, as the handlers below do, and do not hold it across a call that adds or
  // deletes tiles.
  return &g_RunRoom->m_tiles[index];
}

RZL_BUILTIN(F_TileAdd) {
  // The failure answer is stored first, so both early returns below leave -1. It is replaced only
  // after the tile has been added.
  Result_Real(result, -1);
  const int32_t background = Arg_GetInt32(args, 0);
  if (!Background_Exists(background)) {
    Error_Report("Background does not exist.", false);
    return;
  }
  // Without a running room the call gives -1 with no report, unlike a missing background.
  if (g_RunRoom == nullptr) return;
  // The braces zero every field not set below, the id included.
  RoomTile t{};
  t.background = background;
  t.sourceLeft = Arg_GetInt32(args, 1);
  t.sourceTop = Arg_GetInt32(args, 2);
  t.width = Arg_GetInt32(args, 3);
  t.height = Arg_GetInt32(args, 4);
  t.x = Arg_GetFloat(args, 5);
  t.y = Arg_GetFloat(args, 6);
  t.depth = Arg_GetFloat(args, 7);
  // The script gives no scale, blend, alpha or visibility, so they get fixed values here. Left at
  // zero from the braces, the tile would have no size, no opacity and be hidden.
  t.xscale = t.yscale = 1;
  t.blend = 0xFFFFFF;
  t.alpha = 1;
  t.visible = true;
  const int32_t index = g_RunRoom->AddTile(t);
  // AddTile returns a position in the array, while scripts address tiles by id, so the id is read
  // back from the stored tile. The local t still holds 0 there.
  Result_Real(result, g_RunRoom->m_tiles[index].id);
}
RZL_BUILTIN(F_TileDelete) {
  // With no room this returns silently, whereas an unknown id in a running room is reported.
  if (g_RunRoom == nullptr) return;
  const int32_t index = g_RunRoom->FindTileIndex(Arg_GetInt32(args, 0));
  if (index < 0) {
    Error_Report("Tile does not exist.", false);
    return;
  }
  g_RunRoom->DeleteTile(index);
}
RZL_BUILTIN(F_TileExists) {
  // An unknown id is the ordinary false answer here, so this searches directly instead of using
  // TileOrReport, which would raise an error.
  Result_Bool(result, g_RunRoom != nullptr && g_RunRoom->FindTileIndex(Arg_GetInt32(args, 0)) >= 0);
}
RZL_BUILTIN(F_TileGetCount) { Result_Real(result, TileCount()); }
RZL_BUILTIN(F_TileGetId) {
  const int32_t index = Arg_GetInt32(args, 0);
  // Takes a position, not an id. Valid positions are 0 to count - 1: with 3 tiles, 2 gives the
  // last tile's id and 3 gives -1. The range test also protects the g_RunRoom access, because no
  // position passes when the count is 0.
  Result_Real(result, index >= 0 && index < TileCount() ? g_RunRoom->m_tiles[index].id : -1);
}
RZL_BUILTIN(F_TileGetIds) {
  // This also covers a missing room, so the loop below may use g_RunRoom unchecked. result is left
  // unwritten, and the argument count is not looked at in that case.
  if (TileCount() == 0) return;
  if (argc != 0) {
    Error_Report("Incorrect argument count", false);
    return;
  }
  // The ids are collected as doubles because Result_RealArray is given an array of doubles.
  std::vector<double> ids;
  for (int32_t i = 0; i < g_RunRoom->m_tileCount; ++i) ids.push_back(g_RunRoom->m_tiles[i].id);
  Result_RealArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}
RZL_BUILTIN(F_TileGetIdsAtDepth) {
  if (TileCount() == 0) return;
  const double depth = Arg_GetFloat(args, 0);
  std::vector<double> ids;
  for (int32_t i = 0; i < g_RunRoom->m_tileCount; ++i) {
    // The comparison is exact, with no tolerance: a tile at depth 10.5 is not found by asking for
    // 10.
    if (static_cast<double>(g_RunRoom->m_tiles[i].depth) == depth) ids.push_back(g_RunRoom->m_tiles[i].id);
  }
  // When no tile matches, the script gets a one-element array holding 0 rather than an empty one,
  // so a length of 1 does not by itself mean that a tile was found.
  if (ids.empty()) ids.push_back(0);
  Result_RealArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}

// Getters answer 0 for a missing tile (reported).
template <typename Field>
void Get(RValue& result, const RValue* args, Field field) {
  // The 0 is stored before the lookup and overwritten only when the tile is found. Each getter
  // below supplies just the lambda that picks its field.
  Result_Real(result, 0);
  if (const RoomTile* t = TileOrReport(args)) Result_Real(result, field(*t));
}
RZL_BUILTIN(F_TileGetX) {
  Get(result, args, [](const RoomTile& t) { return double{t.x}; });
}
RZL_BUILTIN(F_TileGetY) {
  Get(result, args, [](const RoomTile& t) { return double{t.y}; });
}
RZL_BUILTIN(F_TileGetLeft) {
  // Braces refuse a narrowing conversion, and int to double counts as one for a value not known at
  // compile time. Multiplying by 1.0 makes the expression a double first. The float fields need no
  // such step.
  Get(result, args, [](const RoomTile& t) { return double{1.0 * t.sourceLeft}; });
}
RZL_BUILTIN(F_TileGetTop) {
  Get(result, args, [](const RoomTile& t) { return double{1.0 * t.sourceTop}; });
}
RZL_BUILTIN(F_TileGetWidth) {
  Get(result, args, [](const RoomTile& t) { return double{1.0 * t.width}; });
}
RZL_BUILTIN(F_TileGetHeight) {
  Get(result, args, [](const RoomTile& t) { return double{1.0 * t.height}; });
}
RZL_BUILTIN(F_TileGetDepth) {
  Get(result, args, [](const RoomTile& t) { return double{t.depth}; });
}
RZL_BUILTIN(F_TileGetVisible) {
  // The flag is returned as the number 1 or 0, not as a boolean value.
  Get(result, args, [](const RoomTile& t) { return t.visible ? 1.0 : 0.0; });
}
RZL_BUILTIN(F_TileGetXScale) {
  Get(result, args, [](const RoomTile& t) { return double{t.xscale}; });
}
RZL_BUILTIN(F_TileGetYScale) {
  Get(result, args, [](const RoomTile& t) { return double{t.yscale}; });
}
RZL_BUILTIN(F_TileGetBlend) {
  Get(result, args, [](const RoomTile& t) { return double{1.0 * t.blend}; });
}
RZL_BUILTIN(F_TileGetAlpha) {
  Get(result, args, [](const RoomTile& t) { return double{t.alpha}; });
}
RZL_BUILTIN(F_TileGetBackground) {
  Get(result, args, [](const RoomTile& t) { return double{1.0 * t.background}; });
}

RZL_BUILTIN(F_TileSetPosition) {
  // The setters share this pattern: an unknown id is reported and nothing is changed. They never
  // write result.
  if (RoomTile* t = TileOrReport(args)) {
    t->x = Arg_GetFloat(args, 1);
    t->y = Arg_GetFloat(args, 2);
  }
}
RZL_BUILTIN(F_TileSetVisible) {
  if (RoomTile* t = TileOrReport(args)) t->visible = Arg_GetBool(args, 1);
}
RZL_BUILTIN(F_TileSetBackground) {
  // The background index is stored without the Background_Exists check that F_TileAdd makes.
  if (RoomTile* t = TileOrReport(args)) t->background = Arg_GetInt32(args, 1);
}
RZL_BUILTIN(F_TileSetRegion) {
  // All four numbers of the source rectangle are replaced together, in the order F_TileAdd takes
  // them.
  if (RoomTile* t = TileOrReport(args)) {
    t->sourceLeft = Arg_GetInt32(args, 1);
    t->sourceTop = Arg_GetInt32(args, 2);
    t->width = Arg_GetInt32(args, 3);
    t->height = Arg_GetInt32(args, 4);
  }
}
// The array keeps its order: the room's drawing sorts the tiles.
RZL_BUILTIN(F_TileSetDepth) {
  if (RoomTile* t = TileOrReport(args)) t->depth = Arg_GetFloat(args, 1);
}
RZL_BUILTIN(F_TileSetScale) {
  if (RoomTile* t = TileOrReport(args)) {
    t->xscale = Arg_GetFloat(args, 1);
    t->yscale = Arg_GetFloat(args, 2);
  }
}
RZL_BUILTIN(F_TileSetBlend) {
  if (RoomTile* t = TileOrReport(args)) t->blend = Arg_GetInt32(args, 1);
}
RZL_BUILTIN(F_TileSetAlpha) {
  if (RoomTile* t = TileOrReport(args)) t->alpha = Arg_GetFloat(args, 1);
}

RZL_BUILTIN(F_TileLayerHide) {
  // The layer builtins take a depth instead of a tile id and leave the search for matching tiles
  // to the room. With no running room they do nothing and report nothing.
  if (g_RunRoom != nullptr) g_RunRoom->HideTileLayer(Arg_GetFloat(args, 0));
}
RZL_BUILTIN(F_TileLayerShow) {
  if (g_RunRoom != nullptr) g_RunRoom->ShowTileLayer(Arg_GetFloat(args, 0));
}
RZL_BUILTIN(F_TileLayerDelete) {
  if (g_RunRoom != nullptr) g_RunRoom->DeleteTileLayer(Arg_GetFloat(args, 0));
}
RZL_BUILTIN(F_TileLayerShift) {
  if (g_RunRoom != nullptr)
    g_RunRoom->ShiftTileLayer(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
RZL_BUILTIN(F_TileLayerDeleteAt) {
  if (g_RunRoom != nullptr)
    g_RunRoom->DeleteTilesAt(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
RZL_BUILTIN(F_TileLayerDepth) {
  if (g_RunRoom != nullptr) g_RunRoom->SetTileLayerDepth(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}
RZL_BUILTIN(F_TileLayerFind) {
  // Stands as the answer when there is no room or no tile is found. Neither case is reported.
  Result_Real(result, -1);
  if (g_RunRoom == nullptr) return;
  const int32_t index = g_RunRoom->FindTileInLayer(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
  // The room answers with an array position, which is turned into the tile's id so that the script
  // can pass it to the other tile builtins.
  if (index >= 0 && index < g_RunRoom->m_tileCount) Result_Real(result, g_RunRoom->m_tiles[index].id);
}

// The third number has to cover every argument the handler reads: F_TileAdd reads args[0] to
// args[7], hence 8.
constexpr BuiltinRow kRows[] = {
    {"tile_add", &F_TileAdd, 8, 0},
    {"tile_delete", &F_TileDelete, 1, 0},
    {"tile_exists", &F_TileExists, 1, 0},
    {"tile_get_count", &F_TileGetCount, 0, 0},
    {"tile_get_id", &F_TileGetId, 1, 0},
    {"tile_get_ids", &F_TileGetIds, 0, 0},
    {"tile_get_ids_at_depth", &F_TileGetIdsAtDepth, 1, 0},
    {"tile_get_x", &F_TileGetX, 1, 0},
    {"tile_get_y", &F_TileGetY, 1, 0},
    {"tile_get_left", &F_TileGetLeft, 1, 0},
    {"tile_get_top", &F_TileGetTop, 1, 0},
    {"tile_get_width", &F_TileGetWidth, 1, 0},
    {"tile_get_height", &F_TileGetHeight, 1, 0},
    {"tile_get_depth", &F_TileGetDepth, 1, 0},
    {"tile_get_visible", &F_TileGetVisible, 1, 0},
    {"tile_get_xscale", &F_TileGetXScale, 1, 0},
    {"tile_get_yscale", &F_TileGetYScale, 1, 0},
    {"tile_get_blend", &F_TileGetBlend, 1, 0},
    {"tile_get_alpha", &F_TileGetAlpha, 1, 0},
    {"tile_get_background", &F_TileGetBackground, 1, 0},
    {"tile_set_position", &F_TileSetPosition, 3, 0},
    {"tile_set_visible", &F_TileSetVisible, 2, 0},
    {"tile_set_background", &F_TileSetBackground, 2, 0},
    {"tile_set_region", &F_TileSetRegion, 5, 0},
    {"tile_set_depth", &F_TileSetDepth, 2, 0},
    {"tile_set_scale", &F_TileSetScale, 3, 0},
    {"tile_set_blend", &F_TileSetBlend, 2, 1},
    {"tile_set_alpha", &F_TileSetAlpha, 2, 0},
    {"tile_layer_hide", &F_TileLayerHide, 1, 0},
    {"tile_layer_show", &F_TileLayerShow, 1, 0},
    {"tile_layer_delete", &F_TileLayerDelete, 1, 0},
    {"tile_layer_shift", &F_TileLayerShift, 3, 0},
    {"tile_layer_delete_at", &F_TileLayerDeleteAt, 3, 0},
    {"tile_layer_depth", &F_TileLayerDepth, 2, 0},
    {"tile_layer_find", &F_TileLayerFind, 3, 0},
};

}  // namespace

void Tile_RegisterFunctions() { Builtin_AddRows(kRows); }
