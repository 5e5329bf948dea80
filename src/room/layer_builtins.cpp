// The layer builtins: finding, making and changing the layers of the target room, listing and
// moving their elements, instances on layers, the target room and the forced draw depth.
#include <cstdint>
#include <vector>

#include "room/activation.h"
#include "room/layers.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/instance_ids.h"
#include "runtime/value.h"

namespace {

// Instance ids start above the object indices.
constexpr int32_t kHighestObjectIndex = 99999;

// A wrong count is reported without stopping the game; the caller keeps its default result.
bool CountIs(int32_t argc, int32_t expected, const char* text) {
  // Handlers set their default result before calling this, so they can simply return when it gives
  // false.
  if (argc == expected) return true;
  Error_Display(text, false);
  return false;
}

// A layer named by a string, else by its id.
RoomLayer* FindLayer(Room* room, const RValue* args, int32_t i) {
  if (room == nullptr) return nullptr;
  // The argument's type decides, not its content: the string "12" is looked up as a layer name,
  // the number 12 as an id.
  if (args[i].Kind() == VALUE_STRING) return Room_FindLayerByName(room, Arg_GetString(args, i));
  return Room_FindLayerById(room, Arg_GetInt32(args, i));
}

// The layer of the first argument in the target room; a miss prints the warning when one is given.
RoomLayer* LayerArg(const RValue* args, const char* warning) {
  Room* room = Layer_GetTargetRoom();
  // Without a target room the result is null and no warning is printed, so the warning text is
  // kept for a layer that was searched for and missed.
  if (room == nullptr) return nullptr;
  RoomLayer* layer = FindLayer(room, args, 0);
  if (layer == nullptr && warning != nullptr) DebugConsole.Output("%s", warning);
  return layer;
}

void ResultIds(RValue& result, const std::vector<double>& ids) {
  // An empty list gives the script an empty array, so callers can loop over the result without a
  // special case and the data pointer of an empty vector is not used.
  if (ids.empty()) {
    Result_NewArray(result);
    return;
  }
  Result_RealArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}

// The kind is checked before the cast because only instance elements have the derived type. Null
// can also come from an instance element that is not bound yet, such as one added to a room that
// is not running, so callers test the result.
CInstance* BoundInstance(const LayerElement* e) {
  if (e->kind != kLayerElementInstance) return nullptr;
  return static_cast<const LayerInstanceElement*>(e)->instance;
}

// Unlike the builtins that go through LayerArg, this one takes the argument as a name only.
RZL_BUILTIN(F_LayerGetId) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "layer_get_id() - wrong number of arguments")) return;
  RoomLayer* layer = Room_FindLayerByName(Layer_GetTargetRoom(), Arg_GetString(args, 0));
  if (layer != nullptr) Result_Real(result, layer->id);
}

// The result is an array in every case: two matching layers with ids 3 and 7 give [3, 7], while a
// wrong count, no target room or no match gives [-1].
RZL_BUILTIN(F_LayerGetIdAtDepth) {
  const std::vector<double> none{-1};
  Room* room = Layer_GetTargetRoom();
  if (argc != 1) Error_Display("layer_get_id_at_depth() - takes a single argument", false);
  if (argc != 1 || room == nullptr) {
    ResultIds(result, none);
    return;
  }
  const int32_t depth = Arg_GetInt32(args, 0);
  std::vector<double> ids;
  for (const RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) {
    // Several layers may share a depth, so the walk goes on after a match. Layers marked dynamic
    // are left out, as in layer_get_all.
    if (l->depth == depth && !l->dynamic) ids.push_back(l->id);
  }
  ResultIds(result, ids.empty() ? none : ids);
}

// A wrong count or a missing room gives the number -1, but a room with no layers to list gives an
// empty array, so the two can be told apart.
RZL_BUILTIN(F_LayerGetAll) {
  Result_Real(result, -1);
  if (!CountIs(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
  Room* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  std::vector<double> ids;
  for (const RoomLayer* l = room->m_layers.first; l != nullptr; l = l->next) {
    if (!l->dynamic) ids.push_back(l->id);
  }
  ResultIds(result, ids);
}

RZL_BUILTIN(F_LayerGetDepth) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "layer_get_depth() - wrong number of arguments")) return;
  if (RoomLayer* l = LayerArg(args, "layer_get_depth() - layer not found in current room\n")) {
    Result_Real(result, l->depth);
  }
}

