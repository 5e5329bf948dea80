// The background, sprite and tile element builtins: their count reports, defaults for missing
// elements, fields, which kinds each acts on, and the step's animation of their images and of
// tilemaps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "room/running_room.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "world/instance.h"
#include "world/world_interface.h"
#include "runtime/builtin.h"
#include "runtime/draw_interface.h"
#include "runtime/frame_clock.h"
#include "runtime/value.h"

using layerfix::DebugPrinted;
using layerfix::ElementIds;
using layerfix::LayeredRoom;
using layerfix::LayerGame;
using vm::Call;
using vm::Num;
using vm::Str;
using vm::TakeReportedError;

namespace {

// Kind 1 makes this a background layer. Its depth of 500 differs from the 100 of "Back", and its
// id 4 serves as the other layer in the exists checks.
lumarc::RoomLayerSpec SkyLayer() {
  lumarc::RoomLayerSpec l;
  l.name = "Sky";
  l.id = 4;
  l.kind = 1;
  l.depth = 500;
  return l;
}

// The room "rm" entered with "Back" (id 1, depth 100) and the background layer "Sky" (id 4), whose
// element carries the layer's name. Sprite 1 has four frames.
class ElementBuiltins : public testing::Test {
 protected:
  // The room is entered before its elements are set up because that call works on g_RunRoom. The
  // hooks stand in for sprite data: only sprite 1 exists, and the frame count is 4 whatever sprite
  // is asked for. The clock is saved before its rate is changed.
  ElementBuiltins() : game_(true) {
    EXPECT_TRUE(game_.Rooms().Load({LayeredRoom("rm", {layerfix::InstancesLayer("Back", 1, 100, {}), SkyLayer()})}));
    roomfix::Enter(0);
    Layer_InitRoomElements(g_RunRoom);
    Layer_RegisterFunctions();
    g_LayerState.targetRoom = -1;
    g_InstanceHooks.spriteExists = [](int32_t sprite) { return sprite == 1; };
    g_InstanceHooks.spriteFrameCount = [](int32_t) { return 4; };
    savedClock_ = g_GameClock;
    g_GameClock.SetRate(60);
  }
  // The clock, the instance hooks and the draw interface are globals, so what a test installed in
  // them would otherwise carry over into the next one.
  ~ElementBuiltins() override {
    g_GameClock = savedClock_;
    InstanceHooks_Reset();
    DrawInterface_Reset();
  }

  // Looks in the running room only and searches by id on each call, so a test need not keep a
  // layer pointer across builtin calls.
  RoomLayer* Layer(int32_t id) { return Room_FindLayerById(g_RunRoom, id); }

