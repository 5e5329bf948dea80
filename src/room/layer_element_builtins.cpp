// The background, sprite and tile elements of layers: making and freeing them, finding them on a
// layer, and their fields. Setters and getters act on an element of their own kind anywhere in the
// target room and pass over every other id without a word.
#include <cstdint>
#include <cstdio>

#include "room/layers.h"
#include "room/running_room.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

// Carries script calls through to the layer elements of the target room. A handler first puts down
// a default result, then checks its argument count, looks up the layer or element its arguments
// name, and replaces the default only when it has an answer. The plain field setters and getters
// share one path: a constant Field says which member to touch and how to read the value, and
// SetField or GetField applies it to the record found. The handlers are private to this unit, so
// scripts reach them only through the rows that the two register functions at the end add.
bool CountIs(int32_t argc, int32_t expected, const char* text) {
  if (argc == expected) return true;
  Error_Display(text, false);
  return false;
}

// "<fn>() - wrong number of arguments", the name quoted when asked.
bool CountIsNamed(int32_t argc, int32_t expected, const char* fn, bool quoted) {
  // A false return means the error is already reported, so callers just return and leave the
  // default result they set beforehand.
  if (argc == expected) return true;
  // snprintf cuts the text off at the buffer's end. The longest names passed here have 28
  // characters, which makes a text of 58.
  char text[112];
  std::snprintf(text, sizeof text, quoted ? "\"%s\"() - wrong number of arguments" : "%s() - wrong number of arguments",
                fn);
  Error_Display(text, false);
  return false;
}

// The argument's type picks the lookup: the string "12" is taken as a layer name, the number 12 as
// a layer id. Null stands both for no target room and for no such layer, so callers need a single
// test.
RoomLayer* LayerArg(const RValue* args, int32_t i) {
  Room* room = Layer_GetTargetRoom();
  if (room == nullptr) return nullptr;
  if (args[i].Kind() == VALUE_STRING) return Room_FindLayerByName(room, Arg_GetString(args, i));
  return Room_FindLayerById(room, Arg_GetInt32(args, i));
}

// The kind test is what makes the downcasts in BackgroundArg, SpriteArg and TileArg valid, since
// static_cast checks nothing at run time. An id of another kind comes back as null, just like an
// id that is not found.
LayerElement* ElementOfKind(const RValue* args, int32_t kind) {
  LayerElement* e = Room_FindElement(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), nullptr);
  return e != nullptr && e->kind == kind ? e : nullptr;
}

// A background's fields sit in a separate record behind the element, so this returns that record
// and not the element. An element whose record is null is treated as missing.
LayerBackground* BackgroundArg(const RValue* args) {
  LayerElement* e = ElementOfKind(args, kLayerElementBackground);
  return e != nullptr ? static_cast<LayerBackgroundElement*>(e)->data : nullptr;
}

// Casting a null pointer gives null, so a missing element needs no test of its own here.
LayerSpriteElement* SpriteArg(const RValue* args) {
  return static_cast<LayerSpriteElement*>(ElementOfKind(args, kLayerElementSprite));
}

LayerTileElement* TileArg(const RValue* args) {
  return static_cast<LayerTileElement*>(ElementOfKind(args, kLayerElementTile));
}

// A record from its pool back at its start values; pooled records keep what they last held.
template <class Record>
Record* Fresh(Record* e) {
  // The reset below replaces the whole record, kind included, so the kind the pool gave is saved
  // first and put back after. Without it ElementOfKind could no longer recognise the element.
  // Fields must be filled in after this call, as anything set earlier is lost.
  const int32_t kind = e->kind;
  *e = Record{};
  e->kind = kind;
  return e;
}

// How a setter reads its value.
enum class Read : uint8_t { kBool, kInt, kFloat };

// One field of one record kind: its builtin names, how the setter reads, and the getter's answer
// for a missing element.
template <class Record>
struct Field {
  // Decides which one of the three member pointers is followed; the other two are null and must
  // not be used.
  Read read;
  // These point to members, not into an object, so one constant serves every record of the kind.
  bool Record::*flag;
  int32_t Record::*integer;
  float Record::*real;
  // Used only when the argument count was right but no element was found; a wrong count leaves the
  // getter's -1 instead.
  double missing;
};

// A missing record returns before the value argument is read, so that argument is converted only
// when there is somewhere to store it.
template <class Record>
void SetField(const Field<Record>& f, Record* r, const RValue* args) {
  if (r == nullptr) return;
  switch (f.read) {
    case Read::kBool: r->*f.flag = Arg_GetBool(args, 1); break;
    case Read::kInt: r->*f.integer = Arg_GetInt32(args, 1); break;
    case Read::kFloat: r->*f.real = Arg_GetFloat(args, 1); break;
  }
}