RZL_BUILTIN(F_LayerCreate) {
  Result_Real(result, -1);
  // At least one argument is needed and the second is optional, so CountIs, which wants an exact
  // count, does not fit here.
  if (argc < 1) {
    Error_Display("layer_create() - must have at least 1 argument", false);
    return;
  }
  Room* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  // Null stands for "no name given"; args[1] may be read only when the script passed it.
  const char* name = argc > 1 ? Arg_GetString(args, 1) : nullptr;
  RoomLayer* layer = Layer_Create(room, Arg_GetInt32(args, 0), name);
  if (layer == nullptr) {
    Error_Display("layer_create() - can't create layer", false);
    return;
  }
  Result_Real(result, layer->id);
}

// The result stays -1 after a successful destroy as well, so it tells a script nothing about
// success.
RZL_BUILTIN(F_LayerDestroy) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "layer_destroy() - wrong number of arguments")) return;
  if (RoomLayer* l = LayerArg(args, "layer_destroy() - layer not found in current room\n")) {
    Layer_Destroy(Layer_GetTargetRoom(), l->id);
  }
}

RZL_BUILTIN(F_LayerDestroyInstances) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "layer_destroy_instances() - takes one argument")) return;
  RoomLayer* layer = LayerArg(args, "layer_destroy_instances() - can't find specified layer\n");
  if (layer == nullptr) return;
  Room* room = Layer_GetTargetRoom();
  // The ids first: a Destroy event may add elements to the layer, which this call leaves alone.
  std::vector<int32_t> ids;
  // These are element ids, not instance ids, and elements of other kinds are not collected.
  for (const LayerElement* e = layer->elements.first; e != nullptr; e = e->next) {
    if (e->kind == kLayerElementInstance) ids.push_back(e->id);
  }
  for (int32_t id : ids) {
    // Each element is looked up again because destroying an earlier one can run script code that
    // frees this one or moves it to another layer. A freed element is not found, and a moved one
    // has a different holder; both are skipped.
    RoomLayer* holder = nullptr;
    LayerElement* e = Room_FindElement(room, id, &holder);
    if (e != nullptr && holder == layer) Layer_FreeElement(room, layer, e, true);
  }
}

RZL_BUILTIN(F_LayerDepth) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "layer_depth() - wrong number of parameters")) return;
  RoomLayer* layer = LayerArg(args, "layer_depth() - can't find specified layer\n");
  if (layer == nullptr) return;
  const int32_t depth = Arg_GetInt32(args, 1);
  // An unchanged depth returns early, so no instance is queued for a depth change it does not
  // need.
  if (depth == layer->depth) return;
  Layer_SetDepth(Layer_GetTargetRoom(), layer, depth, false);
  // Instances carry a depth of their own, so each one bound on the layer is given the new value
  // and queued. Elements of other kinds and unbound instance elements are passed over.
  for (const LayerElement* e = layer->elements.first; e != nullptr; e = e->next) {
    if (CInstance* i = BoundInstance(e)) {
      i->m_depth = static_cast<float>(depth);
      InstanceQueues_QueueDepthChange(i);
    }
  }
}

// A missing layer is an ordinary answer here, so LayerArg gets no warning text and the default 0
// stands.
RZL_BUILTIN(F_LayerExists) {
  Result_Real(result, 0);
  if (!CountIs(argc, 1, "layer_exists() - wrong number of arguments")) return;
  if (LayerArg(args, nullptr) != nullptr) Result_Real(result, 1);
}

RZL_BUILTIN(F_LayerSetVisible) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "layer_set_visible() - wrong number of arguments")) return;
  if (RoomLayer* l = LayerArg(args, "layer_set_visible() - could not find specified layer in current room\n")) {
    l->visible = Arg_GetBool(args, 1);
  }
}

