// Gamepads: the pad's reading rules, the gp_* translation, the hardware mappings, and real devices
// on the desktop layer's virtual joysticks (slot order, hats, sticks, triggers, hot-plug events).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive/subsystem_loader.h"
#include "data/ds_builders.h"
#include "data/ds_map.h"
#include "http/async_requests.h"
#include "world/objects_fixture.h"
#include "platform/gamepad_sdl.h"
#include "platform/threads.h"
#include "archive/archive_header.h"
#include "input/input_settings.h"
#include "input/gamepad.h"
#include "input/gamepad_builtins.h"
#include "input/gamepad_mapping.h"
#include "input/input_install.h"
#include "input/window.h"
#include "runner/window_services.h"
#include "runtime/builtin.h"
#include "support/builtin_call.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/subsystem_interfaces.h"

namespace {

constexpr int32_t kGpFace1 = 32769;
constexpr int32_t kGpShoulderLB = 32775;
constexpr int32_t kGpAxisLV = 32786;

TEST(gamepad_device, DeadZoneThresholdAndAxesAsButtons) {
  GamepadDevice pad(4, 2);
  pad.connected = true;
  pad.axisDeadZone = 0.2f;
  // The expected values fit (|raw| - zone) / (1 - zone) with the sign put back: 0.6 gives 0.4 /
  // 0.8 = 0.5, and a raw value equal to the zone gives 0. The full range is thus kept, with no
  // jump at the zone's edge.
  const struct {
    float raw;
    float expected;
  } cases[] = {{0.1f, 0}, {0.6f, 0.5f}, {-1, -1}, {-0.6f, -0.5f}, {0.2f, 0}, {1, 1}};
  for (const auto& c : cases) {
    pad.axesCurrent[0] = c.raw;
    EXPECT_NEAR(pad.AxisValue(0), c.expected, 1e-6) << c.raw;
    EXPECT_NEAR(pad.AxisValue(0x8000), -c.expected, 1e-6) << c.raw;  // inverted
  }
  // A dead zone of 1 leaves only the ends, as their sign.
  pad.axisDeadZone = 1;
  pad.axesCurrent[0] = -1;
  EXPECT_EQ(pad.AxisValue(0), -1);
  pad.axesCurrent[0] = 0.99f;
  EXPECT_EQ(pad.AxisValue(0), 0);

  // Threshold, pressed and released from the last and current values; out of range reads 0.
  pad.axisDeadZone = 0;
  // The first set becomes the last values once the second arrives. Button 0 rises from 0.2 to 0.7
  // and is pressed; button 1 stays at 0.9, so it is down but not pressed; button 2 falls from 0.5
  // to 0.4 and is released, which needs 0.5 itself to count as down.
  const float first[4] = {0.2f, 0.9f, 0.5f, 0};
  const float second[4] = {0.7f, 0.9f, 0.4f, 0};
  const float axes[2] = {-0.8f, 0.3f};
  pad.SetValues(first, axes);
  pad.SetValues(second, axes);
  EXPECT_TRUE(pad.ButtonPressed(0));
  EXPECT_TRUE(pad.ButtonDown(1));
  EXPECT_FALSE(pad.ButtonPressed(1));
  EXPECT_TRUE(pad.ButtonReleased(2));
  // Four buttons exist, so 4 is the first index past the end.
  EXPECT_FALSE(pad.ButtonDown(4));
  EXPECT_FALSE(pad.ButtonDown(-1));
  EXPECT_EQ(pad.AxisValue(7), 0);
  // An axis read as a button (0x1000), towards its negative end (0x2000), and a button as an axis.
  EXPECT_NEAR(pad.ButtonValue(0x1000 | 0x2000 | 0), 0.8f, 1e-6);
  // Axis 0 stands at -0.8, so its positive half reads 0; the 0x2000 bit above picked the negative
  // half.
  EXPECT_EQ(pad.ButtonValue(0x1000 | 0), 0);
  EXPECT_NEAR(pad.ButtonValue(0x1000 | 1), 0.3f, 1e-6);
  EXPECT_EQ(pad.ButtonValue(0x1000 | 9), 0);
  // Here 0x1000 works the other way round: asked of an axis, it reads button 0, now at 0.7.
  EXPECT_NEAR(pad.AxisValue(0x1000 | 0), 0.7f, 1e-6);
  // Disconnected pads count nothing.
  pad.connected = false;
  EXPECT_EQ(pad.ButtonCount(), 0);
  EXPECT_EQ(pad.AxisCount(), 0);
  // Strengths are clamped to 0..1, and are stored even while the pad is disconnected.
  pad.SetVibration(2, -1);
  EXPECT_EQ(pad.vibrationLeft, 1);
  EXPECT_EQ(pad.vibrationRight, 0);
}

TEST(gamepad_device, HatTableAndConstantTranslation) {
  // Angles are hundredths of a degree clockwise from up. The bits are 1 up, 2 right, 4 down and 8
  // left, and a diagonal joins two of them: 4500 gives 1 | 2 = 3, and 31500 gives 8 | 1 = 9.
  // 0xFFFF is the centred hat.
  const uint32_t povs[] = {0, 4500, 9000, 13500, 18000, 22500, 27000, 31500, 0xFFFF};
  std::vector<int32_t> bits;
  for (uint32_t p : povs) bits.push_back(Gamepad_PovToBits(p));
  EXPECT_EQ(bits, (std::vector<int32_t>{1, 3, 2, 6, 4, 12, 8, 9, 0}));
  EXPECT_EQ(Gamepad_PovToBits(35999), 1);  // just left of up rounds to up

  // The same constant leads to different buttons by slot, because controllers in the low slots and
  // other devices from slot 4 on number their buttons differently: gp_face1 is 12 on slot 0 but 0
  // on slot 4.
  const struct {
    int32_t slot, in, button;
  } cases[] = {
      {0, kGpFace1, 12}, {0, 32784, 3}, {0, 32777, 5},  // gp_face1, gp_padr, gp_select
      {4, kGpFace1, 0},  {4, 32784, 15}, {4, 32777, 8},
      {0, 7, 7},         {4, 0x9000, 0x9000},             // raw numbers pass
  };
  for (const auto& c : cases) EXPECT_EQ(GamepadMapButton(c.slot, c.in), c.button) << c.slot << " " << c.in;
  // The number that passed unchanged on slot 4 gives 0 on slot 0.
  EXPECT_EQ(GamepadMapButton(0, 0x9000), 0);
  // On slot 0 the vertical stick axes come back with the inversion bit 0x8000, so 0x8001 is axis 1
  // turned over, while the horizontal axis 2 stays plain. On slot 5 the same vertical constant
  // gives axis 1 without the bit.
  EXPECT_EQ(GamepadMapAxis(0, kGpAxisLV), 0x8001);
  EXPECT_EQ(GamepadMapAxis(0, 32788), 0x8003);
  EXPECT_EQ(GamepadMapAxis(0, 32787), 2);
  EXPECT_EQ(GamepadMapAxis(5, kGpAxisLV), 1);
  EXPECT_EQ(GamepadMapAxis(5, 0x8002), 0x8002);
  EXPECT_EQ(GamepadMapAxis(0, 0x9000), 0);
  EXPECT_EQ(GamepadMapAxis(0, 3), 3);
}

// ---- Hardware mappings ----

class gamepad_mapping : public testing::Test {
 protected:
  // The mappings form one list shared by the whole process. Clearing it on both sides keeps a
  // test's entries out of the next one, which matters for the checks on the full listing and on
  // the single default line.
  void SetUp() override { GamepadMapping_FreeAll(); }
  void TearDown() override { GamepadMapping_FreeAll(); }
  // Turns 32 hex digits into 16 bytes. The result points to a static buffer that the next call
  // overwrites, so it has to be used before Guid is called again; a shorter string would be read
  // past its end.
  static const uint8_t* Guid(const char* hex) {
    static uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(std::strtoul(std::string(hex + 2 * i, 2).c_str(), nullptr, 16));
    return bytes;
  }
};

// Parses each row by itself and checks one entry of the result. Platforms come back as 0 for
// Windows, 1 for Mac OS X and 6 for Linux; an unknown name also gives 0, and a line without one
// gives -1. A hat value such as h1.4 splits into index 1 and mask 4, while buttons and axes leave
// the mask at -1.
TEST_F(gamepad_mapping, LinesParseIntoEntries) {
  const struct {
    const char* line;
    bool parsed;
    int32_t platform;
    int32_t entry;
    GamepadMappingEntry expected;
    const char* refusedValue = nullptr;  // the value the parse message names, when checked
  } cases[] = {
      {"0a,Pad,a:b1,platform:Windows", true, 0, kMapA, {kMapButton, 1, -1}},
      {"0a,Pad,leftx:a3,platform:Linux", true, 6, kMapLeftX, {kMapAxis, 3, -1}},
      {"0a,Pad,dpdown:h1.4,platform:Mac OS X", true, 1, kMapDpDown, {kMapHat, 1, 4}},
      {"0a,Pad,dpup:h12.4", true, -1, kMapDpUp, {kMapHat, 12, 4}},  // two-digit hat read whole
      {"0a,Pad,Start:b9,platform:other", true, 0, kMapStart, {kMapButton, 9, -1}},  // keys ignore case
      {"0a,Pad,b:x2", true, -1, kMapB, {kMapNone, -1, -1}},         // an unknown value kind
      {"0a,Pad,nosuch:b1,back:b8", true, -1, kMapBack, {kMapButton, 8, -1}},
      {"0a,Pad,a,b:b3", true, -1, kMapB, {kMapNone, -1, -1}},       // a piece without ':' ends the line
      {"0a,Pad,a:b1,,b:b3", true, -1, kMapB, {kMapNone, -1, -1}},   // so does an empty piece
      // Numbers past 2^31 - 1 are refused whole instead of wrapping negative.
      {"0a,Pad,a:b2147483647", true, -1, kMapA, {kMapButton, 2147483647, -1}},
      {"0a,Pad,a:b2147483648", true, -1, kMapA, {kMapNone, -1, -1}, "b2147483648"},
      {"0a,Pad,leftx:a99999999999999999999", true, -1, kMapLeftX, {kMapNone, -1, -1}, "a99999999999999999999"},
      {"0a,Pad,dpup:h2147483648.1", true, -1, kMapDpUp, {kMapNone, -1, -1}, "h2147483648.1"},
      {"0a,Pad,dpup:h1.4294967297", true, -1, kMapDpUp, {kMapNone, -1, -1}, "h1.4294967297"},
      {"0a,Pad", false, 0, 0, {}},
      {"no commas", false, 0, 0, {}},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    GamepadMapping* m = GamepadMapping_Parse(c.line);
    const std::string out = testing::internal::GetCapturedStdout();
    // A refused value does not fail its line: the mapping is still returned, with that entry left
    // at kMapNone. Null is expected for lines that lack a GUID, a name or any piece after them.
    ASSERT_EQ(m != nullptr, c.parsed) << c.line;
    if (c.refusedValue != nullptr) {
      // Compares the whole output, so the message must appear once, with no line end after it.
      EXPECT_EQ(out, std::string("Unable to parse gamepad mapping value - ") + c.refusedValue) << c.line;
    }
    if (m == nullptr) continue;
    EXPECT_EQ(m->guid, "0a");
    EXPECT_EQ(m->name, "Pad");
    EXPECT_EQ(m->platform, c.platform) << c.line;
    const GamepadMappingEntry& e = m->entries[c.entry];
    EXPECT_EQ(e.kind, c.expected.kind) << c.line;
    EXPECT_EQ(e.index, c.expected.index) << c.line;
    EXPECT_EQ(e.mask, c.expected.mask) << c.line;
  }
}

TEST_F(gamepad_mapping, TextsFilesFindingAndListing) {
  testing::internal::CaptureStdout();
  const char text[] =
      "# a comment\r\n"
      "00112233445566778899aabbccddeeff,Old,a:b0,platform:Windows\r\n\r\n"
      "broken line\n"
      "00112233445566778899AABBCCDDEEFF,New,a:b5,dpleft:h0.8,lefty:a1,platform:Windows\n"
      "ffeeddccbbaa99887766554433221100,NoPlatform,a:b0\n";
  // The size leaves out the string's closing zero. Three of the lines are mappings; the comment
  // and the blank line are passed over without a message, and the broken line is reported but does
  // not stop the rest. Both CRLF and LF end a line.
  EXPECT_EQ(GamepadMapping_ParseText(text, static_cast<int64_t>(sizeof text - 1)), 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to parse mapping string - broken line\n");

  // The newer mapping of a GUID wins; one without a platform never matches.
  const GamepadMapping* m = GamepadMapping_Find(Guid("00112233445566778899aabbccddeeff"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name, "New");
  EXPECT_EQ(GamepadMapping_Find(Guid("ffeeddccbbaa99887766554433221100")), nullptr);
  // The listing runs from newest to oldest and puts the platform ahead of the entries. The line
  // that came without a platform is written with platform:Windows, although the search above does
  // not match it.
  EXPECT_EQ(GamepadMapping_ListText(),
            "ffeeddccbbaa99887766554433221100,NoPlatform,platform:Windows,a:b0,\n"
            "00112233445566778899AABBCCDDEEFF,New,platform:Windows,a:b5,dpleft:h0.8,lefty:a1,\n"
            "00112233445566778899aabbccddeeff,Old,platform:Windows,a:b0,\n");
  GamepadMapping_FreeAll();
  EXPECT_EQ(GamepadMapping_ListText(), "");
  // A file that cannot be found counts as 0 mappings.
  EXPECT_EQ(GamepadMapping_LoadFile("no_such_gamecontrollerdb.txt"), 0);

  // The list carried by the program holds exactly its one line.
  GamepadMapping_LoadDefaults();
  m = GamepadMapping_Find(Guid("6d0416c2000000000000504944564944"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name, "Generic DirectInput Controller");
  EXPECT_EQ(m->entries[kMapDpUp].kind, kMapHat);
  EXPECT_EQ(m->entries[kMapDpUp].mask, 1);
  EXPECT_EQ(m->next, nullptr);
}

// ---- Devices ----

struct Posted {
  std::string type;
  int32_t index;
  bool operator==(const Posted&) const = default;
};
// Lets gtest show a mismatched event list as readable pairs.
std::ostream& operator<<(std::ostream& os, const Posted& p) { return os << "{" << p.type << "," << p.index << "}"; }

// The events posted to the request list so far, in order; the list is emptied (maps and all).
std::vector<Posted> TakePosted() {
  std::vector<Posted> posted;
  for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r != nullptr; r = r->next) {
    const auto* event = static_cast<const AsyncEvent*>(r->user);
    // Requests without user data are not gamepad events and are skipped.
    if (event == nullptr) continue;
    EXPECT_EQ(event->eventNumber, kGamepadSystemEvent);
    DsMap* m = DsMap_GetByIndex(event->mapId);
    // Values no expected event has: if the map lacks a key, the caller's comparison fails and
    // shows which one.
    Posted p{"", -2};
    int32_t keys = 0;
    // A missing map ends the loop at once, so keys stays 0 and the count check below reports it.
    for (DsMapEntry* e = m != nullptr ? m->FindFirst() : nullptr; e != nullptr; e = m->Next(e), ++keys) {
      const std::string key = e->key.str->m_text;
      if (key == "event_type") p.type = e->value.str->m_text;
      if (key == "pad_index") p.index = static_cast<int32_t>(e->value.real);
    }
    EXPECT_EQ(keys, 2);
    posted.push_back(p);
  }
  // Emptying the list here means the next call returns just the events posted in between, which
  // the hot-plug steps rely on.
  AsyncRequest_DeleteAll();
  return posted;
}

class gamepad_virtual : public testing::Test {
 protected:
  // The globals are saved before anything is changed, because gtest runs TearDown even after
  // GTEST_SKIP, and it then writes all of these back.
  void SetUp() override {
    savedServices_ = g_Services;
    savedHeadless_ = g_ConsoleSettings.headless;
    savedOptionFlags_ = g_ArchiveHeader.optionFlags;
    savedNoDirectInput_ = g_InputSettings.noDirectInput;
    g_ArchiveHeader.optionFlags = 4;
    g_InputSettings.noDirectInput = false;
    AsyncRequest_DeleteAll();
    Thread_MarkMain();
    Subsystem_Load(kInputSubsystem);
    Runner_InstallWindowServices();
    g_ConsoleSettings.headless = false;
    if (!Gamepad_LoadXInput()) GTEST_SKIP() << "no controller layer";
    DInput_CreatePads();  // also reads the mappings
  }
  void TearDown() override {
    // The pads are ended while the subsystem interfaces and services are still in place; the
    // requests are deleted after that, so events posted while ending do not reach the next test.
    Gamepads_End();
    GamepadMapping_FreeAll();
    SubsystemInterfaces_ResetAll();
    AsyncRequest_DeleteAll();
    g_Services = savedServices_;
    g_ConsoleSettings.headless = savedHeadless_;
    g_ArchiveHeader.optionFlags = savedOptionFlags_;
    g_InputSettings.noDirectInput = savedNoDirectInput_;
  }
  // Attaches a controller with 6 axes, 15 buttons and no hat, and returns its id, which is
  // negative on failure. All controllers share the same vendor and product ids, so the tests tell
  // them apart by slot.
  static int32_t Controller(const char* name) {
    return PlatformPads_AttachVirtual(true, 6, 15, 0, 0x1111, 0x0001, name);
  }
  // The pump hands device arrivals and removals to the gamepads.
  static void Pump() {
    for (int i = 0; i < 3; ++i) ProcessMessages();
  }

  RuntimeServices savedServices_{};
  bool savedHeadless_ = false;
  int64_t savedOptionFlags_ = 0;
  bool savedNoDirectInput_ = false;
};

// Takes one set of devices through start-up, input, removal and return. The steps build on each
// other: which slots are taken or free at one step decides the slot numbers in the events of the
// next.
TEST_F(gamepad_virtual, SlotsSticksHatsTriggersAndHotPlug) {
  // The mapping has to be known before DInput_Init opens the devices, since that is when a device
  // is matched with its name and layout.
  ASSERT_NE(GamepadMapping_Parse("22223333000000000000504944564944,Trigger Pad,a:b0,lefttrigger:a4,leftx:a0,"
                                 "platform:Windows"),
            nullptr);
  const int32_t pad1 = Controller("Pad one");
  const int32_t pad2 = Controller("Pad two");
  const int32_t stick = PlatformPads_AttachVirtual(false, 4, 12, 1, 0x1234, 0x5678, "Plain stick");
  // Vendor 0x2222 and product 0x3333 match the start of the GUID parsed above, so this device
  // takes that mapping. The next one, 0x046D and 0xC216, matches the default line, whose GUID
  // holds each id low byte first: 6d04, 16c2.
  const int32_t mapped = PlatformPads_AttachVirtual(false, 5, 8, 0, 0x2222, 0x3333, "Raw name");
  const int32_t generic = PlatformPads_AttachVirtual(false, 4, 12, 1, 0x046D, 0xC216, "Logitech name");
  ASSERT_TRUE(pad1 >= 0 && pad2 >= 0 && stick >= 0 && mapped >= 0 && generic >= 0);
  Pump();  // arrivals before the table exists bind nothing
  EXPECT_TRUE(TakePosted().empty());
  // A trigger spans the whole axis, from -32768 released to 32767 pressed. Left at the centre it
  // would not read as released.
  ASSERT_TRUE(PlatformPads_SetVirtualAxis(mapped, 4, -32768));  // the trigger at rest

  // Counts the three devices that are not controllers. The 12 on the next line is the size of the
  // slot table, empty slots included.
  EXPECT_EQ(DInput_Init(), 3);
  EXPECT_EQ(Gamepad_Count(), 12);
  Gamepads_Update();
  // Controllers take slots 0 and 1, the other devices 4, 5 and 6 in order.
  EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad discovered", 0},
                                               {"gamepad discovered", 1},
                                               {"gamepad discovered", 4},
                                               {"gamepad discovered", 5},
                                               {"gamepad discovered", 6}}));
  // A controller shows this fixed text, not the name it was attached with. In the same way a
  // mapped device below takes the name from its mapping, so "Raw name" and "Logitech name" do not
  // appear.
  EXPECT_STREQ(Gamepad_Get(0)->description, "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
  EXPECT_STREQ(Gamepad_Get(4)->description, "Plain stick");
  EXPECT_STREQ(Gamepad_Get(5)->description, "Trigger Pad");
  EXPECT_STREQ(Gamepad_Get(6)->description, "Generic DirectInput Controller");
  EXPECT_FALSE(Gamepad_Get(2)->connected);
  // A controller slot has a fixed layout of 16 buttons, whatever the device was attached with (15
  // here).
  EXPECT_EQ(Gamepad_Get(0)->ButtonCount(), 16);
  EXPECT_EQ(Gamepad_Get(4)->ButtonCount(), 12 + 4);  // raw buttons, then the hat's four
  // The mapping uses b0 out of 8 raw buttons, which leaves 7. Of the 5 raw axes it takes a0 for
  // leftx, which leaves the four counted below.
  EXPECT_EQ(Gamepad_Get(5)->ButtonCount(), 17 + 7);  // 17 mapped, the unused raw ones after them
  // The trigger's axis feeds a button, so it is not taken: four raw axes follow the mapped four.
  EXPECT_EQ(Gamepad_Get(5)->AxisCount(), 4 + 4);

  // The left stick pushed up reads below 0; A and the left trigger reach their buttons.
  ASSERT_TRUE(PlatformPads_SetVirtualAxis(pad1, 1, -32768));
  ASSERT_TRUE(PlatformPads_SetVirtualButton(pad1, 0, true));
  ASSERT_TRUE(PlatformPads_SetVirtualAxis(pad1, 4, 32767));
  // The plain stick's hat pushed up and right.
  ASSERT_TRUE(PlatformPads_SetVirtualHat(stick, 0, 1 | 2));
  ASSERT_TRUE(PlatformPads_SetVirtualAxis(stick, 0, -32768));
  // The pads keep their old values until an update reads the devices, so each change above needs
  // this call before it can be checked.
  Gamepads_Update();
  GamepadDevice* p0 = Gamepad_Get(0);
  // The mapped axis is 0x8001, so a result near -1 means the slot itself holds up as positive and
  // the inversion bit turns it over.
  EXPECT_LT(p0->AxisValue(GamepadMapAxis(0, kGpAxisLV)), -0.99f);
  // Pressed compares two updates: the first one, before the button was set, gives the released
  // value it needs.
  EXPECT_TRUE(p0->ButtonPressed(GamepadMapButton(0, kGpFace1)));
  EXPECT_TRUE(p0->ButtonDown(GamepadMapButton(0, kGpShoulderLB)));
  GamepadDevice* p4 = Gamepad_Get(4);
  // The hat's buttons follow the 12 raw ones, so they are 12 to 15. Up and right together set the
  // first two.
  EXPECT_EQ(p4->ButtonValue(12), 1);  // up
  EXPECT_EQ(p4->ButtonValue(13), 1);  // right
  EXPECT_EQ(p4->ButtonValue(14), 0);  // down
  EXPECT_EQ(p4->ButtonValue(15), 0);  // left
  EXPECT_EQ(p4->AxisValue(0), -1);
  // A mapped trigger on an axis: at rest button 6 reads 0, fully pressed 1.
  GamepadDevice* p5 = Gamepad_Get(5);
  EXPECT_EQ(p5->ButtonValue(6), 0);
  ASSERT_TRUE(PlatformPads_SetVirtualAxis(mapped, 4, 32767));
  Gamepads_Update();
  EXPECT_EQ(p5->ButtonValue(6), 1);

  // Hot-plug: a device going and coming, a controller coming and going.
  ASSERT_TRUE(PlatformPads_DetachVirtual(stick));
  // The loss is posted by the message pump; no Gamepads_Update is needed for it.
  Pump();
  EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad lost", 4}}));
  EXPECT_FALSE(Gamepad_Get(4)->connected);
  EXPECT_STREQ(Gamepad_Get(4)->description, "");
  const int32_t pad3 = Controller("Pad three");
  Pump();
  // Slots 0 and 1 are still taken, so the third controller gets slot 2, the lowest free one for
  // controllers.
  EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad discovered", 2}}));
  const int32_t stick2 = PlatformPads_AttachVirtual(false, 2, 4, 0, 0x1234, 0x5678, "Plain stick");
  Pump();
  // The new stick reuses slot 4, freed above, instead of going to 7 after the last device.
  EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad discovered", 4}}));
  ASSERT_TRUE(PlatformPads_DetachVirtual(pad1));
  Pump();
  EXPECT_EQ(TakePosted(), (std::vector<Posted>{{"gamepad lost", 0}}));

  // A game restart announces every connected pad again.
  Gamepad_PostDiscoveredAll();
  // Connected at this point are slots 1, 2, 4, 5 and 6; slot 0 was lost just before and is not
  // announced.
  EXPECT_EQ(TakePosted().size(), 5u);
  // Virtual devices belong to the platform layer and TearDown does not detach them, so the five
  // still attached are removed here. The others went during the test.
  PlatformPads_DetachVirtual(pad2);
  PlatformPads_DetachVirtual(pad3);
  PlatformPads_DetachVirtual(stick2);
  PlatformPads_DetachVirtual(mapped);
  PlatformPads_DetachVirtual(generic);
}

TEST_F(gamepad_virtual, BuiltinsCheckTheirPadsAndRanges) {
  objfix::GameScope game;
  // SetUp cleared this already; it is set again once the game scope exists, so the pads work
  // whatever the scope set.
  g_ConsoleSettings.headless = false;
  RegisterGamepadFunctions();
  // The table is made before the pad is attached, so this pad comes in through the pump as a
  // hot-plugged device.
  DInput_Init();
  const int32_t pad = Controller("Builtin pad");
  Pump();
  Gamepads_Update();
  using vm::CallBuiltin;
  using vm::Num;
  using vm::Str;
  // Calls a builtin and frees its result. A result that is not a real comes back as -999, a value
  // none of the checks expect, so a wrong type shows up as a failed comparison.
  const auto real = [](const char* fn, std::vector<RValue> args) {
    RValue r = CallBuiltin(fn, args);
    const double d = r.Kind() == VALUE_REAL ? r.real : -999;
    Value_Free(&r);
    return d;
  };
  EXPECT_EQ(real("gamepad_is_supported", {}), 1);
  EXPECT_EQ(real("gamepad_get_device_count", {}), 12);
  EXPECT_EQ(real("gamepad_is_connected", {Num(0)}), 1);
  // Slot 20 lies past the 12 slots; the query answers 0.
  EXPECT_EQ(real("gamepad_is_connected", {Num(20)}), 0);
  EXPECT_EQ(real("gamepad_button_check", {Num(20), Num(kGpFace1)}), 0);
  EXPECT_EQ(real("gamepad_button_count", {Num(0)}), 16);
  // Six raw axes give four here, because the two triggers are read as buttons.
  EXPECT_EQ(real("gamepad_axis_count", {Num(0)}), 4);

  // A value outside 0..1 raises an error and leaves the setting alone, so the threshold still
  // reads 0.5 afterwards. The dead zone below is refused in the same way at -0.1 and accepted at
  // 0.25.
  real("gamepad_set_button_threshold", {Num(0), Num(1.5)});
  EXPECT_NE(game.TakeError().find("Button threshold is outside the accepted range"), std::string::npos);
  EXPECT_EQ(real("gamepad_get_button_threshold", {Num(0)}), 0.5);
  real("gamepad_set_axis_deadzone", {Num(0), Num(-0.1)});
  EXPECT_NE(game.TakeError().find("Axis dead zone is outside the accepted range"), std::string::npos);
  real("gamepad_set_axis_deadzone", {Num(0), Num(0.25)});
  EXPECT_EQ(real("gamepad_get_axis_deadzone", {Num(0)}), 0.25);

  ASSERT_TRUE(PlatformPads_SetVirtualButton(pad, 0, true));
  Gamepads_Update();
  EXPECT_EQ(real("gamepad_button_check", {Num(0), Num(kGpFace1)}), 1);
  // Holds for this one update; the pad was last read with the button up.
  EXPECT_EQ(real("gamepad_button_check_pressed", {Num(0), Num(kGpFace1)}), 1);
  EXPECT_EQ(real("gamepad_button_value", {Num(0), Num(kGpFace1)}), 1);
  // Unlike the threshold, a strength of 2 is not refused but cut to 1.
  real("gamepad_set_vibration", {Num(0), Num(0.5), Num(2)});
  EXPECT_EQ(Gamepad_Get(0)->vibrationRight, 1);

  testing::internal::CaptureStdout();
  RValue text = Str("not a mapping");
  RValue r = CallBuiltin("gamepad_add_hardware_mapping_from_string", {text});
  Value_Free(&r);
  // The argument stays the caller's to free after the call, as does the result.
  Value_Free(&text);
  // The low byte moves to bits 16 to 23 and bit 24 is set on top: 0x0000FF becomes 0xFF0000, then
  // 0x1FF0000 as printed.
  real("gamepad_set_colour", {Num(0), Num(0x0000FF)});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Unable to parse mapping string - not a mapping\n"), std::string::npos);
  EXPECT_NE(out.find("setting pad color to 0x1ff0000\n"), std::string::npos);
  RValue list = CallBuiltin("gamepad_get_hardware_mappings", {});
  ASSERT_EQ(list.Kind(), VALUE_STRING);
  // rfind with position 0 tests for a prefix. The default mapping must come first, so the refused
  // text added nothing ahead of it.
  EXPECT_EQ(std::string(list.str->m_text).rfind("6d0416c2000000000000504944564944,Generic DirectInput Controller,", 0),
            0u);
  Value_Free(&list);
  PlatformPads_DetachVirtual(pad);
  // Undoes the registration made at the start of the test.
  BuiltinFunction_FreeAll();
}

}  // namespace