// Every field kind is answered as a double: flags as 1 or 0, and integers exactly, since a double
// holds any int32_t.
template <class Record>
double GetField(const Field<Record>& f, const Record* r) {
  if (r == nullptr) return f.missing;
  switch (f.read) {
    case Read::kBool: return r->*f.flag ? 1 : 0;
    case Read::kInt: return r->*f.integer;
    // The stored value has float precision, so 0.1 written through such a field reads back as
    // about 0.100000001.
    case Read::kFloat: return r->*f.real;
  }
  // Reached only if read holds none of the three listed values; it gives the function a return on
  // every path.
  return f.missing;
}

// Flag, Int and Real each set the read mode together with its matching pointer, so a Field built
// through them cannot follow a null one. The second parameter is the answer for a missing element.
template <class Record>
constexpr Field<Record> Flag(bool Record::*m, double missing) {
  return {Read::kBool, m, nullptr, nullptr, missing};
}
template <class Record>
constexpr Field<Record> Int(int32_t Record::*m, double missing) {
  return {Read::kInt, nullptr, m, nullptr, missing};
}
template <class Record>
constexpr Field<Record> Real(float Record::*m, double missing) {
  return {Read::kFloat, nullptr, nullptr, m, missing};
}

// ---------------------------------------------------------------------------------------------
// Background elements

namespace bg {
// The last number in each row is only the getter's answer for a missing element. It is not the
// value a new background starts with.
constexpr Field<LayerBackground> kVisible = Flag(&LayerBackground::visible, 1);
constexpr Field<LayerBackground> kSprite = Int(&LayerBackground::sprite, -1);
constexpr Field<LayerBackground> kHTiled = Flag(&LayerBackground::htiled, 0);
constexpr Field<LayerBackground> kVTiled = Flag(&LayerBackground::vtiled, 0);
constexpr Field<LayerBackground> kStretch = Flag(&LayerBackground::stretch, 0);
constexpr Field<LayerBackground> kXScale = Real(&LayerBackground::xscale, 1);
constexpr Field<LayerBackground> kYScale = Real(&LayerBackground::yscale, 1);
// A missing background answers 0 here, while one made by layer_background_create starts at -1, so
// the two can be told apart until a script sets the blend to 0.
constexpr Field<LayerBackground> kBlend = Int(&LayerBackground::blend, 0);
constexpr Field<LayerBackground> kAlpha = Real(&LayerBackground::alpha, 0);
// Held as a float, so a fraction survives: setting 2.5 reads back 2.5.
constexpr Field<LayerBackground> kIndex = Real(&LayerBackground::imageIndex, -1);
constexpr Field<LayerBackground> kSpeed = Real(&LayerBackground::imageSpeed, 0);
}  // namespace bg

// Arguments are the element id and the new value. The result is -1 whether or not anything was
// set, so a script cannot use it to detect failure. The name fn serves only the error text.
void SetBackground(RValue& result, int32_t argc, const RValue* args, const Field<LayerBackground>& f, const char* fn) {
  Result_Real(result, -1);
  if (CountIsNamed(argc, 2, fn, false)) SetField(f, BackgroundArg(args), args);
}

// Two fallbacks meet here. For layer_background_get_xscale, a wrong argument count leaves -1,
// while a right count with an unknown id gives the field's missing value, 1.
void GetBackground(RValue& result, int32_t argc, const RValue* args, const Field<LayerBackground>& f, const char* fn) {
  Result_Real(result, -1);
  if (CountIsNamed(argc, 1, fn, false)) Result_Real(result, GetField(f, BackgroundArg(args)));
}

// Arguments are the layer, by name or id, and the sprite. The result is what Layer_AddElement
// returns, or -1 when nothing was made.
RZL_BUILTIN(F_LayerBackgroundCreate) {
  Result_Real(result, -1);
  if (!CountIsNamed(argc, 2, "layer_background_create", false)) return;
  Room* room = Layer_GetTargetRoom();
  RoomLayer* layer = LayerArg(args, 0);
  // Tested before anything is taken from the pool, so a failed call has nothing to give back.
  // LayerArg also returns null when there is no target room, so room is not null past this point.
  if (layer == nullptr) {
    DebugConsole.Output("layer_background_create() - could not find specified layer in current room");
    return;
  }
  LayerBackgroundElement* e = Fresh(LayerElementPool_AllocBackground());
  // The setters and getters reach a background only through this record; without it BackgroundArg
  // would treat the new element as missing.
  e->data = new LayerBackground{};
  e->data->sprite = Arg_GetInt32(args, 1);
  e->data->blend = -1;
  // The target room need not be the running one, so Layer_AddElement is told which case this is.
  Result_Real(result, Layer_AddElement(room, layer, e, room == g_RunRoom));
}

