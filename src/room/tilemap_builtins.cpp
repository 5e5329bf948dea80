// The tile data words and the tilemap elements: making tilemaps, reading and writing their cells
// by cell or by room position, their masks and the global one.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "room/layers.h"
#include "room/running_room.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/draw_interface.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

// Scripts call these handlers to take apart and build packed tile words and to work on tilemap
// elements of the target room. Each handler writes its failure result first, then checks its
// argument count, so an early return already carries the right answer. Element handlers resolve an
// id through TilemapArg, while the pixel handlers go on through CellAtPixel, which turns a room
// position into a column and row using the tile set's tile size. Cells are one row-major array of
// words, and code that writes them calls LayerTilemap_OwnCells first. The global mask in
// g_LayerState is shared by all tilemaps and joins each element's own mask when an index is
// checked.
constexpr uint32_t kTileIndexBits = 0x7FFFF;
// The three flags are bits 28, 29 and 30, well clear of the 19 index bits (0 to 524287), so a flag
// and an index can be changed independently.
constexpr uint32_t kTileMirror = 0x10000000;
constexpr uint32_t kTileFlip = 0x20000000;
constexpr uint32_t kTileRotate = 0x40000000;
// A script's tilemap may not ask for more cells than this (a 4096 x 4096 grid, 64 MiB of words).
constexpr int64_t kMaxTilemapCells = int64_t{1} << 24;

// Reports a wrong count with the caller's text and returns false; the caller then returns at once,
// leaving the default result it has already written.
bool CountIs(int32_t argc, int32_t expected, const char* text) {
  if (argc == expected) return true;
  Error_Display(text, false);
  return false;
}

// Reads the argument as signed and keeps its bit pattern, so -1 becomes 0xFFFFFFFF. Words that
// ResultWord handed out as negative numbers therefore come back with the same bits.
uint32_t Word(const RValue* args, int32_t i) { return static_cast<uint32_t>(Arg_GetInt32(args, i)); }

// The word goes out as a signed number: 0x80000000 reaches the script as -2147483648. The tile_set
// functions use this form, unlike the cell and mask getters.
void ResultWord(RValue& result, uint32_t word) { Result_Real(result, static_cast<int32_t>(word)); }
// Keeps the value non-negative: 0x80000000 reaches the script as 2147483648. That leaves -1 free
// to mean failure in the getters that use it.
void ResultUnsigned(RValue& result, uint32_t word) { Result_Real(result, static_cast<double>(word)); }

// The tilemap named by an element id of the target room, and its layer.
LayerTilemapElement* TilemapArg(const RValue* args, int32_t i, RoomLayer** layerOut = nullptr) {
  RoomLayer* layer = nullptr;
  LayerElement* e = Room_FindElement(Layer_GetTargetRoom(), Arg_GetInt32(args, i), &layer);
  // An element of another kind counts as missing, which is what makes the cast below valid.
  // layerOut is written only on success, so callers start it at null.
  if (e == nullptr || e->kind != kLayerElementTilemap) return nullptr;
  if (layerOut != nullptr) *layerOut = layer;
  return static_cast<LayerTilemapElement*>(e);
}

// A string argument is looked up as a layer name and anything else as a layer id. Without a target
// room the answer is null, so a caller that gets a layer also knows the room exists.
RoomLayer* LayerArg(const RValue* args, int32_t i) {
  Room* room = Layer_GetTargetRoom();
  if (room == nullptr) return nullptr;
  if (args[i].Kind() == VALUE_STRING) return Room_FindLayerByName(room, Arg_GetString(args, i));
  return Room_FindLayerById(room, Arg_GetInt32(args, i));
}

// The index the checks and drawing use: masked by the element and the global mask.
uint32_t MaskedIndex(const LayerTilemapElement* t, uint32_t data) {
  // A bit must survive all three masks to count. With an element mask of 0xFF and a global mask
  // that lets everything through, the word 0x200001FF gives index 0xFF: the flag and the ninth
  // index bit both drop out.
  return data & t->mask & g_LayerState.tileMask & kTileIndexBits;
}