// A hidden layer and one that was not found both read as 0; only the second prints the warning.
RZL_BUILTIN(F_LayerGetVisible) {
  Result_Real(result, 0);
  if (!CountIs(argc, 1, "layer_get_visible() - wrong number of arguments")) return;
  if (RoomLayer* l = LayerArg(args, "layer_get_visible() - could not find specified layer in current room\n")) {
    Result_Real(result, l->visible ? 1 : 0);
  }
}

// The float fields a script sets and reads: default -1 when setting, 0 when reading.
enum LayerField : int32_t { kFieldX, kFieldY, kFieldHSpeed, kFieldVSpeed };

// Returning the address lets SetField and GetField share one mapping from enum to member. The
// return after the switch is reached only by a value outside the enum, so a new field needs its
// own case or it would read and write x.
float* FieldOf(RoomLayer* l, LayerField f) {
  switch (f) {
    case kFieldX: return &l->x;
    case kFieldY: return &l->y;
    case kFieldHSpeed: return &l->hspeed;
    case kFieldVSpeed: return &l->vspeed;
  }
  return &l->x;
}

// The -1 is set first and never replaced, so it is the result after a successful write too. An
// unknown layer is ignored without a message.
void SetField(RValue& result, int32_t argc, const RValue* args, LayerField f, const char* countText) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, countText)) return;
  if (RoomLayer* l = LayerArg(args, nullptr)) *FieldOf(l, f) = Arg_GetFloat(args, 1);
}

// An unknown layer reads as 0, the same as a field that really holds 0.
void GetField(RValue& result, int32_t argc, const RValue* args, LayerField f, const char* countText) {
  Result_Real(result, 0);
  if (!CountIs(argc, 1, countText)) return;
  if (RoomLayer* l = LayerArg(args, nullptr)) Result_Real(result, *FieldOf(l, f));
}

// These wrappers add nothing but the field and the text for a wrong count, which names the
// function the script called.
RZL_BUILTIN(F_LayerX) { SetField(result, argc, args, kFieldX, "layer_x() - wrong number of arguments"); }
RZL_BUILTIN(F_LayerY) { SetField(result, argc, args, kFieldY, "layer_y() - wrong number of arguments"); }
RZL_BUILTIN(F_LayerHSpeed) { SetField(result, argc, args, kFieldHSpeed, "layer_hspeed() - wrong number of arguments"); }
RZL_BUILTIN(F_LayerVSpeed) { SetField(result, argc, args, kFieldVSpeed, "layer_vspeed() - wrong number of arguments"); }
RZL_BUILTIN(F_LayerGetX) { GetField(result, argc, args, kFieldX, "layer_get_x() - wrong number of arguments"); }
RZL_BUILTIN(F_LayerGetY) { GetField(result, argc, args, kFieldY, "layer_get_y() - wrong number of arguments"); }
RZL_BUILTIN(F_LayerGetHSpeed) {
  GetField(result, argc, args, kFieldHSpeed, "layer_get_hspeed() - wrong number of arguments");
}
RZL_BUILTIN(F_LayerGetVSpeed) {
  GetField(result, argc, args, kFieldVSpeed, "layer_get_vspeed() - wrong number of arguments");
}

// The script and shader indices: both setting and reading default to -1.
enum LayerIndex : int32_t { kIndexBegin, kIndexEnd, kIndexShader };

// The same scheme as FieldOf, for the integer members; a value outside the enum falls back to the
// shader.
int32_t* IndexOf(RoomLayer* l, LayerIndex k) {
  switch (k) {
    case kIndexBegin: return &l->beginScript;
    case kIndexEnd: return &l->endScript;
    case kIndexShader: return &l->shader;
  }
  return &l->shader;
}

// As with SetField, the result is -1 whether or not the layer was found and written.
void SetIndex(RValue& result, int32_t argc, const RValue* args, LayerIndex k, const char* countText) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, countText)) return;
  if (RoomLayer* l = LayerArg(args, nullptr)) *IndexOf(l, k) = Arg_GetInt32(args, 1);
}