// Arguments are the layer, x, y and the sprite. It goes through the same steps as
// layer_background_create, but the fields lie on the element itself, so no second record is
// allocated.
RZL_BUILTIN(F_LayerSpriteCreate) {
  Result_Real(result, -1);
  if (!CountIsNamed(argc, 4, "layer_sprite_create", false)) return;
  Room* room = Layer_GetTargetRoom();
  RoomLayer* layer = LayerArg(args, 0);
  if (layer == nullptr) {
    DebugConsole.Output("layer_sprite_create() - could not find specified layer in current room\n");
    return;
  }
  // Whatever the arguments do not cover, such as scale, angle and blend, keeps the start values
  // that Fresh restored, not those of the element's previous use.
  LayerSpriteElement* e = Fresh(LayerElementPool_AllocSprite());
  e->x = Arg_GetFloat(args, 1);
  e->y = Arg_GetFloat(args, 2);
  e->sprite = Arg_GetInt32(args, 3);
  Result_Real(result, Layer_AddElement(room, layer, e, room == g_RunRoom));
}

// Frees the element with the id whatever its kind; instances on it stay.
void DestroyElement(RValue& result, int32_t argc, const RValue* args, const char* fn) {
  // Stays -1 after a successful removal too. The three destroy builtins share this function and
  // differ only in the name they report.
  Result_Real(result, -1);
  if (CountIsNamed(argc, 1, fn, false)) {
    Layer_DestroyElement(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), true, false);
  }
}

RZL_BUILTIN(F_LayerBackgroundDestroy) { DestroyElement(result, argc, args, "layer_background_destroy"); }
RZL_BUILTIN(F_LayerSpriteDestroy) { DestroyElement(result, argc, args, "layer_sprite_destroy"); }

// Looks on the layer for an element that bears the layer's own name and answers its id. The result
// stays -1 when there is none or when the one found is of another kind.
RZL_BUILTIN(F_LayerBackgroundGetId) {
  Result_Real(result, -1);
  if (!CountIsNamed(argc, 1, "layer_background_get_id", false)) return;
  RoomLayer* layer = LayerArg(args, 0);
  // The layer's name is the search key, so a layer without one ends the call here.
  if (layer == nullptr || layer->name == nullptr) return;
  const LayerElement* e = Layer_FindElementByName(layer, layer->name);
  if (e != nullptr && e->kind == kLayerElementBackground) Result_Real(result, e->id);
}

// Unlike the background version, this takes the element's name as its second argument. A name that
// leads to an element of another kind still gives -1.
RZL_BUILTIN(F_LayerSpriteGetId) {
  Result_Real(result, -1);
  if (!CountIsNamed(argc, 2, "layer_sprite_get_id", false)) return;
  RoomLayer* layer = LayerArg(args, 0);
  if (layer == nullptr) return;
  const LayerElement* e = Layer_FindElementByName(layer, Arg_GetString(args, 1));
  if (e != nullptr && e->kind == kLayerElementSprite) Result_Real(result, e->id);
}

// 1 when the layer holds the element and it is of the kind.
void ElementExists(RValue& result, int32_t argc, const RValue* args, int32_t kind, const char* fn) {
  // The default is 0 and not the usual -1, so a wrong argument count or an unknown layer reads as
  // false in a script.
  Result_Real(result, 0);
  if (!CountIsNamed(argc, 2, fn, false)) return;
  RoomLayer* layer = LayerArg(args, 0);
  // The search covers the given layer only. An element on another layer of the same room gives 0
  // here, although the setters and getters would find it by its id.
  const LayerElement* e = layer != nullptr ? Layer_FindElementById(layer, Arg_GetInt32(args, 1)) : nullptr;
  if (e != nullptr && e->kind == kind) Result_Real(result, 1);
}

RZL_BUILTIN(F_LayerBackgroundExists) {
  ElementExists(result, argc, args, kLayerElementBackground, "layer_background_exists");
}
RZL_BUILTIN(F_LayerSpriteExists) { ElementExists(result, argc, args, kLayerElementSprite, "layer_sprite_exists"); }