// The count is tested for being positive before the cast, since a negative count would turn into a
// huge unsigned limit. A set of 16 tiles accepts 0 to 15; an empty set accepts nothing.
bool IndexFits(const TilesetInfo& set, uint32_t index) {
  return set.tileCount > 0 && index < static_cast<uint32_t>(set.tileCount);
}

// ---------------------------------------------------------------------------------------------
// Tile data words

uint32_t WithFlag(uint32_t data, uint32_t bit, bool on) { return on ? (data | bit) : (data & ~bit); }

// Clears just the index bits, so flags and other high bits survive: 0x20000005 becomes 0x20000000,
// which tile_get_empty reports as empty.
RZL_BUILTIN(F_TileSetEmpty) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "tile_set_empty() - wrong number of arguments")) return;
  ResultWord(result, Word(args, 0) & ~kTileIndexBits);
}

// The old index is cleared before the new one is merged in; a plain OR of 2 over 5 would give 7.
// With data 0x10000005 and index 2 the result is 0x10000002.
RZL_BUILTIN(F_TileSetIndex) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "tile_set_index() - wrong number of arguments")) return;
  // The index is not masked: a large one reaches the flags.
  ResultWord(result, Word(args, 1) | (Word(args, 0) & ~kTileIndexBits));
}

// Shared body of the three flag setters. The switch counts as on above 0.5, so exactly 0.5 clears
// the bit. The changed word is returned; no tilemap is touched until the script stores it.
void SetFlag(RValue& result, int32_t argc, const RValue* args, uint32_t bit, const char* countText) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, countText)) return;
  ResultWord(result, WithFlag(Word(args, 0), bit, Arg_GetReal(args, 1) > 0.5));
}

RZL_BUILTIN(F_TileSetFlip) { SetFlag(result, argc, args, kTileFlip, "tile_set_flip() - wrong number of arguments"); }
RZL_BUILTIN(F_TileSetMirror) {
  SetFlag(result, argc, args, kTileMirror, "tile_set_mirror() - wrong number of arguments");
}
RZL_BUILTIN(F_TileSetRotate) {
  SetFlag(result, argc, args, kTileRotate, "tile_set_rotate() - wrong number of arguments");
}

// Emptiness depends on the index alone, so a flipped or rotated word with index 0 still gives 1.
// Neither the element mask nor the global mask takes part.
RZL_BUILTIN(F_TileGetEmpty) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "tilemap_tile_get_empty() - wrong number of arguments")) return;
  Result_Real(result, (Word(args, 0) & kTileIndexBits) == 0 ? 1 : 0);
}

RZL_BUILTIN(F_TileGetIndex) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "tilemap_tile_get_index() - wrong number of arguments")) return;
  Result_Real(result, Word(args, 0) & kTileIndexBits);
}

// Shared body of the three flag getters: 1 or 0 for the bit, and -1 when the argument count is
// wrong, so a script can tell failure from a clear flag.
void GetFlag(RValue& result, int32_t argc, const RValue* args, uint32_t bit, const char* countText) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, countText)) return;
  Result_Real(result, (Word(args, 0) & bit) != 0 ? 1 : 0);
}

RZL_BUILTIN(F_TileGetFlip) {
  GetFlag(result, argc, args, kTileFlip, "tilemap_tile_get_flip() - wrong number of arguments");
}
RZL_BUILTIN(F_TileGetMirror) {
  GetFlag(result, argc, args, kTileMirror, "tilemap_tile_get_mirror() - wrong number of arguments");
}
RZL_BUILTIN(F_TileGetRotate) {
  GetFlag(result, argc, args, kTileRotate, "tilemap_tile_get_rotate() - wrong number of arguments");
}

