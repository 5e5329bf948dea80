/*
 * Builds a tiny playable game for tests and runs the whole runner on it inside the test process. A
 * spec is turned into an archive image and written to disk, and its events and rooms refer to code
 * by index. When the runner performs one of those indices, the matching compiled unit logs its
 * label and then runs the behaviour the test has set. Labels, behaviours and the log share one
 * state object, so a test resets it, sets it up, runs the runner and then reads the log.
 */
#include "runner_game_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <utility>

#include "archive/archive.h"
#include "world/instance.h"
#include "runner/room_flow.h"
#include "world/world_interface.h"
#include "runtime/subsystem_interfaces.h"
#include "runner/process_end_double.h"
#include "runner/startup.h"
#include "input/window.h"
#include "runtime/compiled_game.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/services.h"
#include "tools/archive_writer.h"

namespace rungame {

namespace {

struct State {
  std::vector<std::string> log;
  std::array<std::string, kCodeCount> labels;
  std::array<std::function<void(CInstance*)>, kCodeCount> behaviours;
};
// Built on first use and kept until the process ends, so references handed out by the accessors
// stay valid across Reset.
State& S() {
  static State state;
  return state;
}

// A unit is called with instances only and is never told its code index, so the index is baked in
// as N and each index has its own function.
template <int32_t N>
void Unit(CInstance* self, CInstance*) {
  const std::string& label = S().labels[N];
  if (!label.empty()) {
    // Code run without an instance that has a positive id, such as room creation code, logs the
    // bare label. Otherwise the id follows, as in "a Create 100001".
    const bool instance = self != nullptr && self->m_id > 0;
    S().log.push_back(instance ? label + " " + std::to_string(self->m_id) : label);
  }
  // Runs a copy, so a behaviour that replaces itself or calls Reset does not destroy the callable
  // it is running in.
  std::function<void(CInstance*)> behaviour = S().behaviours[N];
  if (behaviour) behaviour(self);
}

// Expands 0 to N-1 in order, so entry i of the table is the unit with code index i.
template <int32_t... N>
std::array<CompiledFunction, sizeof...(N)> MakeFunctions(std::integer_sequence<int32_t, N...>) {
  return {CompiledFunction{"rzl_fixture_unit", &Unit<N>}...};
}
const std::array<CompiledFunction, kCodeCount> kFunctions = MakeFunctions(std::make_integer_sequence<int32_t, kCodeCount>{});

// C++ has no zero-length arrays, so a single null entry gives the link a valid pointer to an empty
// table.
CompiledVariableRef* g_noVariables[] = {nullptr};
CompiledBuiltinRef* g_noBuiltins[] = {nullptr};

// A raw chunk whose u32 references are filled when the image is built.
class RawChunk {
 public:
  size_t Here() const { return bytes.size(); }
  // Lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
  void Word(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Int(int32_t v) { Word(static_cast<uint32_t>(v)); }
  void Float(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    Word(bits);
  }
  // Leaves a zero word as a placeholder and records where it stands and which text it must refer
  // to.
  void Text(const std::string& text) {
    lumarc::RawReference r;
    r.at = Here();
    r.text = text;
    refs.push_back(r);
    Word(0);
  }
  // A reference to a position decided later; answers its index for Point.
  size_t Ref() {
    // An index is returned because refs grows, and a pointer into it could dangle after the next
    // push_back.
    lumarc::RawReference r;
    r.at = Here();
    refs.push_back(r);
    Word(0);
    return refs.size() - 1;
  }
  // Positions count from the start of this chunk's bytes, and ref must come from Ref on the same
  // chunk.
  void Point(size_t ref, size_t position) { refs[ref].position = position; }

  std::vector<uint8_t> bytes;
  std::vector<lumarc::RawReference> refs;
};

// Lists follow one pattern: a count, one reference per entry, then the entries. Each reference is
// pointed at its entry just before that entry is written.
RawChunk Objects(const std::vector<ObjectSpec>& objects) {
  RawChunk c;
  c.Word(static_cast<uint32_t>(objects.size()));
  std::vector<size_t> entryRefs;
  for (size_t i = 0; i < objects.size(); ++i) entryRefs.push_back(c.Ref());
  for (size_t i = 0; i < objects.size(); ++i) {
    const ObjectSpec& o = objects[i];
    c.Point(entryRefs[i], c.Here());
    c.Text(o.name);
    for (int32_t w : {-1, 1, 0, 0, o.persistent ? 1 : 0, -100, -1}) c.Int(w);  // sprite .. mask
    c.Word(0);  // physics off
    c.Word(0);
    c.Word(1);
    c.Float(0.5f);
    c.Float(0.1f);
    c.Word(0);
    c.Float(0.1f);
    c.Float(0.1f);
    c.Word(0);  // no shape points
    c.Float(0.2f);
    c.Word(1);
    c.Word(0);
    // This count must match the two loops below. Events are grouped by type into lists 0 to 14,
    // and an event with another type is not written.
    c.Word(15);
    std::vector<size_t> listRefs;
    for (int32_t t = 0; t < 15; ++t) listRefs.push_back(c.Ref());
    for (int32_t t = 0; t < 15; ++t) {
      std::vector<const EventSpec*> events;
      for (const EventSpec& e : o.events) {
        if (e.type == t) events.push_back(&e);
      }
      // A type without events still gets its list, holding just a zero count, so no reference is
      // left without a target.
      c.Point(listRefs[static_cast<size_t>(t)], c.Here());
      c.Word(static_cast<uint32_t>(events.size()));
      std::vector<size_t> eventRefs;
      for (size_t k = 0; k < events.size(); ++k) eventRefs.push_back(c.Ref());
      for (size_t k = 0; k < events.size(); ++k) {
        c.Point(eventRefs[k], c.Here());
        c.Int(events[k]->sub);
        c.Word(1);
        const size_t action = c.Ref();
        c.Point(action, c.Here());
        // Of the action's 14 words only the ninth is set: it holds the code index that selects the
        // unit to run.
        for (int32_t w = 0; w < 14; ++w) c.Int(w == 8 ? events[k]->code : 0);
      }
    }
  }
  return c;
}

RawChunk Rooms(const std::vector<RoomSpec>& rooms) {
  RawChunk c;
  c.Word(static_cast<uint32_t>(rooms.size()));
  std::vector<size_t> entryRefs;
  for (size_t i = 0; i < rooms.size(); ++i) entryRefs.push_back(c.Ref());
  for (size_t i = 0; i < rooms.size(); ++i) {
    const RoomSpec& r = rooms[i];
    c.Point(entryRefs[i], c.Here());
    c.Text(r.name);
    c.Word(0);  // no caption
    for (int32_t w : {640, 480, r.speed, r.persistent ? 1 : 0, 0, 1, r.creationCode, 0}) c.Int(w);
    const size_t backgrounds = c.Ref();
    const size_t views = c.Ref();
    const size_t instances = c.Ref();
    const size_t tiles = c.Ref();
    for (int32_t w = 0; w < 5; ++w) c.Word(0);
    c.Float(0);
    c.Float(10);
    c.Float(0.1f);
    c.Word(0);
    // Nothing is written between these three calls, so all three references share the single zero
    // count that follows, which serves as an empty list for each.
    c.Point(backgrounds, c.Here());
    c.Point(views, c.Here());
    c.Point(tiles, c.Here());
    c.Word(0);
    c.Point(instances, c.Here());
    c.Word(static_cast<uint32_t>(r.instances.size()));
    std::vector<size_t> recordRefs;
    for (size_t k = 0; k < r.instances.size(); ++k) recordRefs.push_back(c.Ref());
    for (size_t k = 0; k < r.instances.size(); ++k) {
      const InstanceSpec& in = r.instances[k];
      c.Point(recordRefs[k], c.Here());
      // Records keep the order of the spec, and the tests expect creation events in that order.
      for (int32_t w : {in.x, in.y, in.object, in.id, in.creationCode}) c.Int(w);
      c.Float(1);
      c.Float(1);
      c.Word(0xFFFFFFFFu);
      c.Float(0);
      c.Int(in.preCreationCode);
    }
  }
  return c;
}

}  // namespace

std::vector<std::string>& Log() { return S().log; }
// A code outside 0 to 31 throws std::out_of_range; a negative one does too, since the cast makes
// it a huge index.
std::string& Label(int32_t code) { return S().labels.at(static_cast<size_t>(code)); }
std::function<void(CInstance* self)>& Behaviour(int32_t code) { return S().behaviours.at(static_cast<size_t>(code)); }

void Reset() { S() = State{}; }

// The link only receives pointers to objects with static storage, so they remain valid however
// long the runner keeps them.
void Fill(CompiledGameLink* link) {
  link->globalVariableCount = 0;
  link->instanceVariableCount = 0;
  link->functionCount = kCodeCount;
  link->variables = g_noVariables;
  link->builtins = g_noBuiltins;
  link->functions = kFunctions.data();
  link->stackTraceHead = &g_StackTraceHead;
}

// A failed EXPECT marks the test as failed but does not stop here, so the bytes are returned
// either way.
std::vector<uint8_t> BuildArchive(const GameSpec& spec) {
  lumarc::ArchiveWriter w;
  lumarc::HeaderSpec header;
  header.internalName = "RunnerFixture";
  header.lastInstanceId = spec.lastInstanceId;
  header.roomOrder = spec.roomOrder;
  header.majorVersion = spec.majorVersion;
  w.Header(header);
  lumarc::OptionsSpec options;
  w.Options(options);
  w.Languages(lumarc::LanguageSpec{});
  w.Scripts({});
  if (!spec.sprites.empty()) w.Sprites(spec.sprites);
  if (!spec.extensions.empty()) w.Extensions(spec.extensions);
  const RawChunk objects = Objects(spec.objects);
  EXPECT_TRUE(w.Raw("OBJT", objects.bytes, objects.refs));
  const RawChunk rooms = Rooms(spec.rooms);
  EXPECT_TRUE(w.Raw("ROOM", rooms.bytes, rooms.refs));
  w.Strings();
  lumarc::BuiltArchive built;
  std::string error;
  EXPECT_TRUE(w.Build(&built, &error)) << error;
  return built.bytes;
}

std::string WriteArchive(const GameSpec& spec, const std::string& name) {
  const std::vector<uint8_t> image = BuildArchive(spec);
  // The random number keeps apart files of the same name from repeated or parallel runs.
  const std::string path =
      testing::TempDir() + "lumenar_" + name + "_" + std::to_string(std::random_device{}()) + ".win";
  // Binary mode prevents newline translation of the image. The stream is flushed and closed when
  // it goes out of scope, before the caller can use the path.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return path;
}

namespace {
// Returns instead of ending the process, so the run goes on and the log shows "exit 0" where a
// headless process would have ended.
void LogExit(int code) { S().log.push_back("exit " + std::to_string(code)); }
}  // namespace

// Returns the runner's own exit code. The saved globals are copies, so one test can call this
// repeatedly without one run's hooks reaching the next.
int RunRunner(const std::vector<std::string>& words) {
  // Everything the run installs or switches goes back afterwards.
  const RuntimeServices services = g_Services;
  const ArchiveHooks archiveHooks = g_ArchiveHooks;
  const WorldInterface worldSlots = g_World;
  const GfxInterface savedGfx = g_Gfx;
  const DrawInterface savedDraw = g_Draw;
  const InputInterface savedInput = g_Input;
  const HttpInterface savedHttp = g_Http;
  const ExtensionsInterface savedExtensions = g_Extensions;
  const PhysicsInterface savedPhysics = g_Physics;
  const DevToolsInterface savedDevTools = g_DevTools;
  const ConsoleSettings consoles = g_ConsoleSettings;
  const ErrorState errors = g_ErrorState;
  ProcessEndDouble_Catch(&LogExit);

  std::vector<std::string> args = {"lumenar"};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  // The pointers refer into args, which must not grow or change from here until the runner
  // returns.
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null follows the argv convention and is not counted: {"-headless"} gives a count
  // of 2 and three pointers.
  argv.push_back(nullptr);
  const int code = Runner_Main(static_cast<int>(args.size()), argv.data(), &Fill);

  g_ErrorState = errors;
  g_ConsoleSettings = consoles;
  ProcessEndDouble_Catch(nullptr);
  g_World = worldSlots;
  g_Gfx = savedGfx;
  g_Draw = savedDraw;
  g_Input = savedInput;
  g_Http = savedHttp;
  g_Extensions = savedExtensions;
  g_Physics = savedPhysics;
  g_DevTools = savedDevTools;
  g_ArchiveHooks = archiveHooks;
  g_Services = services;
  return code;
}

}  // namespace rungame