RZL_BUILTIN(F_LayerBackgroundVisible) { SetBackground(result, argc, args, bg::kVisible, "layer_background_visible"); }
// Also registered as layer_background_change, so a wrong argument count through that name is
// reported under this one.
RZL_BUILTIN(F_LayerBackgroundSprite) { SetBackground(result, argc, args, bg::kSprite, "layer_background_sprite"); }
RZL_BUILTIN(F_LayerBackgroundHTiled) { SetBackground(result, argc, args, bg::kHTiled, "layer_background_htiled"); }
RZL_BUILTIN(F_LayerBackgroundVTiled) { SetBackground(result, argc, args, bg::kVTiled, "layer_background_vtiled"); }
RZL_BUILTIN(F_LayerBackgroundStretch) { SetBackground(result, argc, args, bg::kStretch, "layer_background_stretch"); }
RZL_BUILTIN(F_LayerBackgroundXScale) { SetBackground(result, argc, args, bg::kXScale, "layer_background_xscale"); }
RZL_BUILTIN(F_LayerBackgroundYScale) { SetBackground(result, argc, args, bg::kYScale, "layer_background_yscale"); }
RZL_BUILTIN(F_LayerBackgroundBlend) { SetBackground(result, argc, args, bg::kBlend, "layer_background_blend"); }
RZL_BUILTIN(F_LayerBackgroundAlpha) { SetBackground(result, argc, args, bg::kAlpha, "layer_background_alpha"); }
RZL_BUILTIN(F_LayerBackgroundIndex) { SetBackground(result, argc, args, bg::kIndex, "layer_background_index"); }
RZL_BUILTIN(F_LayerBackgroundSpeed) { SetBackground(result, argc, args, bg::kSpeed, "layer_background_speed"); }

RZL_BUILTIN(F_LayerBackgroundGetVisible) {
  GetBackground(result, argc, args, bg::kVisible, "layer_background_get_visible");
}
RZL_BUILTIN(F_LayerBackgroundGetSprite) {
  GetBackground(result, argc, args, bg::kSprite, "layer_background_get_sprite");
}
RZL_BUILTIN(F_LayerBackgroundGetHTiled) {
  GetBackground(result, argc, args, bg::kHTiled, "layer_background_get_htiled");
}
RZL_BUILTIN(F_LayerBackgroundGetVTiled) {
  GetBackground(result, argc, args, bg::kVTiled, "layer_background_get_vtiled");
}
RZL_BUILTIN(F_LayerBackgroundGetStretch) {
  GetBackground(result, argc, args, bg::kStretch, "layer_background_get_stretch");
}
RZL_BUILTIN(F_LayerBackgroundGetXScale) {
  GetBackground(result, argc, args, bg::kXScale, "layer_background_get_xscale");
}
RZL_BUILTIN(F_LayerBackgroundGetYScale) {
  GetBackground(result, argc, args, bg::kYScale, "layer_background_get_yscale");
}
RZL_BUILTIN(F_LayerBackgroundGetBlend) { GetBackground(result, argc, args, bg::kBlend, "layer_background_get_blend"); }
RZL_BUILTIN(F_LayerBackgroundGetAlpha) { GetBackground(result, argc, args, bg::kAlpha, "layer_background_get_alpha"); }
RZL_BUILTIN(F_LayerBackgroundGetIndex) { GetBackground(result, argc, args, bg::kIndex, "layer_background_get_index"); }
RZL_BUILTIN(F_LayerBackgroundGetSpeed) { GetBackground(result, argc, args, bg::kSpeed, "layer_background_get_speed"); }

// ---------------------------------------------------------------------------------------------
// Sprite elements

namespace spr {
// These describe the element itself, as a sprite element has no separate record. As with
// backgrounds, the last number answers for a missing element.
constexpr Field<LayerSpriteElement> kSprite = Int(&LayerSpriteElement::sprite, -1);
constexpr Field<LayerSpriteElement> kIndex = Real(&LayerSpriteElement::imageIndex, -1);
constexpr Field<LayerSpriteElement> kSpeed = Real(&LayerSpriteElement::imageSpeed, 0);
constexpr Field<LayerSpriteElement> kXScale = Real(&LayerSpriteElement::xscale, 1);
constexpr Field<LayerSpriteElement> kYScale = Real(&LayerSpriteElement::yscale, 1);
constexpr Field<LayerSpriteElement> kAngle = Real(&LayerSpriteElement::angle, 0);
constexpr Field<LayerSpriteElement> kBlend = Int(&LayerSpriteElement::blend, 0);
constexpr Field<LayerSpriteElement> kAlpha = Real(&LayerSpriteElement::alpha, 0);
// Positions are floats, which hold whole numbers exactly only up to 16777216: a position of
// 16777217 reads back as 16777216.
constexpr Field<LayerSpriteElement> kX = Real(&LayerSpriteElement::x, 0);
constexpr Field<LayerSpriteElement> kY = Real(&LayerSpriteElement::y, 0);
}  // namespace spr

// Follows SetBackground in all but the lookup: the result is -1 on success as well, and an id of
// another kind changes nothing.
void SetSprite(RValue& result, int32_t argc, const RValue* args, const Field<LayerSpriteElement>& f, const char* fn) {
  Result_Real(result, -1);
  if (CountIsNamed(argc, 2, fn, false)) SetField(f, SpriteArg(args), args);
}

