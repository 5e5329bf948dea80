// Test support for the whole runner: a small compiled game whose code units log what runs, and a
// writer-built archive of its objects and rooms, written to a file the runner loads with -game.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/archive_writer.h"

class CInstance;
struct CompiledGameLink;

namespace rungame {

// Code indices 0 .. kCodeCount - 1; each unit logs its label and, for instances, the id.
constexpr int32_t kCodeCount = 32;

std::vector<std::string>& Log();
// The label a code unit logs ("" logs nothing).
std::string& Label(int32_t code);
// What a unit does after logging (nothing when empty).
std::function<void(CInstance* self)>& Behaviour(int32_t code);
// Forgets the log, the labels and the behaviours.
void Reset();
// The compiled game's fill step.
void Fill(CompiledGameLink* link);

struct EventSpec {
  int32_t type;
  int32_t sub;
  int32_t code;
};
struct ObjectSpec {
  std::string name;
  bool persistent = false;
  std::vector<EventSpec> events;
};
struct InstanceSpec {
  int32_t x = 0;
  int32_t y = 0;
  int32_t object = 0;
  int32_t id = 0;
  int32_t creationCode = -1;
  int32_t preCreationCode = -1;
};
struct RoomSpec {
  std::string name;
  int32_t speed = 60;
  bool persistent = false;
  int32_t creationCode = -1;
  std::vector<InstanceSpec> instances;
};
struct GameSpec {
  std::vector<ObjectSpec> objects;
  std::vector<RoomSpec> rooms;
  std::vector<uint32_t> roomOrder;
  uint32_t lastInstanceId = 100000;
  uint32_t majorVersion = 1;              // the header's; 2 or more makes a layer game
  std::vector<lumarc::SpriteSpec> sprites;  // a SPRT chunk when not empty
  std::vector<lumarc::ExtensionPackageSpec> extensions;  // an EXTN chunk when not empty
};

// The archive image of the game (header, options, objects, rooms, texts).
std::vector<uint8_t> BuildArchive(const GameSpec& spec);
// Writes the image to a new file in the test's temporary folder; answers its path.
std::string WriteArchive(const GameSpec& spec, const std::string& name);

// Runs the runner over the words (the program name is added first) with the game's fill step.
int RunRunner(const std::vector<std::string>& words);

}  // namespace rungame