// Takes effect for every tilemap at the next check through MaskedIndex; stored cells keep their
// full words. The result stays -1 even when the mask was set.
RZL_BUILTIN(F_TilemapSetGlobalMask) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "tilemap_set_global_mask() - wrong number of arguments")) return;
  g_LayerState.tileMask = Arg_GetUInt32(args, 0);
}

RZL_BUILTIN(F_TilemapGetGlobalMask) {
  Result_Real(result, -1);
  if (!CountIs(argc, 0, "tilemap_get_global_mask() - wrong number of arguments")) return;
  ResultUnsigned(result, g_LayerState.tileMask);
}

// ---------------------------------------------------------------------------------------------
// Tilemap elements

RZL_BUILTIN(F_LayerTilemapCreate) {
  Result_Real(result, -1);
  if (!CountIs(argc, 6, "layer_tilemap_create() - wrong number of arguments")) return;
  Room* room = Layer_GetTargetRoom();
  RoomLayer* layer = LayerArg(args, 0);
  // A non-null layer also proves that room is non-null, because LayerArg gives null without a
  // target room.
  if (layer == nullptr) {
    DebugConsole.Output(
        "layer_tilemap_create() - could not find specified "
        "layer in current room\n");
    return;
  }
  // The size is in cells. The product below is taken in 64 bits so it cannot wrap before the
  // comparison: 4096 x 4096 is 16777216 and just passes, 4097 x 4096 is 16781312 and is refused.
  const int32_t width = Arg_GetInt32(args, 4);
  const int32_t height = Arg_GetInt32(args, 5);
  // A size from a script never decides an allocation unchecked.
  if (width < 0 || height < 0 || int64_t{width} * height > kMaxTilemapCells) {
    DebugConsole.Output("layer_tilemap_create() - tilemap size out of range\n");
    return;
  }
  // The element is taken from the pool only after the layer and size have passed, so the refusals
  // above have nothing to give back.
  LayerTilemapElement* t = LayerElementPool_AllocTilemap();
  t->x = Arg_GetFloat(args, 1);
  t->y = Arg_GetFloat(args, 2);
  t->tileset = Arg_GetInt32(args, 3);
  t->width = width;
  t->height = height;
  // Lets through every bit but the top one, so the index and all three flags count until
  // tilemap_set_mask narrows them.
  t->mask = 0x7FFFFFFF;
  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  // A map with a zero side gets no array. The cell functions test for null cells before they
  // index, and tilemap_set reports this case as a 0 by 0 map.
  if (cells > 0) {
    t->cells = static_cast<uint32_t*>(MEMORY_ALLOC(cells * sizeof(uint32_t), true));
    // Records that the array belongs to this element, as it was allocated for it alone.
    t->ownsCells = true;
  }
  // The script gets whatever Layer_AddElement returns. The last argument is true only when the
  // target room is the one now running.
  Result_Real(result, Layer_AddElement(room, layer, t, room == g_RunRoom));
}

RZL_BUILTIN(F_LayerTilemapDestroy) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "layer_tilemap_destroy() - wrong number of arguments")) return;
  Layer_DestroyElement(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), true, false);
}

RZL_BUILTIN(F_LayerTilemapGetId) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "layer_tilemap_get_id() - wrong number of arguments")) return;
  RoomLayer* layer = LayerArg(args, 0);
  if (layer == nullptr) {
    DebugConsole.Output("layer_tilemap_get_id() - specified tilemap not found\n");
    return;
  }
  // The tilemap is found by the layer's own name: the element must be named like its layer. An
  // unnamed layer, or a match of another kind, leaves -1.
  const LayerElement* e = layer->name != nullptr ? Layer_FindElementByName(layer, layer->name) : nullptr;
  if (e != nullptr && e->kind == kLayerElementTilemap) Result_Real(result, e->id);
}