  // Members are built in this order and destroyed in reverse, so the catcher is in place before
  // the game is set up and outlasts it.
  ScriptErrorCatcher catcher_;
  LayerGame game_;
  FrameTimer savedClock_;
};

// Ids are handed out in registration order, so the distance between the first and the last name
// counts the whole run. Adding or removing a builtin between those two changes the 151, and the
// sampled names must fall strictly inside the run.
TEST_F(ElementBuiltins, layer_builtins_AllNamesAreRegisteredInOneRun) {
  int32_t first = -1, last = -1;
  ASSERT_TRUE(BuiltinFunction_FindId("layer_get_id", &first));
  ASSERT_TRUE(BuiltinFunction_FindId("layer_tile_get_region", &last));
  EXPECT_EQ(last - first + 1, 151);
  for (const char* name : {"layer_background_create", "layer_sprite_get_y", "draw_tilemap", "draw_tile",
                           "layer_tile_create", "tile_set_empty", "tilemap_get_frame"}) {
    int32_t id = -1;
    ASSERT_TRUE(BuiltinFunction_FindId(name, &id)) << name;
    EXPECT_GT(id, first) << name;
    EXPECT_LT(id, last) << name;
  }
}

// Some reports put the function's name in quotation marks and others do not. The texts are
// compared whole, so the table fixes that difference for each name; argc is a count that the
// builtin refuses.
TEST_F(ElementBuiltins, layer_builtins_ElementCountReportsArePlainOrQuotedByKind) {
  struct Case {
    const char* fn;
    int32_t argc;
    const char* text;
  };
  const Case cases[] = {
      {"layer_background_create", 1, "layer_background_create() - wrong number of arguments"},
      {"layer_background_get_visible", 2, "layer_background_get_visible() - wrong number of arguments"},
      {"layer_sprite_x", 1, "layer_sprite_x() - wrong number of arguments"},
      {"layer_tile_create", 7, "layer_tile_create() - wrong number of arguments"},
      {"layer_tile_destroy", 0, "layer_tile_destroy() - wrong number of arguments"},
      {"layer_tile_change", 1, "\"layer_tile_change\"() - wrong number of arguments"},
      {"layer_tile_get_visible", 0, "\"layer_tile_get_visible\"() - wrong number of arguments"},
      {"layer_tile_region", 4, "layer_tile_region() - wrong number of arguments"},
      {"layer_tile_get_region", 2, "layer_tile_get_region() - wrong number of arguments"},
      {"layer_tile_exists", 3, "layer_tile_exists() - takes one or two parameters"},
      {"draw_tile", 4, "draw_tile() - wrong number of arguments"},
  };
  for (const Case& c : cases) {
    // The arguments are all zeros because only their number matters here.
    std::vector<RValue> args(static_cast<size_t>(c.argc), Num(0));
    const double got = Call(c.fn, args).Real();
    EXPECT_EQ(TakeReportedError(), c.text) << c.fn;
    // A getter with a wrong count answers -1 whatever its missing-element default.
    EXPECT_EQ(got, std::string(c.fn) == "layer_tile_exists" ? 0 : -1) << c.fn;
  }
}

// The tile made first gives the background and sprite getters an element that exists but is of the
// wrong kind. The defaults are not uniform: scales answer 1, sprites and image indices -1, and
// visibility 1 for a background but 0 for a tile.
TEST_F(ElementBuiltins, layer_builtins_MissingElementsAnswerEachGettersDefault) {
  const int32_t tile = Call("layer_tile_create", {Str("Back"), Num(0), Num(0), Num(1), Num(0), Num(0), Num(8), Num(8)}).Id();
  ASSERT_GE(tile, 0);
  struct Case {
    const char* fn;
    double missing;
  };
  const Case cases[] = {
      {"layer_background_get_visible", 1}, {"layer_background_get_sprite", -1}, {"layer_background_get_htiled", 0},
      {"layer_background_get_xscale", 1},  {"layer_background_get_blend", 0},   {"layer_background_get_alpha", 0},
      {"layer_background_get_index", -1},  {"layer_background_get_speed", 0},   {"layer_sprite_get_sprite", -1},
      {"layer_sprite_get_index", -1},      {"layer_sprite_get_yscale", 1},      {"layer_sprite_get_angle", 0},
      {"layer_sprite_get_x", 0},           {"layer_tile_get_sprite", -1},       {"layer_tile_get_xscale", 1},
      {"layer_tile_get_visible", 0},       {"layer_tile_get_blend", 0},
  };
  for (const Case& c : cases) {
    // An id nothing has, and an element of another kind: both are missing to the getter.
    EXPECT_EQ(Call(c.fn, {Num(987654)}).Real(), c.missing) << c.fn;
    // rfind with position 0 matches only at the start of the name, so this is a prefix test. The
    // tile getters are left out because for them the tile is not missing.
    if (std::string(c.fn).rfind("layer_tile", 0) != 0) {
      EXPECT_EQ(Call(c.fn, {Num(tile)}).Real(), c.missing) << c.fn;
    }
  }
  // Asking for a missing element is not a script error; the default is the whole answer.
  EXPECT_EQ(TakeReportedError(), "");
}

// Follows one element from its defaults through the setters to the lookups. A layer can be given
// by name or by id, as the two exists calls show.
TEST_F(ElementBuiltins, layer_builtins_BackgroundElements) {
  const int32_t id = Call("layer_background_create", {Str("Back"), Num(1)}).Id();
  ASSERT_GE(id, 0);
  EXPECT_EQ(Call("layer_get_element_type", {Num(id)}).Real(), kLayerElementBackground);
  EXPECT_EQ(Call("layer_background_get_sprite", {Num(id)}).Real(), 1);
  // A new element's blend is -1, all 32 bits set, which differs from the 0 that a missing element
  // answers.
  EXPECT_EQ(Call("layer_background_get_blend", {Num(id)}).Real(), -1);
  EXPECT_EQ(Call("layer_background_get_alpha", {Num(id)}).Real(), 1);
  EXPECT_EQ(Call("layer_background_get_speed", {Num(id)}).Real(), 1);
  EXPECT_EQ(Call("layer_background_exists", {Str("Back"), Num(id)}).Real(), 1);
  EXPECT_EQ(Call("layer_background_exists", {Num(4), Num(id)}).Real(), 0);  // another layer

  // Flags count as true only above one half: 0.6 switches tiling on, while the 0.5 of the next
  // call leaves it off.
  Call("layer_background_htiled", {Num(id), Num(0.6)});
  Call("layer_background_vtiled", {Num(id), Num(0.5)});  // not above 0.5
  // Sprite 7 does not exist according to the fixture's hook, yet the number is stored and read
  // back as given.
  Call("layer_background_change", {Num(id), Num(7)});
  Call("layer_background_xscale", {Num(id), Num(2.5)});
  Call("layer_background_visible", {Num(id), Num(0)});
  EXPECT_EQ(Call("layer_background_get_htiled", {Num(id)}).Real(), 1);
  EXPECT_EQ(Call("layer_background_get_vtiled", {Num(id)}).Real(), 0);
  EXPECT_EQ(Call("layer_background_get_sprite", {Num(id)}).Real(), 7);
  EXPECT_EQ(Call("layer_background_get_xscale", {Num(id)}).Real(), 2.5);
  EXPECT_EQ(Call("layer_background_get_visible", {Num(id)}).Real(), 0);

  // Only a background of room data carries its layer's name.
  EXPECT_EQ(Call("layer_background_get_id", {Str("Back")}).Real(), -1);
  // The id is not known in advance since the room setup made this element, so it is checked for
  // being valid and then for lying on "Sky".
  const double sky = Call("layer_background_get_id", {Str("Sky")}).Real();
  EXPECT_GE(sky, 0);
  EXPECT_EQ(Call("layer_background_exists", {Str("Sky"), Num(sky)}).Real(), 1);

  // This message ends without a newline, whereas the one from layer_sprite_create has one; the
  // comparison is exact on both.
  EXPECT_EQ(DebugPrinted([] { Call("layer_background_create", {Str("Gone"), Num(1)}); }),
            "layer_background_create() - could not find specified layer in current room");
}

TEST_F(ElementBuiltins, layer_builtins_SpriteElementsAndDestroyOfAnyKind) {
  // The arguments are the layer, x, y and the sprite, with the layer given here as the number 1.
  const int32_t id = Call("layer_sprite_create", {Num(1), Num(10), Num(20), Num(1)}).Id();
  ASSERT_GE(id, 0);
  EXPECT_EQ(Call("layer_sprite_get_x", {Num(id)}).Real(), 10);
  EXPECT_EQ(Call("layer_sprite_get_y", {Num(id)}).Real(), 20);
  EXPECT_EQ(Call("layer_sprite_get_blend", {Num(id)}).Real(), -1);
  EXPECT_EQ(Call("layer_sprite_get_xscale", {Num(id)}).Real(), 1);
  // The getter's name is derived from the setter's: "layer_sprite_" has 13 characters, so fn + 13
  // leaves "angle" and the result is "layer_sprite_get_angle". A name with another prefix would
  // not fit this loop. The value 0.25 is exact in binary, so it reads back unchanged.
  for (const char* fn : {"layer_sprite_angle", "layer_sprite_alpha", "layer_sprite_speed", "layer_sprite_yscale"}) {
    Call(fn, {Num(id), Num(0.25)});
    const std::string getter = std::string("layer_sprite_get_") + (fn + 13);
    EXPECT_EQ(Call(getter.c_str(), {Num(id)}).Real(), 0.25) << getter;
  }
  Call("layer_sprite_blend", {Num(id), Num(0x00FF00)});
  EXPECT_EQ(Call("layer_sprite_get_blend", {Num(id)}).Real(), 0x00FF00);

  // Found by name, whatever its case, and only as a sprite.
  Room_FindElement(g_RunRoom, id, nullptr)->name = "spr_Tree";
  // The name was set directly on the element, since layer_sprite_create is given none. The search
  // ignores case and answers -1 when no sprite on the layer matches.
  EXPECT_EQ(Call("layer_sprite_get_id", {Str("Back"), Str("SPR_TREE")}).Real(), id);
  EXPECT_EQ(Call("layer_sprite_get_id", {Str("Back"), Str("spr_bush")}).Real(), -1);
  EXPECT_EQ(Call("layer_sprite_exists", {Str("Back"), Num(id)}).Real(), 1);

  // The destroy builtins free an element of any kind; a sprite there is no background.
  EXPECT_EQ(Call("layer_background_get_visible", {Num(id)}).Real(), 1);
  const int32_t tile = Call("layer_tile_create", {Str("Back"), Num(0), Num(0), Num(1), Num(0), Num(0), Num(8), Num(8)}).Id();
  // The builtins are crossed on purpose: the background one gets the sprite and the sprite one
  // gets the tile. Both elements must be gone, which leaves "Back" with no elements.
  Call("layer_background_destroy", {Num(id)});
  Call("layer_sprite_destroy", {Num(tile)});
  EXPECT_EQ(ElementIds(Layer(1)), std::vector<int32_t>{});
  EXPECT_EQ(Call("layer_tile_exists", {Num(tile)}).Real(), 0);

  EXPECT_EQ(DebugPrinted([] { Call("layer_sprite_create", {Str("Gone"), Num(0), Num(0), Num(1)}); }),
            "layer_sprite_create() - could not find specified layer in current room\n");
}

TEST_F(ElementBuiltins, layer_builtins_TileElements) {
  // After the layer come x and y (3, 4), the sprite (1) and then the region as left, top, width
  // and height: 16, 8, 24, 32. The region getter answers those last four in the same order.
  const int32_t id =
      Call("layer_tile_create", {Str("Back"), Num(3), Num(4), Num(1), Num(16), Num(8), Num(24), Num(32)}).Id();
  ASSERT_GE(id, 0);
  vm::Result region = Call("layer_tile_get_region", {Num(id)});
  ASSERT_EQ(region.Kind(), VALUE_ARRAY);
  std::vector<double> got;
  // The result is a single row, so the four numbers are the cells of row 0.
  for (int32_t i = 0; i < region.v.arr->rows[0].length; ++i) got.push_back(region.v.arr->rows[0].cells[i].real);
  EXPECT_EQ(got, (std::vector<double>{16, 8, 24, 32}));
  EXPECT_EQ(Call("layer_tile_get_visible", {Num(id)}).Real(), 1);
  EXPECT_EQ(Call("layer_tile_get_x", {Num(id)}).Real(), 3);
  EXPECT_EQ(Call("layer_tile_get_alpha", {Num(id)}).Real(), 1);

  // Visibility takes any nonzero value, unlike the boolean arguments elsewhere.
  Call("layer_tile_visible", {Num(id), Num(0)});
  EXPECT_EQ(Call("layer_tile_get_visible", {Num(id)}).Real(), 0);
  Call("layer_tile_visible", {Num(id), Num(0.3)});
  EXPECT_EQ(Call("layer_tile_get_visible", {Num(id)}).Real(), 1);
  // A colour above 2^31 keeps its low 32 bits.
  Call("layer_tile_blend", {Num(id), Num(4294967295.0 + 4294967296.0 * 3)});
  // The argument is 17179869183, or 0x3FFFFFFFF, which a double holds exactly. Its low 32 bits are
  // all ones, and as a signed 32-bit field that reads -1.
  EXPECT_EQ(static_cast<LayerTileElement*>(Room_FindElement(g_RunRoom, id, nullptr))->blend, -1);
  Call("layer_tile_region", {Num(id), Num(1), Num(2), Num(3), Num(4)});
  // The height is the last argument of the region call, so it shows that all four numbers reached
  // the element in order.
  EXPECT_EQ(static_cast<LayerTileElement*>(Room_FindElement(g_RunRoom, id, nullptr))->height, 4);

  // One argument: any element of the room; two: a tile on that layer.
  const int32_t sprite = Call("layer_sprite_create", {Str("Back"), Num(0), Num(0), Num(1)}).Id();
  // With one argument the kind is not looked at, so the sprite counts as existing here. With a
  // layer given, both the kind and the layer have to fit.
  EXPECT_EQ(Call("layer_tile_exists", {Num(sprite)}).Real(), 1);
  EXPECT_EQ(Call("layer_tile_exists", {Str("Back"), Num(sprite)}).Real(), 0);
  EXPECT_EQ(Call("layer_tile_exists", {Str("Back"), Num(id)}).Real(), 1);
  EXPECT_EQ(Call("layer_tile_exists", {Str("Sky"), Num(id)}).Real(), 0);
}

// The step corrects an index that is out of range by at most one frame count, not by a full
// modulo. With 4 frames, 12 becomes 8 and -9 becomes -5, both still outside 0 to 3. Code that
// reads the index after a step cannot take it to be in range.
TEST_F(ElementBuiltins, layer_builtins_TheStepWrapsAnImageIndexByOneFrameCount) {
  const int32_t sprite = Call("layer_sprite_create", {Str("Back"), Num(0), Num(0), Num(1)}).Id();
  const int32_t back = Call("layer_background_create", {Str("Back"), Num(1)}).Id();
  // With both speeds at 0 the step adds nothing, so any change in the indices comes from the
  // wrapping alone.
  Call("layer_sprite_speed", {Num(sprite), Num(0)});
  Call("layer_background_speed", {Num(back), Num(0)});
  Call("layer_sprite_index", {Num(sprite), Num(12)});
  Call("layer_background_index", {Num(back), Num(-9)});
  Layer_UpdateRunningRoom();
  EXPECT_EQ(Call("layer_sprite_get_index", {Num(sprite)}).Real(), 8);  // three counts high, now two
  EXPECT_EQ(Call("layer_background_get_index", {Num(back)}).Real(), -5);
}

// Background 0: 3 frames per tile, each frame 100 ms unless the case says otherwise.
TilesetInfo g_animatedSet;
// Has a tile set for background 0 only and copies the global at each call, so a test changes what
// the next step sees by editing g_animatedSet. For any other number it answers false and leaves
// out untouched.
bool AnimatedSet(int32_t background, TilesetInfo* out) {
  if (background != 0) return false;
  *out = g_animatedSet;
  return true;
}

// A step advances the frame by the step's time divided by the frame duration, then wraps it by the
// frame count. Durations are in microseconds: at 10 steps a second a step lasts 100000, which is
// one whole frame.
TEST_F(ElementBuiltins, layer_builtins_TilemapFramesAdvanceWithTheClockAndStayAtZeroWithoutOne) {
  g_Draw.backgroundTileset = &AnimatedSet;
  const int32_t id = Call("layer_tilemap_create", {Str("Back"), Num(0), Num(0), Num(0), Num(2), Num(2)}).Id();
  // The start frame is written straight into the element. The pointer stays good through the loop
  // because nothing there destroys the tilemap.
  auto* t = static_cast<LayerTilemapElement*>(Room_FindElement(g_RunRoom, id, nullptr));
  struct Case {
    int64_t duration;
    int32_t frames;
    double fps;
    float start;
    float expected;
  };
  // From 2.5 one frame more gives 3.5, and taking off the 3 frames leaves 0.5. At 60 steps a
  // second the advance is 16666.7 / 100000, a sixth of a frame. The last three cases have a zero
  // or negative duration or no frames, and there the frame goes back to 0 from its start of 2.
  const Case cases[] = {
      {100000, 3, 10, 0, 1},      // one frame a step
      {100000, 3, 10, 2.5f, 0.5f},  // wrapped by the frame count
      {100000, 3, 60, 0, 1.0f / 6},
      {0, 3, 60, 2, 0},           // no frame time
      {100000, 0, 60, 2, 0},      // no frames
      {-5, 3, 60, 2, 0},
  };
  for (const Case& c : cases) {
    // Starting from an empty record keeps values of the previous case out of this one.
    g_animatedSet = TilesetInfo{};
    g_animatedSet.tileWidth = g_animatedSet.tileHeight = 8;
    g_animatedSet.framesPerTile = c.frames;
    g_animatedSet.tileCount = 4;
    g_animatedSet.frameDuration = c.duration;
    g_GameClock.SetRate(c.fps);
    t->animationFrame = c.start;
    Layer_UpdateRunningRoom();
    // A sixth has no exact binary form, hence the comparison with a tolerance.
    EXPECT_FLOAT_EQ(t->animationFrame, c.expected) << c.duration << " " << c.frames << " " << c.fps;
    // A division by a zero duration or a wrap by zero frames would show up here as infinity or
    // NaN.
    EXPECT_TRUE(std::isfinite(Call("tilemap_get_frame", {Num(id)}).Real()));
  }
  // Without a tile set the frame is left alone.
  Call("tilemap_tileset", {Num(id), Num(5)});
  // Background 5 has no tile set, as AnimatedSet answers false for it. This differs from a set
  // without a duration: there the frame is reset to 0, here 1.5 survives the step.
  t->animationFrame = 1.5f;
  Layer_UpdateRunningRoom();
  EXPECT_EQ(t->animationFrame, 1.5f);
}

}  // namespace