// Since -1 is the default, a layer whose stored index is -1 gives the same result as a missing
// layer.
void GetIndex(RValue& result, int32_t argc, const RValue* args, LayerIndex k, const char* countText) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, countText)) return;
  if (RoomLayer* l = LayerArg(args, nullptr)) Result_Real(result, *IndexOf(l, k));
}

// The script and shader builtins differ only in the index they pick; lookup, count check and
// result are in SetIndex and GetIndex.
RZL_BUILTIN(F_LayerScriptBegin) {
  SetIndex(result, argc, args, kIndexBegin, "layer_script_begin() - wrong number of arguments");
}
RZL_BUILTIN(F_LayerScriptEnd) {
  SetIndex(result, argc, args, kIndexEnd, "layer_script_end() - wrong number of arguments");
}
RZL_BUILTIN(F_LayerShader) { SetIndex(result, argc, args, kIndexShader, "layer_shader() - wrong number of arguments"); }
RZL_BUILTIN(F_LayerGetScriptBegin) {
  GetIndex(result, argc, args, kIndexBegin, "layer_get_script_begin() - wrong number of arguments");
}
RZL_BUILTIN(F_LayerGetScriptEnd) {
  GetIndex(result, argc, args, kIndexEnd, "layer_get_script_end() - wrong number of arguments");
}
RZL_BUILTIN(F_LayerGetShader) {
  GetIndex(result, argc, args, kIndexShader, "layer_get_shader() - wrong number of arguments");
}

// A hit returns a string and a miss the number -1, so a script can tell them apart by type.
RZL_BUILTIN(F_LayerGetName) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
  if (RoomLayer* l = LayerArg(args, "layer_get_name() - can't find specified layer\n")) Result_String(result, l->name);
}

RZL_BUILTIN(F_LayerGetAllElements) {
  Result_Real(result, -1);
  if (!CountIs(argc, 1, "layer_get_all_elements() - takes one argument")) return;
  RoomLayer* layer = LayerArg(args, "layer_get_all_elements() - can't find specified layer\n");
  if (layer == nullptr) return;
  std::vector<double> ids;
  int32_t k = 0;
  // The walk ends at the end of the chain or at the list's own count, whichever comes first. The
  // ids are those of elements; layer_instance_get_instance turns the id of an instance element
  // into an instance id.
  for (const LayerElement* e = layer->elements.first; e != nullptr && k < layer->elements.count; e = e->next, ++k) {
    ids.push_back(e->id);
  }
  ResultIds(result, ids);
}

// The element of the first argument for the element queries; null after the query's own report.
LayerElement* ElementArg(int32_t argc, const RValue* args, const char* fn, int32_t expected, const char* countText,
                         RoomLayer** layerOut) {
  // The count is checked before args[0] is read. Each failure prints its own message, so callers
  // only have to return when they get null.
  if (!CountIs(argc, expected, countText)) return nullptr;
  Room* room = Layer_GetTargetRoom();
  if (room == nullptr) {
    DebugConsole.Output("%s() - room is invalid\n", fn);
    return nullptr;
  }
  LayerElement* e = Room_FindElement(room, Arg_GetInt32(args, 0), layerOut);
  if (e == nullptr) DebugConsole.Output("%s() - can't find specified element\n", fn);
  return e;
}

RZL_BUILTIN(F_LayerGetElementLayer) {
  Result_Real(result, -1);
  // It starts as null so that the later test can tell an element found without a layer from one
  // found on a layer.
  RoomLayer* layer = nullptr;
  LayerElement* e = ElementArg(argc, args, "layer_get_element_layer", 1,
                               "layer_get_element_layer() - takes a single parameter", &layer);
  if (e == nullptr) return;
  if (layer == nullptr) {
    DebugConsole.Output("layer_get_element_layer() - element is not on a valid layer\n");
    return;
  }
  Result_Real(result, layer->id);
}