// Searches just the given layer, whereas TilemapArg searches the whole target room, so a tilemap
// on another layer gives 0 here. Failures also give 0 rather than -1.
RZL_BUILTIN(F_LayerTilemapExists) {
  Result_Real(result, 0);
  if (!CountIs(argc, 2, "layer_tilemap_exists() - wrong number of arguments")) return;
  RoomLayer* layer = LayerArg(args, 0);
  if (layer == nullptr) {
    DebugConsole.Output("layer_tilemap_exists() - specified tilemap not found\n");
    return;
  }
  const LayerElement* e = Layer_FindElementById(layer, Arg_GetInt32(args, 1));
  if (e != nullptr && e->kind == kLayerElementTilemap) Result_Real(result, 1);
}

// Changes only the tile set's index. The cells keep their words and are not checked against the
// new set's tile count. As with tilemap_x and tilemap_y, the result is -1 even on success.
RZL_BUILTIN(F_TilemapTileset) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "tilemap_tileset() - wrong number of arguments")) return;
  if (LayerTilemapElement* t = TilemapArg(args, 0)) t->tileset = Arg_GetInt32(args, 1);
}

// The position is relative to the layer: CellAtPixel adds the layer's own offset to it.
RZL_BUILTIN(F_TilemapX) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "tilemap_x() - wrong number of arguments")) return;
  if (LayerTilemapElement* t = TilemapArg(args, 0)) t->x = Arg_GetFloat(args, 1);
}

RZL_BUILTIN(F_TilemapY) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "tilemap_y() - wrong number of arguments")) return;
  if (LayerTilemapElement* t = TilemapArg(args, 0)) t->y = Arg_GetFloat(args, 1);
}

enum TilemapField : int32_t { kFieldTileset, kFieldWidth, kFieldHeight, kFieldX, kFieldY };

// Shared body of the plain getters. Width and height are counted in cells, not pixels, and x and y
// leave out the layer's offset. Since a tilemap may really lie at -1, that result alone does not
// prove a failure for x or y.
void GetField(RValue& result, int32_t argc, const RValue* args, TilemapField f, const char* countText) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, countText)) return;
  const LayerTilemapElement* t = TilemapArg(args, 0);
  if (t == nullptr) return;
  switch (f) {
    case kFieldTileset: Result_Real(result, t->tileset); break;
    case kFieldWidth: Result_Real(result, t->width); break;
    case kFieldHeight: Result_Real(result, t->height); break;
    case kFieldX: Result_Real(result, t->x); break;
    case kFieldY: Result_Real(result, t->y); break;
  }
}

RZL_BUILTIN(F_TilemapGetTileset) {
  GetField(result, argc, args, kFieldTileset, "tilemap_get_tileset() - wrong number of arguments");
}
RZL_BUILTIN(F_TilemapGetWidth) {
  GetField(result, argc, args, kFieldWidth, "tilemap_get_width() - wrong number of arguments");
}
RZL_BUILTIN(F_TilemapGetHeight) {
  GetField(result, argc, args, kFieldHeight, "tilemap_get_height() - wrong number of arguments");
}
RZL_BUILTIN(F_TilemapGetX) { GetField(result, argc, args, kFieldX, "tilemap_get_x() - wrong number of arguments"); }
RZL_BUILTIN(F_TilemapGetY) { GetField(result, argc, args, kFieldY, "tilemap_get_y() - wrong number of arguments"); }

// Shared body of the two tile size getters. The size belongs to the tile set, so it needs a
// tilemap whose tile set can be found; fn is the script name put into both messages.
void GetTileSize(RValue& result, int32_t argc, const RValue* args, bool width, const char* fn) {
  Result_Real(result, -1);
  char text[96];
  std::snprintf(text, sizeof text, "%s() - wrong number of arguments", fn);
  if (!CountIs(argc, 1, text)) return;
  const LayerTilemapElement* t = TilemapArg(args, 0);
  if (t == nullptr) return;
  TilesetInfo set;
  if (!g_Draw.backgroundTileset(t->tileset, &set)) {
    std::snprintf(text, sizeof text, "%s() - could not find tileset for this map", fn);
    Error_Display(text, false);
    return;
  }
  Result_Real(result, width ? set.tileWidth : set.tileHeight);
}