// A wrong count leaves -1. A missing sprite gives the field's own value, so layer_sprite_get_alpha
// answers 0 for an unknown id.
void GetSprite(RValue& result, int32_t argc, const RValue* args, const Field<LayerSpriteElement>& f, const char* fn) {
  Result_Real(result, -1);
  if (CountIsNamed(argc, 1, fn, false)) Result_Real(result, GetField(f, SpriteArg(args)));
}

// Writes the sprite number alone; the image index, speed and scales keep their values.
RZL_BUILTIN(F_LayerSpriteChange) { SetSprite(result, argc, args, spr::kSprite, "layer_sprite_change"); }
RZL_BUILTIN(F_LayerSpriteIndex) { SetSprite(result, argc, args, spr::kIndex, "layer_sprite_index"); }
RZL_BUILTIN(F_LayerSpriteSpeed) { SetSprite(result, argc, args, spr::kSpeed, "layer_sprite_speed"); }
RZL_BUILTIN(F_LayerSpriteXScale) { SetSprite(result, argc, args, spr::kXScale, "layer_sprite_xscale"); }
RZL_BUILTIN(F_LayerSpriteYScale) { SetSprite(result, argc, args, spr::kYScale, "layer_sprite_yscale"); }
RZL_BUILTIN(F_LayerSpriteAngle) { SetSprite(result, argc, args, spr::kAngle, "layer_sprite_angle"); }
RZL_BUILTIN(F_LayerSpriteBlend) { SetSprite(result, argc, args, spr::kBlend, "layer_sprite_blend"); }
RZL_BUILTIN(F_LayerSpriteAlpha) { SetSprite(result, argc, args, spr::kAlpha, "layer_sprite_alpha"); }
RZL_BUILTIN(F_LayerSpriteX) { SetSprite(result, argc, args, spr::kX, "layer_sprite_x"); }
RZL_BUILTIN(F_LayerSpriteY) { SetSprite(result, argc, args, spr::kY, "layer_sprite_y"); }

RZL_BUILTIN(F_LayerSpriteGetSprite) { GetSprite(result, argc, args, spr::kSprite, "layer_sprite_get_sprite"); }
RZL_BUILTIN(F_LayerSpriteGetIndex) { GetSprite(result, argc, args, spr::kIndex, "layer_sprite_get_index"); }
RZL_BUILTIN(F_LayerSpriteGetSpeed) { GetSprite(result, argc, args, spr::kSpeed, "layer_sprite_get_speed"); }
RZL_BUILTIN(F_LayerSpriteGetXScale) { GetSprite(result, argc, args, spr::kXScale, "layer_sprite_get_xscale"); }
RZL_BUILTIN(F_LayerSpriteGetYScale) { GetSprite(result, argc, args, spr::kYScale, "layer_sprite_get_yscale"); }
RZL_BUILTIN(F_LayerSpriteGetAngle) { GetSprite(result, argc, args, spr::kAngle, "layer_sprite_get_angle"); }
RZL_BUILTIN(F_LayerSpriteGetBlend) { GetSprite(result, argc, args, spr::kBlend, "layer_sprite_get_blend"); }
RZL_BUILTIN(F_LayerSpriteGetAlpha) { GetSprite(result, argc, args, spr::kAlpha, "layer_sprite_get_alpha"); }
RZL_BUILTIN(F_LayerSpriteGetX) { GetSprite(result, argc, args, spr::kX, "layer_sprite_get_x"); }
RZL_BUILTIN(F_LayerSpriteGetY) { GetSprite(result, argc, args, spr::kY, "layer_sprite_get_y"); }

// ---------------------------------------------------------------------------------------------
// Tile elements

namespace tile {
constexpr Field<LayerTileElement> kSprite = Int(&LayerTileElement::sprite, -1);
constexpr Field<LayerTileElement> kXScale = Real(&LayerTileElement::xscale, 1);
constexpr Field<LayerTileElement> kYScale = Real(&LayerTileElement::yscale, 1);
// Read by the getter only. Setting goes through F_LayerTileBlend, which takes its argument as 64
// bits instead of using this field's int32_t read.
constexpr Field<LayerTileElement> kBlend = Int(&LayerTileElement::blend, 0);
constexpr Field<LayerTileElement> kAlpha = Real(&LayerTileElement::alpha, 0);
constexpr Field<LayerTileElement> kX = Real(&LayerTileElement::x, 0);
constexpr Field<LayerTileElement> kY = Real(&LayerTileElement::y, 0);
// Also for the getter alone, as F_LayerTileVisible does the setting. A missing tile answers 0
// here, whereas a missing background answers 1 for its own visible field.
constexpr Field<LayerTileElement> kVisible = Flag(&LayerTileElement::visible, 0);
}  // namespace tile