RZL_BUILTIN(F_LayerGetElementType) {
  Result_Real(result, -1);
  // The layer is not used here; it only receives the second output of the shared lookup.
  RoomLayer* layer = nullptr;
  LayerElement* e = ElementArg(argc, args, "layer_get_element_type", 1,
                               "layer_get_element_type() - takes a single parameter", &layer);
  if (e != nullptr) Result_Real(result, e->kind);
}

RZL_BUILTIN(F_LayerElementMove) {
  Result_Real(result, -1);
  RoomLayer* layer = nullptr;
  LayerElement* e =
      ElementArg(argc, args, "layer_element_move", 2, "layer_element_move() - takes two parameters", &layer);
  if (e == nullptr) return;
  Room* room = Layer_GetTargetRoom();
  // The target is looked up by id alone, while the layer arguments that go through FindLayer may
  // also be names. The element is searched first, so a bad element is reported before a bad
  // target.
  RoomLayer* target = Room_FindLayerById(room, Arg_GetInt32(args, 1));
  if (target == nullptr) {
    DebugConsole.Output("layer_element_move() - can't find target layer\n");
    return;
  }
  Layer_MoveElement(room, e, target);
}

// The object's own index is compared first, so the ancestry test is needed only for a parent
// object and is skipped when no object is bound.
bool DescendsFrom(const CInstance* i, int32_t object) {
  return i->m_objectIndex == object || (i->m_object != nullptr && i->m_object->IsDescendant(object));
}

RZL_BUILTIN(F_LayerHasInstance) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "layer_has_instance() - wrong number of arguments")) return;
  RoomLayer* layer = LayerArg(args, "layer_has_instance() - could not find specified layer in current room\n");
  if (layer == nullptr) return;
  const int32_t value = Arg_GetInt32(args, 1);
  // The second argument is either an object or an instance, told apart by size: 99999 is still
  // treated as an object index, 100000 as an instance id. Every negative answer is -1, not 0.
  if (value > kHighestObjectIndex) {
    CInstance* i = Instance_FindById(value);
    if (i == nullptr) {
      DebugConsole.Output("layer_has_instance() - could not find specified instance\n");
      return;
    }
    // The instance's own layer record answers this without a walk over the elements. Both parts
    // must hold: the on-a-layer flag and the matching id.
    if (i->m_onLayer && i->m_layer == layer->id) Result_Real(result, 1);
    return;
  }
  for (const LayerElement* e = layer->elements.first; e != nullptr; e = e->next) {
    const CInstance* i = BoundInstance(e);
    // One match is enough, and instances of child objects count as well. Unbound elements cannot
    // match, as their object is not known here.
    if (i != nullptr && DescendsFrom(i, value)) {
      Result_Real(result, 1);
      return;
    }
  }
}

RZL_BUILTIN(F_LayerAddInstance) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "layer_add_instance() - wrong number of arguments")) return;
  Room* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  // FindLayer is called directly, not through LayerArg, because a miss is reported with
  // Error_Display here and not as a console line.
  RoomLayer* layer = FindLayer(room, args, 0);
  if (layer == nullptr) {
    Error_Display("layer_add_instance() - could not find specified layer in current room", false);
    return;
  }
  const int32_t id = Arg_GetInt32(args, 1);
  // In the running room the instance itself is at hand, so it is looked up and moved directly. In
  // any other room only its id can be recorded.
  if (room == g_RunRoom) {
    CInstance* i = Instance_FindById(id);
    if (i == nullptr) {
      Error_Display("layer_add_instance() - could not find specified instance", false);
      return;
    }
    // It leaves its present layer first, so that it does not end up on two layers at once.
    Layer_RemoveInstance(room, i);
    Layer_AddInstanceToLayer(room, layer, i);
    return;
  }
  // Another room: its element is bound when the room starts.
  if (Room_GetInstanceLayerId(room, id) != -1) {
    Layer_RemoveInstanceId(room, Room_FindLayerById(room, Room_GetInstanceLayerId(room, id)), id);
  }
  // The element gets its own id and the instance id before it is linked, so it is complete when it
  // enters the layer's list. The instance pointer is not set here.
  LayerInstanceElement* e = LayerElementPool_AllocInstance();
  e->id = Layer_NextElementId();
  e->instanceId = id;
  Layer_LinkElement(room, layer, e, false);
}