RZL_BUILTIN(F_TilemapGetTileWidth) { GetTileSize(result, argc, args, true, "tilemap_get_tile_width"); }
RZL_BUILTIN(F_TilemapGetTileHeight) { GetTileSize(result, argc, args, false, "tilemap_get_tile_height"); }

RZL_BUILTIN(F_TilemapSet) {
  Result_BoolValue(result, false);
  if (!CountIs(argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
  LayerTilemapElement* t = TilemapArg(args, 0);
  if (t == nullptr) {
    DebugConsole.Output("tilemap_set() - couldn't find specified tilemap\n");
    return;
  }
  if (t->cells == nullptr) {
    DebugConsole.Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    return;
  }
  const uint32_t data = Word(args, 1);
  const int32_t cx = Arg_GetInt32(args, 2);
  const int32_t cy = Arg_GetInt32(args, 3);
  // A cell outside the map is refused without a message, and the result stays false. This check
  // must stay ahead of the write, as nothing later clamps the column or row.
  if (cx < 0 || cx >= t->width || cy < 0 || cy >= t->height) return;
  TilesetInfo set;
  // The index is checked only when the tile set can be found; without one the word is stored
  // unchecked. The pixel version is stricter and fails in CellAtPixel when the set is missing.
  if (g_Draw.backgroundTileset(t->tileset, &set) && !IndexFits(set, MaskedIndex(t, data))) {
    DebugConsole.Output("tilemap_set() - tile index outside tile set size\n");
    return;
  }
  // Has to come before the write, and t->cells is read again after it, so do not carry a cell
  // pointer across this call.
  LayerTilemap_OwnCells(t);
  // The whole word is stored, not the masked index that was checked. Rows follow one another: in a
  // map 10 cells wide, column 3 of row 2 is cell 3 + 2 * 10 = 23.
  t->cells[cx + cy * t->width] = data;
  Result_BoolValue(result, true);
}

// The cell under a room position: false (after the report) when the tilemap, its cells or its
// tile set are missing, or when the position lies outside it; the column and row unclamped.
struct PixelCell {
  // Stays null unless CellAtPixel returned true, so read the struct only after that answer.
  LayerTilemapElement* tilemap = nullptr;
  // Filled during the lookup, so that tilemap_set_at_pixel can check its index without asking for
  // the tile set again.
  TilesetInfo set;
  int32_t column = 0;
  int32_t row = 0;
};

// Expects the tilemap's id in args[0]; the position is passed separately because its argument
// slots differ between callers. lineBreak only decides whether the error texts end in a line
// break. A position outside the map returns false without a message.
bool CellAtPixel(const RValue* args, float x, float y, const char* fn, bool lineBreak, PixelCell* out) {
  RoomLayer* layer = nullptr;
  LayerTilemapElement* t = TilemapArg(args, 0, &layer);
  char text[112];
  if (t == nullptr || layer == nullptr) {
    DebugConsole.Output("%s() - couldn't find specified tilemap\n", fn);
    return false;
  }
  const char* end = lineBreak ? "\n" : "";
  if (t->cells == nullptr) {
    std::snprintf(text, sizeof text, "%s() - tilemap element corrupted%s", fn, end);
    Error_Display(text, false);
    return false;
  }
  if (!g_Draw.backgroundTileset(t->tileset, &out->set)) {
    std::snprintf(text, sizeof text, "%s() - could not find tileset for this map%s", fn, end);
    Error_Display(text, false);
    return false;
  }
  // Makes the position relative to the map's top left corner. With a layer at 100, a tilemap at 10
  // and x = 150, dx is 40; tiles 16 wide put that in column 2, as 40 / 16 is 2.5.
  const float dx = x - (t->x + layer->x);
  const float dy = y - (t->y + layer->y);
  // Converted to float before multiplying, so a large map cannot overflow an int32.
  const float spanX = static_cast<float>(out->set.tileWidth) * static_cast<float>(t->width);
  const float spanY = static_cast<float>(out->set.tileHeight) * static_cast<float>(t->height);
  // Written as a negated test so that NaN is refused too. The far edge is outside: 10 columns of
  // 16 pixels take dx from 0 up to but not including 160. A zero tile size or map side gives an
  // empty span, so the divisions below are never reached with zero.
  if (!(dx >= 0 && dx < spanX && dy >= 0 && dy < spanY)) return false;
  out->tilemap = t;
  // Multiplying by a rounded reciprocal can lift a dx just short of the far edge to a column equal
  // to the width, which is why cell access goes through ClampedCell.
  out->column = static_cast<int32_t>(std::floor(dx * (1.0f / static_cast<float>(out->set.tileWidth))));
  out->row = static_cast<int32_t>(std::floor(dy * (1.0f / static_cast<float>(out->set.tileHeight))));
  return true;
}

// Expects high to be 0 or more. Maps with a zero side would give -1, but CellAtPixel has already
// refused them.
int32_t Clamp(int32_t v, int32_t high) { return v < 0 ? 0 : (v > high ? high : v); }

// Call it only after CellAtPixel succeeded, since it relies on a non-null tilemap and cells. The
// returned pointer leads straight into the cell array, for reading and for writing.
uint32_t* ClampedCell(const PixelCell& c) {
  const LayerTilemapElement* t = c.tilemap;
  return &t->cells[Clamp(c.column, t->width - 1) + Clamp(c.row, t->height - 1) * t->width];
}

RZL_BUILTIN(F_TilemapSetAtPixel) {
  Result_BoolValue(result, false);
  if (!CountIs(argc, 4, "tilemap_set_at_pixel() - wrong number of arguments")) return;
  PixelCell c;
  if (!CellAtPixel(args, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), "tilemap_set_at_pixel", true, &c)) return;
  const uint32_t data = Word(args, 1);
  // Refused before LayerTilemap_OwnCells, so a bad index leaves the tilemap entirely as it was.
  if (!IndexFits(c.set, MaskedIndex(c.tilemap, data))) {
    DebugConsole.Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
    return;
  }
  // The cell pointer is taken only after this call, so it points into the array the element holds
  // from then on.
  LayerTilemap_OwnCells(c.tilemap);
  *ClampedCell(c) = data;
  Result_BoolValue(result, true);
}

// Returns the stored word with no mask applied, flags included. As the word goes out unsigned, -1
// can only mean a failure or a cell outside the map.
RZL_BUILTIN(F_TilemapGet) {
  Result_Real(result, -1);
  if (!CountIs(argc, 3, "tilemap_get() - wrong number of arguments")) return;
  const LayerTilemapElement* t = TilemapArg(args, 0);
  if (t == nullptr) {
    DebugConsole.Output("tilemap_get() - couldn't find specified tilemap\n");
    return;
  }
  if (t->cells == nullptr) {
    Error_Display("tilemap_get() - tilemap element corrupted", false);
    return;
  }
  const int32_t cx = Arg_GetInt32(args, 1);
  const int32_t cy = Arg_GetInt32(args, 2);
  if (cx < 0 || cx >= t->width || cy < 0 || cy >= t->height) return;
  ResultUnsigned(result, t->cells[cx + cy * t->width]);
}

// Gives the same unmasked, unsigned word as tilemap_get, and -1 when the position misses the map.
RZL_BUILTIN(F_TilemapGetAtPixel) {
  Result_Real(result, -1);
  if (!CountIs(argc, 3, "tilemap_get_at_pixel() - wrong number of arguments")) return;
  PixelCell c;
  if (CellAtPixel(args, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), "tilemap_get_at_pixel", false, &c)) {
    ResultUnsigned(result, *ClampedCell(c));
  }
}