// Passes true for quoted, so the error text starts with "layer_tile_x"() where the background and
// sprite setters print the bare name.
void SetTile(RValue& result, int32_t argc, const RValue* args, const Field<LayerTileElement>& f, const char* fn) {
  Result_Real(result, -1);
  if (CountIsNamed(argc, 2, fn, true)) SetField(f, TileArg(args), args);
}

void GetTile(RValue& result, int32_t argc, const RValue* args, const Field<LayerTileElement>& f, const char* fn) {
  Result_Real(result, -1);
  if (CountIsNamed(argc, 1, fn, true)) Result_Real(result, GetField(f, TileArg(args)));
}

// Arguments in order are the layer, x, y, the sprite, then left, top, width and height of the
// region. As in the other create builtins, the layer is found before an element is taken from the
// pool.
RZL_BUILTIN(F_LayerTileCreate) {
  Result_Real(result, -1);
  if (!CountIsNamed(argc, 8, "layer_tile_create", false)) return;
  Room* room = Layer_GetTargetRoom();
  RoomLayer* layer = LayerArg(args, 0);
  if (layer == nullptr) {
    DebugConsole.Output("layer_tile_create() - could not find specified layer in current room\n");
    return;
  }
  LayerTileElement* e = Fresh(LayerElementPool_AllocTile());
  // No argument covers visibility, so it is set here, after the reset that would have overwritten
  // it.
  e->visible = true;
  e->x = Arg_GetFloat(args, 1);
  e->y = Arg_GetFloat(args, 2);
  e->sprite = Arg_GetInt32(args, 3);
  // The four region values are stored as given, with no check against the sprite's size.
  e->left = Arg_GetInt32(args, 4);
  e->top = Arg_GetInt32(args, 5);
  e->width = Arg_GetInt32(args, 6);
  e->height = Arg_GetInt32(args, 7);
  Result_Real(result, Layer_AddElement(room, layer, e, room == g_RunRoom));
}

RZL_BUILTIN(F_LayerTileDestroy) { DestroyElement(result, argc, args, "layer_tile_destroy"); }

// Has two forms. With one argument, an element id, it searches the whole target room and answers 1
// for an element of whatever kind. With two, a layer and an element id, it searches that layer and
// answers 1 only for a tile.
RZL_BUILTIN(F_LayerTileExists) {
  Result_Real(result, 0);
  if (argc != 1 && argc != 2) {
    Error_Display("layer_tile_exists() - takes one or two parameters", false);
    return;
  }
  Room* room = Layer_GetTargetRoom();
  // The argument count decides what args[0] means: the element id here, the layer below.
  if (argc == 1) {
    if (Room_FindElement(room, Arg_GetInt32(args, 0), nullptr) != nullptr) Result_Real(result, 1);
    return;
  }
  RoomLayer* layer = LayerArg(args, 0);
  const LayerElement* e = layer != nullptr ? Layer_FindElementById(layer, Arg_GetInt32(args, 1)) : nullptr;
  if (e != nullptr && e->kind == kLayerElementTile) Result_Real(result, 1);
}

RZL_BUILTIN(F_LayerTileChange) { SetTile(result, argc, args, tile::kSprite, "layer_tile_change"); }
RZL_BUILTIN(F_LayerTileXScale) { SetTile(result, argc, args, tile::kXScale, "layer_tile_xscale"); }
RZL_BUILTIN(F_LayerTileYScale) { SetTile(result, argc, args, tile::kYScale, "layer_tile_yscale"); }
RZL_BUILTIN(F_LayerTileAlpha) { SetTile(result, argc, args, tile::kAlpha, "layer_tile_alpha"); }
RZL_BUILTIN(F_LayerTileX) { SetTile(result, argc, args, tile::kX, "layer_tile_x"); }
RZL_BUILTIN(F_LayerTileY) { SetTile(result, argc, args, tile::kY, "layer_tile_y"); }

// Colour 4294967295 has all 32 low bits set, so it is stored as -1, and layer_tile_get_blend then
// answers -1.
RZL_BUILTIN(F_LayerTileBlend) {
  Result_Real(result, -1);
  if (!CountIsNamed(argc, 2, "layer_tile_blend", true)) return;
  // The low 32 bits of the colour, so colours above 2^31 keep their bits.
  if (LayerTileElement* t = TileArg(args)) t->blend = static_cast<int32_t>(static_cast<uint32_t>(Arg_GetInt64(args, 1)));
}

