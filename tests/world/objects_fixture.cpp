/*
 * Gives the tests a small game to run in: a table of native event functions, a writer for archive
 * bytes and a scope that sets up and clears the global state. An event's action carries a code
 * index, and the function with that index records a Hit and then runs the behaviour a test has
 * stored for it. ArchiveImage appends from the inside out, so that offsets are known before they
 * are written, and LoadObjects passes the finished bytes to the loader. The hits and behaviours
 * outlive a single test, so GameScope clears them at both ends.
 */
#include "objects_fixture.h"

#include <array>
#include <cstring>
#include <utility>

#include "archive/subsystem_loader.h"
#include "room/running_room.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/timeline.h"
#include "world/world_install.h"
#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/compiled_game.h"
#include "runtime/gc.h"
#include "runtime/instance_ids.h"
#include "runtime/value.h"

namespace objfix {

namespace {

// The array is created at first use, so it does not depend on the order in which globals are
// initialised.
std::array<std::function<void(CInstance*, CInstance*)>, kEventCodeCount>& Behaviours() {
  static std::array<std::function<void(CInstance*, CInstance*)>, kEventCodeCount> behaviours;
  return behaviours;
}

template <int32_t N>
void EventFunction(CInstance* self, CInstance* other) {
  // Recorded before the behaviour runs, so an event raised from inside it comes later in the list
  // than the one that raised it.
  Hits().push_back(Hit{N, self, other, g_EventContext});
  // A copy: the behaviour may replace itself while it runs.
  std::function<void(CInstance*, CInstance*)> behaviour = Behaviours()[N];
  if (behaviour) behaviour(self, other);
}

// Expands the sequence 0, 1, 2 and so on into one function per code index. A compiled function
// gets no index as an argument, so it has to be fixed by the template.
template <int32_t... N>
std::array<CompiledFunction, sizeof...(N)> MakeFunctions(std::integer_sequence<int32_t, N...>) {
  return {CompiledFunction{"rzl_Object_fixture_event", &EventFunction<N>}...};
}

const std::array<CompiledFunction, kEventCodeCount> kFunctions =
    MakeFunctions(std::make_integer_sequence<int32_t, kEventCodeCount>{});

CompiledVariableRef* g_noVariables[] = {nullptr};
CompiledBuiltinRef* g_noBuiltins[] = {nullptr};

bool FillLink(CompiledGameLink* link) {
  // No archive comes with the link; tests hand theirs to the loader through LoadObjects.
  link->archive = nullptr;
  link->archiveSize = 0;
  link->globalVariableCount = 2;
  link->instanceVariableCount = 2;
  link->functionCount = kEventCodeCount;
  link->variables = g_noVariables;
  link->builtins = g_noBuiltins;
  link->functions = kFunctions.data();
  link->stackTraceHead = &g_StackTraceHead;
  return true;
}

}  // namespace

std::vector<Hit>& Hits() {
  static std::vector<Hit> hits;
  return hits;
}

// The reference lets a test assign a behaviour directly. at() throws for an index outside the
// table.
std::function<void(CInstance*, CInstance*)>& Behaviour(int32_t code) { return Behaviours().at(code); }

std::vector<int32_t> HitCodes() {
  std::vector<int32_t> codes;
  for (const Hit& h : Hits()) codes.push_back(h.code);
  return codes;
}

// ---------------------------------------------------------------------------------------------

ArchiveImage::ArchiveImage() : bytes_{'F', 'O', 'R', 'M', 0, 0, 0, 0} {}

// Stores the low byte first and returns the offset where the word starts, which callers keep to
// point at it later.
uint32_t ArchiveImage::U32(uint32_t value) {
  const uint32_t at = Size();
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return at;
}

uint32_t ArchiveImage::F32(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return U32(bits);
}

uint32_t ArchiveImage::Text(const std::string& text) {
  const uint32_t at = Size();
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  bytes_.push_back(0);
  return at;
}

uint32_t ArchiveImage::Action(int32_t code) {
  const uint32_t at = Size();
  // The code index is word 8, at byte 32. A reader that takes another word gets 0xA0A0A0A0, far
  // outside the code indices.
  for (int32_t w = 0; w < 14; ++w) U32(w == 8 ? static_cast<uint32_t>(code) : 0xA0A0A0A0u);
  return at;
}

uint32_t ArchiveImage::ObjectEntry(const ObjectSpec& spec, int32_t format) {
  // Everything an entry points at comes first.
  std::array<uint32_t, kEventTypeCount> lists{};
  for (int32_t type = 0; type < kEventTypeCount; ++type) {
    std::vector<uint32_t> entries;
    for (const EventSpec& e : spec.events) {
      // Sorts events into their type's list but keeps the spec's order within it, so tests can
      // write sub-numbers out of order.
      if (e.type != type) continue;
      // A negative code gives an event with no actions, so no action offset follows its count.
      const uint32_t action = e.code >= 0 ? Action(e.code) : 0;
      entries.push_back(U32(static_cast<uint32_t>(e.sub)));
      U32(e.code >= 0 ? 1 : 0);
      if (e.code >= 0) U32(action);
    }
    // A type without events still gets a list, with count 0, so all slots in the entry hold a real
    // offset.
    lists[type] = U32(static_cast<uint32_t>(entries.size()));
    for (uint32_t entry : entries) U32(entry);
  }
  const uint32_t name = Text(spec.name);
  // The entry proper starts here and not at the beginning of what was appended, so this is the
  // offset to return.
  const uint32_t at = U32(name);
  U32(static_cast<uint32_t>(spec.sprite));
  U32(spec.visible ? 1 : 0);
  U32(spec.solid ? 1 : 0);
  U32(static_cast<uint32_t>(spec.depth));
  U32(spec.persistent ? 1 : 0);
  U32(static_cast<uint32_t>(spec.parent));
  U32(static_cast<uint32_t>(spec.mask));
  if (format > 5) {
    U32(spec.usesPhysics ? 1 : 0);
    U32(0);     // sensor
    U32(1);     // box
    F32(0.5f);  // density
    F32(0.1f);  // restitution
    U32(0);     // group
    F32(0.1f);  // linear damping
    F32(0.1f);  // angular damping
    U32(2);     // two shape points
    // These three words move the points and all that follows by 12 bytes, so the format given here
    // must match the one the loader is set to.
    if (format >= 9) {
      F32(0.25f);  // friction
      U32(1);      // awake
      U32(1);      // kinematic
    }
    F32(1);
    F32(2);
    F32(3);
    F32(4);
  }
  U32(kEventTypeCount);
  for (uint32_t list : lists) U32(list);
  return at;
}

uint32_t ArchiveImage::Chunk(const std::vector<uint32_t>& entries) {
  const uint32_t at = U32(static_cast<uint32_t>(entries.size()));
  for (uint32_t e : entries) U32(e);
  return at;
}

uint32_t ArchiveImage::TimelineEntry(const std::string& name, const std::vector<std::pair<int32_t, int32_t>>& moments) {
  std::vector<uint32_t> lists;
  for (const auto& m : moments) {
    const uint32_t action = Action(m.second);
    // A moment's list is one action count and one offset. It is written before the entry, which
    // then pairs it with the moment's number.
    lists.push_back(U32(1));
    U32(action);
  }
  const uint32_t text = Text(name);
  const uint32_t at = U32(text);
  U32(static_cast<uint32_t>(moments.size()));
  for (size_t k = 0; k < moments.size(); ++k) {
    U32(static_cast<uint32_t>(moments[k].first));
    U32(lists[k]);
  }
  return at;
}

// Overwrites in the same byte order as U32 and does not grow the image; at() throws when the
// offset is outside.
void ArchiveImage::Patch(uint32_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

bool LoadObjects(ArchiveImage& image, const std::vector<ObjectSpec>& specs, int32_t format) {
  std::vector<uint32_t> entries;
  // An offset of 0 marks a gap, which keeps the indices of the objects behind it.
  for (const ObjectSpec& s : specs) entries.push_back(s.name.empty() ? 0 : image.ObjectEntry(s, format));
  const uint32_t chunk = image.Chunk(entries);
  // The size field leaves out the 8-byte header, so it can be filled in only after the last
  // append.
  image.Patch(4, image.Size() - 8);
  Object_SetArchiveFormat(format);
  // Read after all appends, since a growing vector may move its bytes.
  const uint8_t* base = image.Bytes().data();
  return Object_LoadChunk(base + chunk, 4 + 4 * entries.size(), base, image.Size());
}

// ---------------------------------------------------------------------------------------------

namespace {
// There is one slot for all scopes, so a GameScope must end before the next begins.
GameCodeInfo g_savedGameCode;
}  // namespace

// The initialisers copy the old settings before the body overwrites them.
GameScope::GameScope()
    : savedErrors_(g_ErrorState), savedServices_(g_Services), savedHeadless_(g_ConsoleSettings.headless) {
  g_ConsoleSettings.headless = true;
  g_ErrorState.lastErrorText = nullptr;
  g_ErrorState.abortFlag = 0;
  g_ErrorState.captureFlag = 0;
  g_ErrorState.pendingError = 0;
  g_ErrorState.isChildGame = 1;
  g_savedGameCode = g_GameCode;
  g_GameCode = GameCodeInfo{};
  CompiledGameLink_Load(&FillLink);
  Subsystem_Load(kWorldSubsystem);
  GC_AddRootMarker(&Room_MarkRoots);
  InstanceIdTable_Init();
  InstanceQueues_Init();
  Object_Init();
  TimeLine_Init();
  Hits().clear();
  for (auto& b : Behaviours()) b = nullptr;
  g_EventContext = EventContext{0, 0, 0};
  g_EventRecursionDepth = 0;
}

// The room is made non-current before it is deleted, and instances go before the objects and the
// id table.
GameScope::~GameScope() {
  Room_SetCurrent(nullptr, -1);
  delete room_;
  Instance_DeleteAll();
  Object_Free();
  TimeLine_Free();
  InstanceQueues_Free();
  InstanceIdTable_Free();
  BuiltinFunction_FreeAll();
  CompiledGameLink_Free();
  g_GameCode = g_savedGameCode;
  GC_RemoveRootMarker(&Room_MarkRoots);
  InstanceHooks_Reset();
  Version2Mode = false;
  g_CollisionTreeOn = false;
  Object_SetArchiveFormat(16);
  Hits().clear();
  // Behaviours can hold references to a test's locals, which are gone once it returns.
  for (auto& b : Behaviours()) b = nullptr;
  // The last text is released before the saved state overwrites the pointer to it.
  SharedString_Drop(g_ErrorState.lastErrorText);
  g_ErrorState = savedErrors_;
  g_Services = savedServices_;
  g_ConsoleSettings.headless = savedHeadless_;
}

Room* GameScope::StartRoom(int32_t width, int32_t height) {
  // Later calls reuse the room and change its size.
  if (room_ == nullptr) room_ = new Room();
  room_->m_width = width;
  room_->m_height = height;
  Room_SetCurrent(room_, 0);
  return room_;
}

void SetActive(CInstance* instance, bool active) {
  instance->SetDeactivated(!active);
  // Applies the change at once, so a room must have been started.
  g_RunRoom->ApplyActivationChanges();
}

std::string GameScope::TakeError() {
  SharedString* s = g_ErrorState.lastErrorText;
  // The text is copied before the string is dropped. Without an error the result is empty.
  std::string text = s != nullptr && s->m_text != nullptr ? s->m_text : "";
  g_ErrorState.lastErrorText = SharedString_Drop(s);
  g_ErrorState.abortFlag = 0;
  return text;
}

}  // namespace objfix