// Reports the column as CellAtPixel computed it, without reading the cell; -1 means the position
// or the tilemap was no good.
RZL_BUILTIN(F_TilemapGetCellXAtPixel) {
  Result_Real(result, -1);
  if (!CountIs(argc, 3, "tilemap_get_cell_x_at_pixel() - wrong number of arguments")) return;
  PixelCell c;
  if (CellAtPixel(args, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), "tilemap_get_cell_x_at_pixel", false, &c)) {
    Result_Real(result, c.column);
  }
}

RZL_BUILTIN(F_TilemapGetCellYAtPixel) {
  Result_Real(result, -1);
  if (!CountIs(argc, 3, "tilemap_get_cell_y_at_pixel() - wrong number of arguments")) return;
  PixelCell c;
  if (CellAtPixel(args, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), "tilemap_get_cell_y_at_pixel", false, &c)) {
    Result_Real(result, c.row);
  }
}

// Fills every cell with the same word, flags included and with no check against the tile set. The
// result is -1 even after a successful fill.
RZL_BUILTIN(F_TilemapClear) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "tilemap_clear() - wrong number of arguments")) return;
  LayerTilemapElement* t = TilemapArg(args, 0);
  if (t == nullptr) return;
  if (t->cells == nullptr) {
    Error_Display("tilemap_clear() - tilemap element corrupted", false);
    return;
  }
  LayerTilemap_OwnCells(t);
  const uint32_t data = Word(args, 1);
  // Both sides are widened before multiplying, so the count is not computed in 32-bit signed
  // arithmetic.
  const size_t cells = static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
  for (size_t k = 0; k < cells; ++k) t->cells[k] = data;
}