// Compares the argument as a real number, so 0.25 and -1 both show the tile and only zero hides
// it.
RZL_BUILTIN(F_LayerTileVisible) {
  Result_Real(result, -1);
  if (!CountIsNamed(argc, 2, "layer_tile_visible", true)) return;
  // Any nonzero value shows the tile.
  if (LayerTileElement* t = TileArg(args)) t->visible = Arg_GetReal(args, 1) != 0.0;
}

// Arguments are the tile id, then left, top, width and height, all four replaced together. The
// result is -1 in every case, as with the other tile setters.
RZL_BUILTIN(F_LayerTileRegion) {
  Result_Real(result, -1);
  if (!CountIs(argc, 5, "layer_tile_region() - wrong number of arguments")) return;
  LayerTileElement* t = TileArg(args);
  if (t == nullptr) return;
  t->left = Arg_GetInt32(args, 1);
  t->top = Arg_GetInt32(args, 2);
  t->width = Arg_GetInt32(args, 3);
  t->height = Arg_GetInt32(args, 4);
}

RZL_BUILTIN(F_LayerTileGetSprite) { GetTile(result, argc, args, tile::kSprite, "layer_tile_get_sprite"); }
RZL_BUILTIN(F_LayerTileGetXScale) { GetTile(result, argc, args, tile::kXScale, "layer_tile_get_xscale"); }
RZL_BUILTIN(F_LayerTileGetYScale) { GetTile(result, argc, args, tile::kYScale, "layer_tile_get_yscale"); }
RZL_BUILTIN(F_LayerTileGetBlend) { GetTile(result, argc, args, tile::kBlend, "layer_tile_get_blend"); }
RZL_BUILTIN(F_LayerTileGetAlpha) { GetTile(result, argc, args, tile::kAlpha, "layer_tile_get_alpha"); }
RZL_BUILTIN(F_LayerTileGetX) { GetTile(result, argc, args, tile::kX, "layer_tile_get_x"); }
RZL_BUILTIN(F_LayerTileGetY) { GetTile(result, argc, args, tile::kY, "layer_tile_get_y"); }
RZL_BUILTIN(F_LayerTileGetVisible) { GetTile(result, argc, args, tile::kVisible, "layer_tile_get_visible"); }

// The result changes type with the outcome: an array of four numbers for a tile that was found,
// the plain number -1 otherwise. A script has to tell the two apart before indexing.
RZL_BUILTIN(F_LayerTileGetRegion) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "layer_tile_get_region() - wrong number of arguments")) return;
  const LayerTileElement* t = TileArg(args);
  if (t == nullptr) return;
  // In the order layer_tile_region takes them as arguments 1 to 4, so a region read here can be
  // passed straight back. The int32_t values convert to double exactly.
  const double region[4] = {static_cast<double>(t->left), static_cast<double>(t->top), static_cast<double>(t->width),
                            static_cast<double>(t->height)};
  Result_RealArray(result, region, 4);
}

}  // namespace

