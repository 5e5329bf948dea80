// The layer builtins as scripts call them: their argument-count reports, layers found by name or
// id, the lists that leave dynamic layers out, instances on layers, the target room and the forced
// draw depth.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "layer_fixture.h"
#include "room/activation.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "world/instance.h"
#include "runtime/builtin.h"
#include "runtime/value.h"

using layerfix::DebugPrinted;
using layerfix::ElementIds;
using layerfix::InstanceIds;
using layerfix::LayeredRoom;
using layerfix::LayerGame;
using vm::Call;
using vm::Num;
using vm::Result;
using vm::Str;
using vm::TakeReportedError;

namespace {

// Reads the first row of an array result as numbers. A result that is no array, or has no rows,
// gives an empty vector too, so a comparison with an empty vector does not tell an empty array
// from another kind of result.
std::vector<double> RowOf(const Result& r) {
  std::vector<double> out;
  if (r.Kind() != VALUE_ARRAY || r.v.arr == nullptr || r.v.arr->rowCount < 1) return out;
  for (int32_t i = 0; i < r.v.arr->rows[0].length; ++i) out.push_back(r.v.arr->rows[0].cells[i].real);
  return out;
}

// Two rooms of the layer format: "rm" (entered) with "Back" (id 1, depth 100) and "Front" (id 2,
// depth -100), and "rm_other" with "Other" (id 3, depth 0). The builtins are registered.
class LayerBuiltins : public testing::Test {
 protected:
  // Entering room 0 makes it g_RunRoom, which the element setup then works on. "rm_other" is
  // loaded but not entered, so it serves as a target room. The layer state is a global that
  // outlives a test, so its three fields are set to their idle values here.
  LayerBuiltins() : game_(true) {
    EXPECT_TRUE(game_.Rooms().Load({LayeredRoom("rm", {layerfix::InstancesLayer("Back", 1, 100, {}),
                                                       layerfix::InstancesLayer("Front", 2, -100, {})}),
                                    LayeredRoom("rm_other", {layerfix::InstancesLayer("Other", 3, 0, {})})}));
    roomfix::Enter(0);
    Layer_InitRoomElements(g_RunRoom);
    Layer_RegisterFunctions();
    g_LayerState.targetRoom = -1;
    g_LayerState.forceDrawDepth = false;
    g_LayerState.forcedDrawDepth = 0;
  }
  // Left set, the target room would redirect the layer lookups of whichever test runs next.
  ~LayerBuiltins() override { g_LayerState.targetRoom = -1; }

  Room* room() { return g_RunRoom; }
  // Finds layers of the running room only; a layer of "rm_other" has to be looked up through that
  // room's own pointer.
  RoomLayer* Layer(int32_t id) { return Room_FindLayerById(g_RunRoom, id); }
  // AddInstance already puts the new instance on a layer of its own choosing, so it is taken off
  // that one before it joins the wanted one. Without the removal it would be on two layers, and
  // the tests that compare a layer's whole contents would fail.
  CInstance* OnLayer(int32_t object, int32_t layer) {
    CInstance* i = room()->AddInstance(0, 0, object);
    Layer_RemoveInstance(room(), i);
    Layer_AddInstanceToLayer(room(), Layer(layer), i);
    return i;
  }