// Only the mask changes; cells keep bits it hides, and a wider mask brings them back. It affects
// the index checks of tilemap_set and tilemap_set_at_pixel and is handed to the drawing call.
RZL_BUILTIN(F_TilemapSetMask) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "tilemap_set_mask() - wrong number of arguments")) return;
  LayerTilemapElement* t = TilemapArg(args, 0);
  if (t == nullptr) {
    DebugConsole.Output("tilemap_set_mask() - couldn't find specified tilemap\n");
    return;
  }
  t->mask = Arg_GetUInt32(args, 1);
}

// An untouched tilemap made by layer_tilemap_create reports 2147483647, its starting mask.
RZL_BUILTIN(F_TilemapGetMask) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "tilemap_get_mask() - wrong number of arguments")) return;
  const LayerTilemapElement* t = TilemapArg(args, 0);
  if (t == nullptr) {
    DebugConsole.Output("tilemap_get_mask() - couldn't find specified tilemap\n");
    return;
  }
  ResultUnsigned(result, t->mask);
}

RZL_BUILTIN(F_TilemapGetFrame) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "tilemap_get_frame() - wrong number of arguments")) return;
  const LayerTilemapElement* t = TilemapArg(args, 0);
  if (t == nullptr) {
    DebugConsole.Output("tilemap_get_frame() - couldn't find specified tilemap\n");
    return;
  }
  Result_Real(result, t->animationFrame);
}