// Adds the background and sprite builtins. A new handler above stays out of reach of scripts until
// it has a row here, and one handler may serve several names, as F_LayerBackgroundSprite does.
void LayerElement_RegisterBackgroundsAndSprites() {
  // Every handler checks its own argument count and reports its own text.
  static const BuiltinRow kRows[] = {
      {"layer_background_create", F_LayerBackgroundCreate, -1, 1},
      {"layer_sprite_create", F_LayerSpriteCreate, -1, 1},
      {"layer_background_destroy", F_LayerBackgroundDestroy, -1, 1},
      {"layer_sprite_destroy", F_LayerSpriteDestroy, -1, 1},
      {"layer_background_get_id", F_LayerBackgroundGetId, -1, 1},
      {"layer_background_exists", F_LayerBackgroundExists, -1, 1},
      {"layer_sprite_get_id", F_LayerSpriteGetId, -1, 1},
      {"layer_sprite_exists", F_LayerSpriteExists, -1, 1},
      {"layer_background_visible", F_LayerBackgroundVisible, -1, 1},
      {"layer_background_sprite", F_LayerBackgroundSprite, -1, 1},
      {"layer_background_change", F_LayerBackgroundSprite, -1, 1},
      {"layer_background_htiled", F_LayerBackgroundHTiled, -1, 1},
      {"layer_background_vtiled", F_LayerBackgroundVTiled, -1, 1},
      {"layer_background_stretch", F_LayerBackgroundStretch, -1, 1},
      {"layer_background_xscale", F_LayerBackgroundXScale, -1, 1},
      {"layer_background_yscale", F_LayerBackgroundYScale, -1, 1},
      {"layer_background_blend", F_LayerBackgroundBlend, -1, 1},
      {"layer_background_alpha", F_LayerBackgroundAlpha, -1, 1},
      {"layer_background_index", F_LayerBackgroundIndex, -1, 1},
      {"layer_background_speed", F_LayerBackgroundSpeed, -1, 1},
      {"layer_background_get_visible", F_LayerBackgroundGetVisible, -1, 1},
      {"layer_background_get_sprite", F_LayerBackgroundGetSprite, -1, 1},
      {"layer_background_get_htiled", F_LayerBackgroundGetHTiled, -1, 1},
      {"layer_background_get_vtiled", F_LayerBackgroundGetVTiled, -1, 1},
      {"layer_background_get_stretch", F_LayerBackgroundGetStretch, -1, 1},
      {"layer_background_get_xscale", F_LayerBackgroundGetXScale, -1, 1},
      {"layer_background_get_yscale", F_LayerBackgroundGetYScale, -1, 1},
      {"layer_background_get_blend", F_LayerBackgroundGetBlend, -1, 1},
      {"layer_background_get_alpha", F_LayerBackgroundGetAlpha, -1, 1},
      {"layer_background_get_index", F_LayerBackgroundGetIndex, -1, 1},
      {"layer_background_get_speed", F_LayerBackgroundGetSpeed, -1, 1},
      {"layer_sprite_change", F_LayerSpriteChange, -1, 1},
      {"layer_sprite_index", F_LayerSpriteIndex, -1, 1},
      {"layer_sprite_speed", F_LayerSpriteSpeed, -1, 1},
      {"layer_sprite_xscale", F_LayerSpriteXScale, -1, 1},
      {"layer_sprite_yscale", F_LayerSpriteYScale, -1, 1},
      {"layer_sprite_angle", F_LayerSpriteAngle, -1, 1},
      {"layer_sprite_blend", F_LayerSpriteBlend, -1, 1},
      {"layer_sprite_alpha", F_LayerSpriteAlpha, -1, 1},
      {"layer_sprite_x", F_LayerSpriteX, -1, 1},
      {"layer_sprite_y", F_LayerSpriteY, -1, 1},
      {"layer_sprite_get_sprite", F_LayerSpriteGetSprite, -1, 1},
      {"layer_sprite_get_index", F_LayerSpriteGetIndex, -1, 1},
      {"layer_sprite_get_speed", F_LayerSpriteGetSpeed, -1, 1},
      {"layer_sprite_get_xscale", F_LayerSpriteGetXScale, -1, 1},
      {"layer_sprite_get_yscale", F_LayerSpriteGetYScale, -1, 1},
      {"layer_sprite_get_angle", F_LayerSpriteGetAngle, -1, 1},
      {"layer_sprite_get_blend", F_LayerSpriteGetBlend, -1, 1},
      {"layer_sprite_get_alpha", F_LayerSpriteGetAlpha, -1, 1},
      {"layer_sprite_get_x", F_LayerSpriteGetX, -1, 1},
      {"layer_sprite_get_y", F_LayerSpriteGetY, -1, 1},
  };
  Builtin_AddRows(kRows);
}

// The tile builtins are added by a call of their own, so the function above does not make them
// available. Here too the argument counts are checked inside the handlers.
void LayerElement_RegisterTiles() {
  static const BuiltinRow kRows[] = {
      {"layer_tile_create", F_LayerTileCreate, -1, 1},
      {"layer_tile_destroy", F_LayerTileDestroy, -1, 1},
      {"layer_tile_exists", F_LayerTileExists, -1, 1},
      {"layer_tile_change", F_LayerTileChange, -1, 1},
      {"layer_tile_xscale", F_LayerTileXScale, -1, 1},
      {"layer_tile_yscale", F_LayerTileYScale, -1, 1},
      {"layer_tile_blend", F_LayerTileBlend, -1, 1},
      {"layer_tile_alpha", F_LayerTileAlpha, -1, 1},
      {"layer_tile_x", F_LayerTileX, -1, 1},
      {"layer_tile_y", F_LayerTileY, -1, 1},
      {"layer_tile_visible", F_LayerTileVisible, -1, 1},
      {"layer_tile_region", F_LayerTileRegion, -1, 1},
      {"layer_tile_get_sprite", F_LayerTileGetSprite, -1, 1},
      {"layer_tile_get_xscale", F_LayerTileGetXScale, -1, 1},
      {"layer_tile_get_yscale", F_LayerTileGetYScale, -1, 1},
      {"layer_tile_get_blend", F_LayerTileGetBlend, -1, 1},
      {"layer_tile_get_alpha", F_LayerTileGetAlpha, -1, 1},
      {"layer_tile_get_x", F_LayerTileGetX, -1, 1},
      {"layer_tile_get_y", F_LayerTileGetY, -1, 1},
      {"layer_tile_get_visible", F_LayerTileGetVisible, -1, 1},
      {"layer_tile_get_region", F_LayerTileGetRegion, -1, 1},
  };
  Builtin_AddRows(kRows);
}