  ScriptErrorCatcher catcher_;
  LayerGame game_;
};

// The wording differs from builtin to builtin, and so does the answer: mostly -1, but 0 for the
// yes-or-no and position getters and -4, the value for no instance, for
// layer_instance_get_instance.
TEST_F(LayerBuiltins, layer_builtins_WrongCountsReportTheirOwnTextAndKeepTheDefault) {
  struct Case {
    const char* fn;
    int32_t argc;
    const char* text;
    double result;
  };
  const Case cases[] = {
      {"layer_get_id", 0, "layer_get_id() - wrong number of arguments", -1},
      {"layer_get_all", 1, "layer_get_all() - doesn't take any arguments", -1},
      {"layer_get_depth", 2, "layer_get_depth() - wrong number of arguments", -1},
      {"layer_create", 0, "layer_create() - must have at least 1 argument", -1},
      {"layer_destroy_instances", 2, "layer_destroy_instances() - takes one argument", -1},
      {"layer_depth", 1, "layer_depth() - wrong number of parameters", -1},
      {"layer_exists", 0, "layer_exists() - wrong number of arguments", 0},
      {"layer_get_visible", 2, "layer_get_visible() - wrong number of arguments", 0},
      {"layer_get_x", 0, "layer_get_x() - wrong number of arguments", 0},
      {"layer_get_shader", 0, "layer_get_shader() - wrong number of arguments", -1},
      {"layer_get_name", 2, "layer_get_name() - takes a layer name or ID", -1},
      {"layer_get_all_elements", 0, "layer_get_all_elements() - takes one argument", -1},
      {"layer_get_element_layer", 2, "layer_get_element_layer() - takes a single parameter", -1},
      {"layer_get_element_type", 0, "layer_get_element_type() - takes a single parameter", -1},
      {"layer_element_move", 1, "layer_element_move() - takes two parameters", -1},
      {"layer_has_instance", 1, "layer_has_instance() - wrong number of arguments", -1},
      {"layer_instance_get_instance", 0, "layer_instance_get_instance() - wrong number of arguments", -4},
      {"instance_deactivate_layer", 0, "instance_deactivate_layer() - wrong number of arguments", 0},
      {"layer_force_draw_depth", 1, "layer_force_draw_depth() - takes two parameters", -1},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    // The arguments are all 1, which is also the id of "Back", so a builtin that went ahead
    // despite the wrong count would find a real layer.
    for (int32_t k = 0; k < c.argc; ++k) args.push_back(Num(1));
    Result r = Call(c.fn, std::move(args));
    // The report is taken out on each pass, so a text left by one case cannot satisfy the next.
    EXPECT_EQ(TakeReportedError(), c.text) << c.fn;
    EXPECT_EQ(r.Real(), c.result) << c.fn;
  }
  // Reported, never fatal: the game goes on.
  EXPECT_TRUE(catcher_.Raised().empty());
  // The last case passed a single 1, which would have switched forcing on if the count had not
  // been checked first.
  EXPECT_EQ(g_LayerState.forceDrawDepth, false);

  // This builtin answers an array even on a wrong count, holding the single entry -1, so it cannot
  // share the table above.
  Result none = Call("layer_get_id_at_depth");
  EXPECT_EQ(TakeReportedError(), "layer_get_id_at_depth() - takes a single argument");
  EXPECT_EQ(RowOf(none), std::vector<double>{-1});
}

TEST_F(LayerBuiltins, layer_builtins_FindLayersByNameOrIdAndListOnlyTheRoomsOwn) {
  EXPECT_EQ(Call("layer_get_id", {Str("Front")}).Real(), 2);
  EXPECT_EQ(Call("layer_get_id", {Str("Nowhere")}).Real(), -1);
  // A number is a name to layer_get_id, an id to the others.
  EXPECT_EQ(Call("layer_get_id", {Num(1)}).Real(), -1);
  EXPECT_EQ(Call("layer_get_depth", {Num(1)}).Real(), 100);
  EXPECT_EQ(Call("layer_get_depth", {Str("Front")}).Real(), -100);
  // A layer that is not found gives a line of debug output ending in a newline, not a reported
  // script error.
  EXPECT_EQ(DebugPrinted([] { Call("layer_get_depth", {Num(77)}); }),
            "layer_get_depth() - layer not found in current room\n");

  // A dynamic layer at depth 100 beside "Back", and a made layer at 100 too.
  CInstance* deep = room()->AddInstance(0, 0, roomfix::kDeep);  // depth 10, a dynamic layer
  // No layer of the room lies at depth 10, so adding the instance made a dynamic one for it. The
  // assertion matters because the later checks would prove nothing if the layer were an ordinary
  // one.
  const int32_t dynamicId = deep->m_layer;
  ASSERT_TRUE(Layer(dynamicId)->dynamic);
  Result made = Call("layer_create", {Num(100), Str("Made")});
  // Ids 1 and 2 belong to the room's own layers, so a new layer has to get a higher one.
  ASSERT_GT(made.Real(), 2);
  EXPECT_EQ(Call("layer_get_id", {Str("Made")}).Real(), made.Real());
  EXPECT_EQ(Call("layer_exists", {Str("Made")}).Real(), 1);
  EXPECT_EQ(Call("layer_get_name", {Num(made.Real())}).Text(), "Made");
  Result dynamicName = Call("layer_get_name", {Num(dynamicId)});
  EXPECT_EQ(dynamicName.Text(), "");

  // Now three layers lie at depth 100: "Back", "Made" and the dynamic one. The lookup by depth
  // must answer the first two only.
  Layer_SetDepth(room(), Layer(dynamicId), 100, false);
  const std::vector<double> at100 = RowOf(Call("layer_get_id_at_depth", {Num(100)}));
  EXPECT_EQ(at100.size(), 2u);
  for (double id : at100) EXPECT_NE(id, dynamicId);
  // With no layer at that depth the answer is an array holding -1, not an empty array; a script
  // cannot use the length to see that nothing was found.
  EXPECT_EQ(RowOf(Call("layer_get_id_at_depth", {Num(55)})), std::vector<double>{-1});
  const std::vector<double> all = RowOf(Call("layer_get_all"));
  // "Front", "Back" and "Made" are listed; the dynamic layer is still in the room but is left out.
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(all.front(), 2);  // ascending depth: Front first
  for (double id : all) EXPECT_NE(id, dynamicId);

  // Destroying a layer answers -1 on success as well, so layer_exists has to show that it is gone.
  EXPECT_EQ(Call("layer_destroy", {Str("Made")}).Real(), -1);
  EXPECT_EQ(Call("layer_exists", {Str("Made")}).Real(), 0);
  EXPECT_EQ(DebugPrinted([] { Call("layer_destroy", {Str("Made")}); }),
            "layer_destroy() - layer not found in current room\n");
  // None of the failed lookups above raised a script error.
  EXPECT_EQ(TakeReportedError(), "");
}

TEST_F(LayerBuiltins, layer_builtins_SetAndReadTheLayersFields) {
  // Each field is set through the layer's name and read through its id, so both ways of naming a
  // layer are covered. The fractions are exact in binary and therefore survive being stored with
  // less precision than a double.
  struct Case {
    const char* set;
    const char* get;
    double value;
  };
  const Case cases[] = {
      {"layer_x", "layer_get_x", 12.5},
      {"layer_y", "layer_get_y", -3.25},
      {"layer_hspeed", "layer_get_hspeed", 0.5},
      {"layer_vspeed", "layer_get_vspeed", -2},
      {"layer_script_begin", "layer_get_script_begin", 4},
      {"layer_script_end", "layer_get_script_end", 5},
      {"layer_shader", "layer_get_shader", 6},
      {"layer_set_visible", "layer_get_visible", 0},
  };
  for (const Case& c : cases) {
    // Setters answer -1 whether or not they found the layer, so the result says nothing about
    // success; the getter on the next line is the real check.
    EXPECT_EQ(Call(c.set, {Str("Back"), Num(c.value)}).Real(), -1) << c.set;
    EXPECT_EQ(Call(c.get, {Num(1)}).Real(), c.value) << c.get;
    // A missing layer changes nothing and keeps the getter's default.
    EXPECT_EQ(Call(c.set, {Num(99), Num(c.value)}).Real(), -1) << c.set;
  }
  // The two defaults differ: a position answers 0 and a shader -1, so 0 from layer_get_x may mean
  // either a missing layer or one at the origin.
  EXPECT_EQ(Call("layer_get_x", {Num(99)}).Real(), 0);
  EXPECT_EQ(Call("layer_get_shader", {Num(99)}).Real(), -1);
  // Booleans are reals above one half.
  Call("layer_set_visible", {Num(1), Num(0.3)});
  // 0.3 is nonzero and yet counts as false here, whereas 0.7 below counts as true.
  EXPECT_FALSE(Layer(1)->visible);
  Call("layer_set_visible", {Num(1), Num(0.7)});
  EXPECT_TRUE(Layer(1)->visible);

  // The first argument switches forcing on or off and the second is the depth. Nothing is drawn
  // here; only the stored state is read back.
  Call("layer_force_draw_depth", {Num(1), Num(-40)});
  EXPECT_EQ(Call("layer_is_draw_depth_forced").Real(), 1);
  EXPECT_EQ(Call("layer_get_forced_depth").Real(), -40);
  Call("layer_force_draw_depth", {Num(0), Num(0)});
  EXPECT_EQ(Call("layer_is_draw_depth_forced").Real(), 0);
}

// The second argument may be an instance id or an object index. A layer that does not hold it
// gives -1, not 0, and a script that tests the answer for being nonzero would take that for a yes.
TEST_F(LayerBuiltins, layer_builtins_HasInstanceAnswersMinusOneWhenTheLayerDoesNotHoldIt) {
  CInstance* back = OnLayer(roomfix::kPlain, 1);
  CInstance* front = OnLayer(roomfix::kKeeper, 2);
  EXPECT_EQ(Call("layer_has_instance", {Str("Back"), Num(back->m_id)}).Real(), 1);
  EXPECT_EQ(Call("layer_has_instance", {Str("Back"), Num(front->m_id)}).Real(), -1);
  // With an object index, one instance of that object on the layer is enough for a 1.
  EXPECT_EQ(Call("layer_has_instance", {Str("Back"), Num(roomfix::kPlain)}).Real(), 1);
  EXPECT_EQ(Call("layer_has_instance", {Str("Back"), Num(roomfix::kKeeper)}).Real(), -1);
  // Deactivated instances still count for an object.
  Activation_Deactivate(back);
  EXPECT_EQ(Call("layer_has_instance", {Num(1), Num(roomfix::kPlain)}).Real(), 1);
  // 123456 is neither an instance nor an object, and this is told apart from an instance that is
  // merely elsewhere: the latter gives -1 in the checks above, this one prints a message.
  EXPECT_EQ(DebugPrinted([] { Call("layer_has_instance", {Num(1), Num(123456)}); }),
            "layer_has_instance() - could not find specified instance\n");
  EXPECT_EQ(DebugPrinted([] { Call("layer_has_instance", {Num(9), Num(1)}); }),
            "layer_has_instance() - could not find specified layer in current room\n");
}

// Changing a layer's depth does three things: the layer moves to its new place in the room's
// sorted list, its instances take over the depth, and each of them is queued in
// g_DepthChangedInstances.
TEST_F(LayerBuiltins, layer_builtins_DepthMovesTheLayerAndQueuesItsInstances) {
  CInstance* a = OnLayer(roomfix::kPlain, 1);
  // Putting the instance on its layer may have queued entries as well, so the list is started
  // afresh; the count of 1 below is then layer_depth's doing alone.
  PointerList_Free(&g_DepthChangedInstances);
  PointerList_Init(&g_DepthChangedInstances, 8);
  EXPECT_EQ(Call("layer_depth", {Str("Back"), Num(-200)}).Real(), -1);
  EXPECT_EQ(Layer(1)->depth, -200);
  // The list is in ascending depth, and -200 lies below the -100 of "Front", so "Back" moves from
  // the end to the head.
  EXPECT_EQ(room()->m_layers.first, Layer(1));
  EXPECT_EQ(a->m_depth, -200.0f);
  ASSERT_EQ(g_DepthChangedInstances.m_count, 1);
  EXPECT_EQ(g_DepthChangedInstances.m_items[0], static_cast<void*>(a));
  // The same depth again changes nothing.
  a->m_depth = 3;
  Call("layer_depth", {Str("Back"), Num(-200)});
  // The 3 is a marker: had the second call gone through the instances again, it would have been
  // overwritten with -200.
  EXPECT_EQ(a->m_depth, 3.0f);
  EXPECT_EQ(DebugPrinted([] { Call("layer_depth", {Num(50), Num(1)}); }),
            "layer_depth() - can't find specified layer\n");
}

// Active instances on the layer are destroyed. A deactivated one survives but loses its place on
// the layer, and an element that is no instance stays where it is.
TEST_F(LayerBuiltins, layer_builtins_DestroyInstancesEmptiesTheLayerButKeepsItAndDeactivatedInstances) {
  CInstance* a = OnLayer(roomfix::kPlain, 1);
  CInstance* b = OnLayer(roomfix::kPlain, 1);
  CInstance* asleep = OnLayer(roomfix::kPlain, 1);
  // The sprite shows that only instance elements are removed: it is the single element left
  // afterwards.
  const int32_t sprite = Layer_AddElement(room(), Layer(1), LayerElementPool_AllocSprite(), true);
  Activation_Deactivate(asleep);
  EXPECT_EQ(Call("layer_destroy_instances", {Str("Back")}).Real(), -1);
  EXPECT_EQ(ElementIds(Layer(1)), std::vector<int32_t>{sprite});
  // The old pointers can still be read because destroying marks the instance at this point instead
  // of freeing it.
  EXPECT_TRUE(a->m_destroyed);
  EXPECT_TRUE(b->m_destroyed);
  EXPECT_FALSE(asleep->m_destroyed);
  // The surviving instance is no longer on any layer, so activating "Back" later cannot be relied
  // on to bring it back.
  EXPECT_FALSE(asleep->m_onLayer);
  EXPECT_EQ(DebugPrinted([] { Call("layer_destroy_instances", {Str("Gone")}); }),
            "layer_destroy_instances() - can't find specified layer\n");
}

// Elements of deactivated instances lie last in a layer's list, so the order can change while the
// builtin is walking it. Two instances check that neither is skipped when that happens.
TEST_F(LayerBuiltins, layer_builtins_LayerActivationWalksStopWhereTheOtherKindBegins) {
  CInstance* a = OnLayer(roomfix::kPlain, 1);
  CInstance* b = OnLayer(roomfix::kPlain, 1);
  CInstance* elsewhere = OnLayer(roomfix::kPlain, 2);
  // An element that is no instance, so the walk also meets one it has nothing to do with.
  Layer_AddElement(room(), Layer(1), LayerElementPool_AllocSprite(), true);
  EXPECT_EQ(Call("instance_deactivate_layer", {Str("Back")}).Real(), 0);
  EXPECT_TRUE(a->m_deactivated);
  EXPECT_TRUE(b->m_deactivated);
  EXPECT_FALSE(elsewhere->m_deactivated);
  // Deactivated instances keep their elements on the layer; this is what allows the next call to
  // find them and wake them up.
  EXPECT_EQ(InstanceIds(Layer(1)).size(), 2u);
  Call("instance_activate_layer", {Num(1)});
  EXPECT_FALSE(a->m_deactivated);
  EXPECT_FALSE(b->m_deactivated);
}

TEST_F(LayerBuiltins, layer_builtins_ElementQueriesAndMoves) {
  CInstance* a = OnLayer(roomfix::kPlain, 1);
  // An element has an id of its own, separate from that of the instance it holds; the map leads
  // from the instance id to the element.
  const int32_t instanceElement = InstanceElementMap_Find(room(), a->m_id)->id;
  const int32_t sprite = Layer_AddElement(room(), Layer(1), LayerElementPool_AllocSprite(), true);
  Activation_Deactivate(a);
  // Instance elements of deactivated instances come last.
  EXPECT_EQ(RowOf(Call("layer_get_all_elements", {Num(1)})),
            (std::vector<double>{double(sprite), double(instanceElement)}));
  // An empty layer gives no entries, unlike layer_get_id_at_depth, which answers a -1 when it has
  // nothing to list.
  EXPECT_EQ(RowOf(Call("layer_get_all_elements", {Num(2)})), std::vector<double>{});
  EXPECT_EQ(Call("layer_get_element_type", {Num(sprite)}).Real(), kLayerElementSprite);
  EXPECT_EQ(Call("layer_get_element_layer", {Num(sprite)}).Real(), 1);
  EXPECT_EQ(Call("layer_instance_get_instance", {Num(instanceElement)}).Real(), a->m_id);
  // A sprite element holds no instance, so the answer is -4, the same as for a wrong argument
  // count.
  EXPECT_EQ(Call("layer_instance_get_instance", {Num(sprite)}).Real(), -4);

  // The target layer is looked up before anything is moved: after this failed call the sprite is
  // still on layer 1, as the order check below shows.
  EXPECT_EQ(DebugPrinted([&] { Call("layer_element_move", {Num(sprite), Num(77)}); }),
            "layer_element_move() - can't find target layer\n");
  Call("layer_element_move", {Num(sprite), Num(1)});  // its own layer: nothing changes
  // Taking the sprite out and adding it again could have changed the order, so the whole list is
  // compared.
  EXPECT_EQ(ElementIds(Layer(1)), (std::vector<int32_t>{sprite, instanceElement}));
  Call("layer_element_move", {Num(sprite), Num(2)});
  EXPECT_EQ(Call("layer_get_element_layer", {Num(sprite)}).Real(), 2);
  EXPECT_EQ(DebugPrinted([] { Call("layer_get_element_type", {Num(987654)}); }),
            "layer_get_element_type() - can't find specified element\n");
}

// With a target room set, the layer builtins look up and change layers of that room's data while
// the current room stays as it is. The test goes on to a target that does not exist and ends with
// the same call on the current room.
TEST_F(LayerBuiltins, layer_builtins_TheTargetRoomTakesChangesForItsNextVisit) {
  CInstance* a = OnLayer(roomfix::kPlain, 1);
  EXPECT_EQ(Call("layer_get_target_room").Real(), -1);
  Call("layer_set_target_room", {Num(1)});
  EXPECT_EQ(Call("layer_get_target_room").Real(), 1);
  EXPECT_EQ(Call("layer_get_id", {Str("Other")}).Real(), 3);
  EXPECT_EQ(Call("layer_get_id", {Str("Back")}).Real(), -1);
  // The layer is made in room 1 only, which the two lookups below confirm from both sides.
  const int32_t made = Call("layer_create", {Num(7), Str("Later")}).Id();
  Room* other = Room_Data(1);
  ASSERT_NE(Room_FindLayerById(other, made), nullptr);
  EXPECT_EQ(Room_FindLayerById(room(), made), nullptr);

  // An instance given to a layer of another room is an unbound element there; its own stays.
  Call("layer_add_instance", {Str("Other"), Num(a->m_id)});
  EXPECT_EQ(InstanceIds(Room_FindLayerById(other, 3)), std::vector<int32_t>{a->m_id});
  // The element in the other room records just the instance's id. Its pointer is null, so code
  // that walks the layers of a room that is not running must not follow it.
  EXPECT_EQ(static_cast<LayerInstanceElement*>(Room_FindLayerById(other, 3)->elements.first)->instance, nullptr);
  EXPECT_EQ(a->m_layer, 1);
  // Twice: the first element goes.
  Call("layer_add_instance", {Str("Later"), Num(a->m_id)});
  EXPECT_EQ(InstanceIds(Room_FindLayerById(other, 3)), std::vector<int32_t>{});
  // An instance has at most one such element in the target room: giving it to "Later" empties
  // "Other" instead of leaving it on both.
  EXPECT_EQ(InstanceIds(Room_FindLayerById(other, made)), std::vector<int32_t>{a->m_id});

  // A target index without a room means the current room.
  Call("layer_set_target_room", {Num(40)});
  // Index 40 has no room, and the lookup finds "Back" again, so a bad target falls back to the
  // running room without a report.
  EXPECT_EQ(Call("layer_get_id", {Str("Back")}).Real(), 1);
  Call("layer_reset_target_room");
  EXPECT_EQ(Call("layer_get_target_room").Real(), -1);

  // In the current room the instance moves at once.
  Call("layer_add_instance", {Str("Front"), Num(a->m_id)});
  // In the running room the element is bound to the live instance, so the instance's own layer
  // number changes too, from 1 to 2.
  EXPECT_EQ(a->m_layer, 2);
  EXPECT_EQ(InstanceIds(Layer(2)), std::vector<int32_t>{a->m_id});
  Call("layer_add_instance", {Str("Front"), Num(123456)});
  // layer_add_instance raises a script error for a missing instance or layer, and its text has no
  // newline, whereas layer_has_instance only prints a debug line for the same two cases.
  EXPECT_EQ(TakeReportedError(), "layer_add_instance() - could not find specified instance");
  Call("layer_add_instance", {Str("Gone"), Num(a->m_id)});
  EXPECT_EQ(TakeReportedError(), "layer_add_instance() - could not find specified layer in current room");
}

}  // namespace
