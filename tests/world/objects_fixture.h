// Test support for objects, instances, timelines and event dispatch: a small compiled game whose
// event functions record every call, a builder of OBJT and TMLN chunks inside an archive image, and
// a scope that loads the game and leaves every table empty afterwards.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/services.h"

class CInstance;
class Room;

namespace objfix {

// The game's event functions, code indices 0 .. kEventCodeCount - 1.
constexpr int32_t kEventCodeCount = 24;

struct Hit {
  int32_t code;
  CInstance* self;
  CInstance* other;
  EventContext context;  // the event context while the handler ran
};
std::vector<Hit>& Hits();
// What an event function does after recording its call (nothing when empty).
std::function<void(CInstance* self, CInstance* other)>& Behaviour(int32_t code);
// The code indices of the hits, oldest first.
std::vector<int32_t> HitCodes();

struct EventSpec {
  int32_t type;
  int32_t sub;
  int32_t code;  // -1: an entry without actions
};

struct ObjectSpec {
  std::string name;
  int32_t parent = -100;  // what the archive stores for "no parent"
  int32_t sprite = -1;
  int32_t depth = 0;
  int32_t mask = -1;
  bool visible = true;
  bool solid = false;
  bool persistent = false;
  bool usesPhysics = false;
  std::vector<EventSpec> events;
};

inline ObjectSpec Object(std::string name, int32_t parent = -100, std::vector<EventSpec> events = {}) {
  ObjectSpec spec;
  spec.name = std::move(name);
  spec.parent = parent;
  spec.events = std::move(events);
  return spec;
}

// An archive image built word by word: "FORM" and its size first, so offset 0 is never a record.
class ArchiveImage {
 public:
  ArchiveImage();
  uint32_t U32(uint32_t value);
  uint32_t F32(float value);
  uint32_t Text(const std::string& text);
  // A 14-word action whose word 8 is the code index.
  uint32_t Action(int32_t code);
  // An object entry in the layout of the format; returns its offset.
  uint32_t ObjectEntry(const ObjectSpec& spec, int32_t format = 16);
  // The OBJT chunk's data {count, offsets}; an entry offset of 0 leaves the index empty.
  uint32_t Chunk(const std::vector<uint32_t>& entries);
  // A timeline entry with moments {step, code}.
  uint32_t TimelineEntry(const std::string& name, const std::vector<std::pair<int32_t, int32_t>>& moments);
  void Patch(uint32_t offset, uint32_t value);
  std::vector<uint8_t>& Bytes() { return bytes_; }
  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

// Appends the OBJT chunk of the specs (an empty name leaves an index empty) and loads it into the
// object table with the header format given.
bool LoadObjects(ArchiveImage& image, const std::vector<ObjectSpec>& specs, int32_t format = 16);

// Deactivates or reactivates an instance of the running room at once (flag and lists).
void SetActive(CInstance* instance, bool active);

// While alive: the game is loaded (its event functions bound), the object, timeline and instance
// tables start empty, errors are reported headless and the last report can be taken; a running
// room of 640x480 is set up on request. Everything is emptied afterwards.
class GameScope {
 public:
  GameScope();
  ~GameScope();
  GameScope(const GameScope&) = delete;
  GameScope& operator=(const GameScope&) = delete;

  Room* StartRoom(int32_t width = 640, int32_t height = 480);
  // The last error report's text ("" when none) and forgets it; a fatal one no longer silences
  // later reports.
  std::string TakeError();

 private:
  ErrorState savedErrors_;
  RuntimeServices savedServices_;
  bool savedHeadless_;
  Room* room_ = nullptr;
};

}  // namespace objfix