RZL_BUILTIN(F_LayerInstanceGetInstance) {
  Result_Real(result, -4);
  if (!CountIs(argc, 1, "layer_instance_get_instance() - wrong number of arguments")) return;
  Room* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  // The layer holding the element is not needed, so null is passed for that output.
  const LayerElement* e = Room_FindElement(room, Arg_GetInt32(args, 0), nullptr);
  if (e != nullptr && e->kind == kLayerElementInstance) {
    // The stored id is returned and not the bound instance's, so this also works for an element
    // that has no instance bound yet.
    Result_Real(result, static_cast<const LayerInstanceElement*>(e)->instanceId);
  }
}

// Deactivated instances sit at the end of their layer: each walk stops where the other kind begins,
// and the instances it changes move past that point.
RZL_BUILTIN(F_InstanceActivateLayer) {
  Result_Real(result, 0);
  if (!CountIs(argc, 1, "instance_activate_layer() - wrong number of arguments")) return;
  RoomLayer* layer = LayerArg(args, nullptr);
  if (layer == nullptr) return;
  // The walk runs backwards from the end, where the deactivated ones are. For A, B active and c, d
  // deactivated it takes d, then c, and stops at B.
  LayerElement* e = layer->elements.last;
  while (e != nullptr) {
    // The neighbour is saved first because activating the instance moves its element, after which
    // its links no longer lead along this walk.
    LayerElement* before = e->previous;
    if (CInstance* i = BoundInstance(e)) {
      // Only a bound instance can end the walk; elements of other kinds in between are stepped
      // over.
      if (!i->m_deactivated) break;
      Activation_Activate(i);
    }
    e = before;
  }
}

RZL_BUILTIN(F_InstanceDeactivateLayer) {
  Result_Real(result, 0);
  if (!CountIs(argc, 1, "instance_deactivate_layer() - wrong number of arguments")) return;
  RoomLayer* layer = LayerArg(args, nullptr);
  if (layer == nullptr) return;
  // The mirror of the walk above, from the front. With A, B active and c deactivated, A and B are
  // handled and the walk stops at c. If no instance was deactivated before, it stops at the first
  // one this call has already moved behind the rest.
  LayerElement* e = layer->elements.first;
  while (e != nullptr) {
    LayerElement* after = e->next;
    if (CInstance* i = BoundInstance(e)) {
      if (i->m_deactivated) break;
      Activation_Deactivate(i);
    }
    e = after;
  }
}

RZL_BUILTIN(F_LayerSetTargetRoom) {
  if (!CountIs(argc, 1, "layer_set_target_room() - wrong number of arguments")) return;
  // Only the number is stored, with no check here that such a room exists. It stays in force for
  // later layer calls until it is set again or reset.
  g_LayerState.targetRoom = Arg_GetInt32(args, 0);
}

RZL_BUILTIN(F_LayerGetTargetRoom) {
  Result_Real(result, -1);
  if (!CountIs(argc, 0, "layer_get_target_room() - wrong number of arguments")) return;
  // This is the stored number itself, so after layer_reset_target_room it is -1 and not the index
  // of a room.
  Result_Real(result, g_LayerState.targetRoom);
}

RZL_BUILTIN(F_LayerResetTargetRoom) {
  if (!CountIs(argc, 0, "layer_reset_target_room() - wrong number of arguments")) return;
  g_LayerState.targetRoom = -1;
}