// Draws at the position given by the script; neither the element's x and y nor its layer's offset
// is added here. The element's mask and current animation frame are passed along with the raw
// cells.
RZL_BUILTIN(F_DrawTilemap) {
  Result_Real(result, -1);
  if (!CountIs(argc, 3, "draw_tilemap() - wrong number of arguments")) return;
  const LayerTilemapElement* t = TilemapArg(args, 0);
  if (t == nullptr) {
    DebugConsole.Output("draw_tilemap() - couldn't find specified tilemap\n");
    return;
  }
  if (t->cells == nullptr) {
    Error_Display("draw_tilemap() - tilemap element corrupted", false);
    return;
  }
  g_Draw.drawTilemap(self, t->tileset, t->cells, t->width, t->height, t->mask, t->animationFrame,
                     Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

// Draws a single word from a tile set, with no tilemap involved, so the index is checked against
// the plain index bits and no element or global mask. The full word goes to the drawing call, so
// its flags still reach it.
RZL_BUILTIN(F_DrawTile) {
  Result_Real(result, -1);
  if (!CountIs(argc, 5, "draw_tile() - wrong number of arguments")) return;
  const int32_t tileset = Arg_GetInt32(args, 0);
  TilesetInfo set;
  if (!g_Draw.backgroundTileset(tileset, &set)) {
    DebugConsole.Output("draw_tile() - couldn't find specified tilemap\n");
    return;
  }
  const uint32_t data = Word(args, 1);
  if (!IndexFits(set, data & kTileIndexBits)) {
    DebugConsole.Output("draw_tile() - tile index outside tile set count\n");
    return;
  }
  g_Draw.drawTile(self, tileset, data, Arg_GetInt32(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
}

}  // namespace

// Ties script names to the handlers. They sit in an unnamed namespace, so a new handler can be
// reached by scripts only once it has a row here.
void Tilemap_RegisterFunctions() {
  // Every handler checks its own argument count and reports its own text.
  static const BuiltinRow kRows[] = {
      {"tile_set_empty", F_TileSetEmpty, -1, 1},
      {"tile_set_index", F_TileSetIndex, -1, 1},
      {"tile_set_flip", F_TileSetFlip, -1, 1},
      {"tile_set_mirror", F_TileSetMirror, -1, 1},
      {"tile_set_rotate", F_TileSetRotate, -1, 1},
      {"tile_get_empty", F_TileGetEmpty, -1, 1},
      {"tile_get_index", F_TileGetIndex, -1, 1},
      {"tile_get_flip", F_TileGetFlip, -1, 1},
      {"tile_get_mirror", F_TileGetMirror, -1, 1},
      {"tile_get_rotate", F_TileGetRotate, -1, 1},
      {"tilemap_set_global_mask", F_TilemapSetGlobalMask, -1, 1},
      {"tilemap_get_global_mask", F_TilemapGetGlobalMask, -1, 1},
      {"layer_tilemap_create", F_LayerTilemapCreate, -1, 1},
      {"layer_tilemap_destroy", F_LayerTilemapDestroy, -1, 1},
      {"layer_tilemap_get_id", F_LayerTilemapGetId, -1, 1},
      {"layer_tilemap_exists", F_LayerTilemapExists, -1, 1},
      {"tilemap_tileset", F_TilemapTileset, -1, 1},
      {"tilemap_x", F_TilemapX, -1, 1},
      {"tilemap_y", F_TilemapY, -1, 1},
      {"tilemap_get_tileset", F_TilemapGetTileset, -1, 1},
      {"tilemap_get_width", F_TilemapGetWidth, -1, 1},
      {"tilemap_get_height", F_TilemapGetHeight, -1, 1},
      {"tilemap_get_x", F_TilemapGetX, -1, 1},
      {"tilemap_get_y", F_TilemapGetY, -1, 1},
      {"tilemap_get_tile_width", F_TilemapGetTileWidth, -1, 1},
      {"tilemap_get_tile_height", F_TilemapGetTileHeight, -1, 1},
      {"tilemap_set", F_TilemapSet, -1, 1},
      {"tilemap_set_at_pixel", F_TilemapSetAtPixel, -1, 1},
      {"tilemap_get", F_TilemapGet, -1, 1},
      {"tilemap_get_at_pixel", F_TilemapGetAtPixel, -1, 1},
      {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, -1, 1},
      {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, -1, 1},
      {"tilemap_clear", F_TilemapClear, -1, 1},
      {"tilemap_set_mask", F_TilemapSetMask, -1, 1},
      {"tilemap_get_mask", F_TilemapGetMask, -1, 1},
      {"tilemap_get_frame", F_TilemapGetFrame, -1, 1},
      {"draw_tilemap", F_DrawTilemap, -1, 1},
      {"draw_tile", F_DrawTile, -1, 1},
  };
  Builtin_AddRows(kRows);
}
