// The instance commands of the running room: creating, destroying, changing and finding instances,
// with their events, as cores (shared with the action builtins and the layer code), as direct forms
// for the compiled game, and as the builtins of the Game group.
#pragma once
#include <cstdint>
#include <vector>

class CInstance;
struct RValue;

constexpr int32_t kNoone = -4;

// The instances the target selects, each once, gathered before any event runs: the step's queues
// may name an instance its object's list holds too, and events may create instances the walk must
// not reach.
std::vector<CInstance*> Command_SelectInstances(CInstance* self, CInstance* other, int32_t target);

// "text" followed by the number in decimal, in one shared buffer (overwritten by the next call).
const char* Command_FormatMessage(const char* text, int32_t number);

// Creation: the instance is made and linked into the current room, then its Pre-create and Create
// events run with itself as other, then it is marked created. A missing object is reported (not
// fatal) as "Creating instance for non-existing object: <n>" and nothing is made; null then, and
// null while no room runs.
CInstance* Command_InstanceCreate(int32_t object, float x, float y);
CInstance* Command_InstanceCreateDepth(int32_t object, float x, float y, int32_t depth);
// The creation events of a new instance: Pre-create, then Create (itself as other), then marked
// created. Answers the instance.
CInstance* Instance_PerformCreation(CInstance* instance);
// A missing layer: "Specified layer does not exist" on the debug console, null.
CInstance* Command_InstanceCreateLayer(int32_t object, float x, float y, int32_t layer);
// A missing layer (name compared ignoring case) is a fatal script error.
CInstance* Command_InstanceCreateLayerByName(int32_t object, float x, float y, const char* layer);

// Changes the instance's object: a missing object is reported and changes nothing, its own object
// changes nothing; with events, Destroy and Clean Up before (unless its destroy started) and
// Pre-create and Create after.
void Command_InstanceChange(CInstance* instance, int32_t object, bool performEvents);
// A missing sprite is reported and changes nothing.
void Command_SetSprite(CInstance* instance, int32_t sprite);

// Destroys every instance the target selects that is neither destroyed nor deactivated: with events
// as Instance_Destroy; without, Clean Up alone. Either way the destroy counts as started, so no later
// destroy runs an event of it again.
void DestroyInstancesOf(CInstance* self, CInstance* other, int32_t target, bool performEvents);

// Whether the target selects an instance that is neither destroyed nor deactivated.
bool Instance_Exists(CInstance* self, CInstance* other, int32_t target);
// The instances of the target counted by instance_number (-3 the room, an id, an object with its
// descendants and the instances changed into it this step).
int32_t Command_InstanceNumber(int32_t target);

// Direct forms for the compiled game.
int32_t Instance_Create(float x, float y, int32_t object);  // the id, -1 when none was made
void Instance_Destroy(CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Registers the instance builtins (with those of activation) into the Game group.
void Instance_RegisterFunctions();