RZL_BUILTIN(F_LayerForceDrawDepth) {
  Result_Real(result, -1);
  if (!CountIs(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
  // Both values are stored each time, so switching the forcing off still replaces the remembered
  // depth: arguments false and 50 leave the flag off and the depth at 50.
  g_LayerState.forceDrawDepth = Arg_GetBool(args, 0);
  g_LayerState.forcedDrawDepth = Arg_GetInt32(args, 1);
}

RZL_BUILTIN(F_LayerIsDrawDepthForced) {
  Result_Real(result, 0);
  if (!CountIs(argc, 0, "layer_is_draw_depth_forced() - wrong number of arguments")) return;
  Result_Real(result, g_LayerState.forceDrawDepth ? 1 : 0);
}

// The remembered depth is returned even while forcing is off; layer_is_draw_depth_forced tells
// whether it applies.
RZL_BUILTIN(F_LayerGetForcedDepth) {
  Result_Real(result, 0);
  if (!CountIs(argc, 0, "layer_get_forced_depth() - wrong number of arguments")) return;
  Result_Real(result, g_LayerState.forcedDrawDepth);
}

}  // namespace

// The handlers are local to this source file, so the table is what ties them to their script
// names: a new builtin needs a row here as well as a handler. The calls after it register the
// remaining layer element and tilemap functions, so one call from outside sets up the whole group.
void Layer_RegisterFunctions() {
  // Every handler checks its own argument count and reports its own text.
  static const BuiltinRow kRows[] = {
      {"layer_get_id", F_LayerGetId, -1, 1},
      {"layer_get_id_at_depth", F_LayerGetIdAtDepth, -1, 1},
      {"layer_get_all", F_LayerGetAll, -1, 1},
      {"layer_get_depth", F_LayerGetDepth, -1, 1},
      {"layer_create", F_LayerCreate, -1, 1},
      {"layer_destroy", F_LayerDestroy, -1, 1},
      {"layer_destroy_instances", F_LayerDestroyInstances, -1, 1},
      {"layer_depth", F_LayerDepth, -1, 1},
      {"layer_exists", F_LayerExists, -1, 1},
      {"layer_set_visible", F_LayerSetVisible, -1, 1},
      {"layer_get_visible", F_LayerGetVisible, -1, 1},
      {"layer_x", F_LayerX, -1, 1},
      {"layer_y", F_LayerY, -1, 1},
      {"layer_get_x", F_LayerGetX, -1, 1},
      {"layer_get_y", F_LayerGetY, -1, 1},
      {"layer_hspeed", F_LayerHSpeed, -1, 1},
      {"layer_vspeed", F_LayerVSpeed, -1, 1},
      {"layer_get_hspeed", F_LayerGetHSpeed, -1, 1},
      {"layer_get_vspeed", F_LayerGetVSpeed, -1, 1},
      {"layer_script_begin", F_LayerScriptBegin, -1, 1},
      {"layer_script_end", F_LayerScriptEnd, -1, 1},
      {"layer_shader", F_LayerShader, -1, 1},
      {"layer_get_script_begin", F_LayerGetScriptBegin, -1, 1},
      {"layer_get_script_end", F_LayerGetScriptEnd, -1, 1},
      {"layer_get_shader", F_LayerGetShader, -1, 1},
      {"layer_get_name", F_LayerGetName, -1, 1},
      {"layer_get_all_elements", F_LayerGetAllElements, -1, 1},
      {"layer_get_element_layer", F_LayerGetElementLayer, -1, 1},
      {"layer_get_element_type", F_LayerGetElementType, -1, 1},
      {"layer_element_move", F_LayerElementMove, -1, 1},
      {"layer_has_instance", F_LayerHasInstance, -1, 1},
      {"layer_add_instance", F_LayerAddInstance, -1, 1},
      {"layer_instance_get_instance", F_LayerInstanceGetInstance, -1, 1},
      {"instance_activate_layer", F_InstanceActivateLayer, -1, 1},
      {"instance_deactivate_layer", F_InstanceDeactivateLayer, -1, 1},
      {"layer_set_target_room", F_LayerSetTargetRoom, -1, 1},
      {"layer_get_target_room", F_LayerGetTargetRoom, -1, 1},
      {"layer_reset_target_room", F_LayerResetTargetRoom, -1, 1},
      {"layer_force_draw_depth", F_LayerForceDrawDepth, -1, 1},
      {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, -1, 1},
      {"layer_get_forced_depth", F_LayerGetForcedDepth, -1, 1},
  };
  Builtin_AddRows(kRows);
  LayerElement_RegisterBackgroundsAndSprites();
  Tilemap_RegisterFunctions();
  LayerElement_RegisterTiles();
}
