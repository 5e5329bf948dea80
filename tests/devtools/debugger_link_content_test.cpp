/*
 * Checks the bytes the debugger link writes, without a client: the code calls the reply writers
 * with hand-made requests, lets them fill a buffer and reads it back field by field through Reply.
 * One fixture covers status, console text and call stack over a started server, one the game
 * structure, room code and code handles over a VM world, and one watch expressions assembled from
 * text. The writers take their data from process-wide state such as g_DebugLink, g_Archive and
 * Version2Mode, so what a test swaps in there has to be put back before the next one runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "data/buffer.h"
#include "debugger_link_support.h"
#include "doubles/desktop_boxes_double.h"
#include "devtools/debug_packets.h"
#include "devtools/debug_server.h"
#include "devtools/debug_structure.h"
#include "devtools/debug_watch.h"
#include "devtools/debug_wire.h"
#include "devtools/devtools_install.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runtime/builtin.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "vm/vm_debug_run.h"
#include "vm/vm_fixture.h"
#include "world/instance.h"

using namespace debuglink;

namespace {

// A reply built in a buffer of its own (no connection: nothing is sent).
struct Built {
  // The growing kind matters: the game structure carries the name of each builtin and need not fit
  // in the first 1024 bytes.
  Buffer_Standard buffer{1024, kBufferGrow, 1};
  // The write position marks the end of the reply, so allocated space behind it never reaches a
  // comparison.
  std::vector<uint8_t> Bytes() const {
    return std::vector<uint8_t>(buffer.GetDataPtr(), buffer.GetDataPtr() + buffer.position);
  }
};

// A unit of the code list with its own copy of the bytes.
std::unique_ptr<CCode> ListedUnit(int32_t index, const char* name, const std::vector<uint8_t>& bytes) {
  // Constructing the unit is what puts it in the code list: nothing else here registers it, yet
  // the structure and the handle lookup find it. It stays listed while the returned pointer lives,
  // so callers keep that pointer until the writer has run.
  auto unit = std::make_unique<CCode>(index, 0);
  unit->m_name = name;
  auto* buffer = new VMBuffer;
  buffer->m_size = static_cast<int32_t>(bytes.size());
  // The bytes are copied because callers pass brace lists, whose vector is gone once the call
  // returns.
  buffer->m_code = static_cast<uint8_t*>(Memory_Alloc(bytes.size()));
  std::memcpy(buffer->m_code, bytes.data(), bytes.size());
  unit->m_bytecode = buffer;
  return unit;
}

uint32_t TagOf(const char* name) {
  // The first character goes to the top byte, so "VER_" gives 0x5645525F. The casts to uint8_t
  // keep a negative char from spreading its sign over the other bytes, and the name needs at least
  // four characters.
  return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 | static_cast<uint8_t>(name[1]) << 16 |
         static_cast<uint8_t>(name[2]) << 8 | static_cast<uint8_t>(name[3]);
}

}  // namespace

class debugger_link_status : public testing::Test {
 protected:
  // The subsystem is loaded before the server starts, and port 0 leaves the choice of a free port
  // to the system. If the start fails, ASSERT_TRUE keeps the test body from running against a link
  // that is not there.
  void SetUp() override {
    saved_ = Version2Mode;
    Subsystem_Load(kDevToolsSubsystem);
    ASSERT_TRUE(Debug_InitRemoteInterface(0));
  }
  // Undoes SetUp in reverse order: the server, then the interface, then the mode.
  void TearDown() override {
    Debug_ShutdownRemoteInterface();
    DevToolsInterface_Reset();
    Version2Mode = saved_;
  }
  // The request holds the token 0xAB, which the reply echoes, and a zero word. The writer is
  // called below the packet layer, so the bytes begin with the paused flag and not with magic,
  // length and command.
  std::vector<uint8_t> Status() {
    Built out;
    const std::vector<uint8_t> request = Words({0xAB, 0});
    DebugRequest r(request.data(), static_cast<int32_t>(request.size()), 0);
    Debug_SendStatus(&out.buffer, &r);
    return out.Bytes();
  }
  bool saved_ = false;
};

TEST_F(debugger_link_status, NewStyleSamplesStopAt128AndTagsAreSentOnce) {
  // Samples and tags are sent for new-style games only; an old-style status goes from the 64-bit
  // field straight on to the console text.
  Version2Mode = true;
  // One tick more than the limit: the last one must leave the count at the 128 read below.
  for (int32_t i = 0; i < kDebugFrameSampleLimit + 1; ++i) TickDebugger();
  Debug_AddTagText(2, "Game restarted");
  Debug_AddTagText(1, "%s%n literal");  // script texts are never formats
  Reply r(Status());
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0xABu);
  EXPECT_EQ(r.U32(), 128u);
  // Only the count is checked; the 128 samples of 4 bytes, 512 bytes in all, are stepped over to
  // reach the fixed fields.
  r.Bytes(128 * 4);
  r.U32();  // fps
  r.U32();  // memory
  EXPECT_EQ(r.U64(), 0u);
  // An assertion, because the reads below take exactly two tags, each a 16-bit number and a
  // string, in the order they were added.
  ASSERT_EQ(r.U16(), 2u);
  EXPECT_EQ(r.U16(), 2u);
  EXPECT_EQ(r.String(), "Game restarted");
  EXPECT_EQ(r.U16(), 1u);
  EXPECT_EQ(r.String(), "%s%n literal");
  EXPECT_EQ(r.String(), "");

  // The next status starts over.
  Reply again(Status());
  // Steps over the paused flag and the token to reach the sample count, which the first reply has
  // set back to 0.
  again.Bytes(8);
  EXPECT_EQ(again.U32(), 0u);
  // With no samples in between, the 16 bytes are frame rate, memory and the 64-bit field; the tag
  // count follows at once.
  again.Bytes(4 + 4 + 8);
  EXPECT_EQ(again.U16(), 0u);
}

TEST_F(debugger_link_status, TagsAndCaptureAreBounded) {
  Version2Mode = true;
  // Five tags too many: the list must stop at its limit and the flag must record that a warning
  // was given.
  for (int32_t i = 0; i < kDebugTagLimit + 5; ++i) Debug_AddTagText(1, "t");
  EXPECT_EQ(g_DebugLink.tags.size(), static_cast<size_t>(kDebugTagLimit));
  EXPECT_TRUE(g_DebugLink.tagsWarned);
  Debug_AddTagText(1, std::string(2000, 'x').c_str());  // past the limit: dropped
  // Makes room again, so that the next long text is stored and its length can be seen.
  g_DebugLink.tags.clear();
  Debug_AddTagText(1, std::string(2000, 'x').c_str());
  // A long text is cut, not refused: of 2000 characters 511 are kept.
  EXPECT_EQ(g_DebugLink.tags.back().text.size(), 511u);

  g_DebugLink.captureOn = true;
  // Leaves exactly ten bytes of the block. Ten more characters would fill it to the last byte and
  // are refused, while the eight that follow still fit and end two bytes before the end. A refused
  // text therefore does not close the capture for shorter ones.
  const std::string big(kDebugCaptureSize - 10, 'a');
  Debug_AppendOutput(big.c_str());
  Debug_AppendOutput("0123456789");  // would pass the block: dropped whole
  Debug_AppendOutput("12345678");
  Built out;
  Debug_SendConsoleText(&out.buffer);
  Reply r(out.Bytes());
  const std::string text = r.String();
  EXPECT_EQ(text, big + "12345678");
  Built empty;
  Debug_SendConsoleText(&empty.buffer);
  // An empty text is still a whole string: length 1, which counts the closing zero, and then that
  // zero.
  EXPECT_EQ(empty.Bytes(), (std::vector<uint8_t>{1, 0, 0, 0, 0})) << "emptied by the send";
}

TEST_F(debugger_link_status, TheCallStackReplysFrame) {
  // The one request word is a set of flags that choose sections of the reply. The default 0x7F
  // sets the low seven bits; 0x79, used further down, clears bits 1 and 2 and so leaves two
  // sections out.
  auto callStack = [](uint32_t flags = 0x7F) {
    Built out;
    const std::vector<uint8_t> request = Words({flags});
    DebugRequest r(request.data(), static_cast<int32_t>(request.size()), 0);
    Debug_SendCallStack(&out.buffer, &r);
    return out.Bytes();
  };
  // Running: the flag, the globals, the six data-structure counts and the instance list.
  EXPECT_EQ(callStack(), Words({0, 0, 0, 0, 0, 0, 0, 0, 0}));

  Debug_SetPaused(true);
  // Placed by hand where the call stack writer picks it up, so no script has to fail for it.
  g_VMDebug.pendingError = "ERROR in action";
  // The same request is made twice. The first pass must read the error and the second an empty
  // string, since sending the error also clears it.
  for (const char* error : {"ERROR in action", ""}) {
    // Every section but the draw state and the surfaces, which have a layout of their own.
    Reply r(callStack(0x79));
    EXPECT_EQ(r.U32(), 1u);
    r.U32();  // memory
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_EQ(r.U64(), ~uint64_t{0}) << "no interpreter context";
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.String(), "") << "console text";
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.String(), error) << "the pending error is sent once";
    // Shows that the reply ends here: a section too many would leave bytes unread.
    EXPECT_EQ(r.Position(), r.Size());
  }
}

class debugger_link_structure : public VMTest {
 protected:
  // The base class goes first, so the values saved are those of the ready VM world. TearDown puts
  // them back before that world is taken down.
  void SetUp() override {
    VMTest::SetUp();
    saved_ = Version2Mode;
    savedImage_ = g_Archive.debugImage;
    savedSize_ = g_Archive.debugSize;
  }
  // Tests point debugImage at vectors of their own, so the saved pointer and size have to return
  // before other code reads the archive.
  void TearDown() override {
    Version2Mode = saved_;
    g_Archive.debugImage = savedImage_;
    g_Archive.debugSize = savedSize_;
    VMTest::TearDown();
  }
  bool saved_ = false;
  uint8_t* savedImage_ = nullptr;
  size_t savedSize_ = 0;
};

TEST_F(debugger_link_structure, ANewStyleGameStructure) {
  Version2Mode = true;
  std::unique_ptr<CCode> five = ListedUnit(3, "code_five", {1, 2, 3, 4, 5});
  // Made after code_five, so it has to come first in the reply, whose list runs from the newest
  // unit to the oldest.
  std::unique_ptr<CCode> eight = ListedUnit(4, "code_eight", {1, 2, 3, 4, 5, 6, 7, 8});
  // The script has no code, so assembling it adds no unit in front of code_eight in that list.
  Assemble(".script scr_missing none\n");
  Built out;
  Debug_WriteGameStructure(&out.buffer);
  const std::vector<uint8_t> bytes = out.Bytes();
  // Guards the iterators below: three words of frame and one tag make 16 bytes.
  ASSERT_GE(bytes.size(), 16u);
  // Compares raw bytes once, without TagOf and Reply, to pin the byte order: 0x5645525F goes out
  // lowest byte first, so the tag reads backwards in the packet.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 16), (std::vector<uint8_t>{0x5F, 0x52, 0x45, 0x56}));
  Reply r(bytes);
  EXPECT_EQ(r.U32(), kDebugMagic);
  EXPECT_EQ(r.U32(), bytes.size());
  // This word stands where other replies carry their command number, so the structure writer makes
  // its own frame.
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), TagOf("VER_"));
  EXPECT_EQ(r.U32(), 8u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), TagOf("CODE"));
  const uint32_t units = r.U32();
  // The world may list units of its own, so the two made here are a lower bound and the loop below
  // steps over the rest.
  ASSERT_GE(units, 2u);
  // Newest first.
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.String(), "code_eight");
  EXPECT_EQ(r.U32(), 8u);
  EXPECT_EQ(r.Bytes(8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.String(), "code_five");
  EXPECT_EQ(r.U32(), 5u);
  // The length stays 5 while the bytes are filled up with zeros to a whole word, here 8. A reader
  // that trusted the length alone would start the next unit three bytes early.
  EXPECT_EQ(r.Bytes(8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
  for (uint32_t i = 2; i < units; ++i) {
    r.U32();
    r.String();
    // Rounds the length up to a multiple of four, as the writer does: 5 becomes 8, and 8 stays 8.
    r.Bytes((r.U32() + 3) & ~3u);
  }
  EXPECT_EQ(r.U32(), TagOf("OBJ_"));
  const uint32_t objects = r.U32();
  // Object records are not parsed here, so one object would make each later read land in the wrong
  // place.
  ASSERT_EQ(objects, 0u) << "the test's world holds no objects";
  EXPECT_EQ(r.U32(), TagOf("SCRT"));
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "a script without code sends no addresses";
  EXPECT_EQ(r.String(), "scr_missing");
  EXPECT_EQ(r.U32(), TagOf("FUNC"));
  // The count is asserted first, because the loop compares one string for each record of the live
  // table.
  ASSERT_EQ(r.U32(), static_cast<uint32_t>(BuiltinFunctionTable.count));
  for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) EXPECT_EQ(r.String(), BuiltinFunctionTable.records[i].name);
  // New style: the instance names follow the builtins at once.
  const uint32_t instanceNames = r.U32();
  for (uint32_t i = 0; i < instanceNames; ++i) {
    r.U32();
    r.String();
  }
  const uint32_t globalNames = r.U32();
  for (uint32_t i = 0; i < globalNames; ++i) {
    r.U32();
    r.String();
  }
  EXPECT_EQ(r.U32(), 0u) << "no local-name lists";
  EXPECT_EQ(r.U32(), TagOf("CCOD"));
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), TagOf("TMLN"));
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.Position(), bytes.size()) << "nothing after the timelines";
}

TEST_F(debugger_link_structure, RoomsSendTheirCreationCodeAndNamedInstanceCode) {
  std::unique_ptr<CCode> roomCode = ListedUnit(11, "code_room", {0, 0, 0, 0});
  std::unique_ptr<CCode> instanceCode = ListedUnit(12, "code_instance", {0, 0, 0, 0});
  // Creation code in an instance record is an index into CodeTable. A table with this single entry
  // makes index 0 mean unit 12, and the real table comes back below before this array goes away.
  CCode* table[1] = {instanceCode.get()};
  const CodeTableRecord savedTable = CodeTable;
  CodeTable = CodeTableRecord{table, 1, 1};
  // The debug information's instance table: one entry, an offset of its name in the image.
  std::vector<uint8_t> image = Words({1, 16, 0, 0});
  for (char c : std::string("inst_named")) image.push_back(static_cast<uint8_t>(c));
  // The four words fill bytes 0 to 15, so the name starts at byte 16, the offset stored in the
  // entry at byte 4. The image must not grow after this, since the archive now gets pointers into
  // it.
  image.push_back(0);
  g_Archive.debugImage = image.data();
  g_Archive.debugSize = image.size();
  g_Archive.debugInstances = image.data() + 4;
  g_Archive.debugInstanceCount = 1;
  ASSERT_EQ(Room_Count(), 0);
  // This room stays without creation code and instances, to show the short form of a room in the
  // reply.
  Room_Add();
  const int32_t coded = Room_Add();
  Room_Data(coded)->m_creationCode = roomCode.get();
  RoomInstanceRecord records[4] = {};
  records[0].id = 100001;
  records[0].creationCode = -1;  // no code: not listed
  records[1].id = -5;            // no instance: not listed
  records[1].creationCode = 0;
  records[2].id = 100003;
  records[2].creationCode = 0;
  records[3].id = 100004;
  records[3].creationCode = 0;  // past the instance table: no name
  // Names go by position among the listed records, not by id: 100003 is the third record but the
  // first one listed, so it takes entry 0, and 100004 would need entry 1.
  Room_Data(coded)->SetInstanceRecords(records, 4);

  Built out;
  Debug_WriteRoomCode(&out.buffer);
  // The unit belongs to roomCode, so the room lets go of it before the rooms are freed. The
  // cleanup stands ahead of the checks because a failed ASSERT_EQ returns at once and would leave
  // globals pointing at local data.
  Room_Data(coded)->m_creationCode = nullptr;
  Room_FreeAll();
  CodeTable = savedTable;
  // TearDown does not cover the instance table, so it is cleared here.
  g_Archive.debugInstances = nullptr;
  g_Archive.debugInstanceCount = 0;

  Reply r(out.Bytes());
  EXPECT_EQ(r.U32(), 2u);
  r.String();
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "without creation code only the marker";
  EXPECT_EQ(r.U32(), 0u);
  r.String();
  EXPECT_EQ(r.U32(), 11u);
  // A code handle: the upper half is the unit's index plus one, here 11 + 1, and the lower half
  // the byte offset, here 0.
  EXPECT_EQ(r.U64(), uint64_t{12} << 32);
  ASSERT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 12u);
  EXPECT_EQ(r.U64(), uint64_t{13} << 32);
  EXPECT_EQ(r.String(), "inst_named");
  EXPECT_EQ(r.U32(), 100003u);
  EXPECT_EQ(r.U32(), 12u);
  EXPECT_EQ(r.U64(), uint64_t{13} << 32);
  EXPECT_EQ(r.String(), "<null>");
  EXPECT_EQ(r.U32(), 100004u);
  EXPECT_EQ(r.Position(), r.Size());
}

TEST_F(debugger_link_structure, CodePlacesAreCheckedHandlesNotAddresses) {
  std::unique_ptr<CCode> unit = ListedUnit(7, "code_seven", {0, 0, 0, 0, 0, 0, 0, 0});
  const uint64_t handle = Debug_CodeHandle(unit.get(), 4);
  EXPECT_EQ(handle, (uint64_t{8} << 32) | 4);
  // Starts at a value the lookup cannot give for a good handle, so the 4 below must have been
  // written by it.
  int32_t offset = -1;
  EXPECT_EQ(Debug_CodeFromHandle(handle, &offset), unit.get());
  EXPECT_EQ(offset, 4);
  // The unit has 8 bytes, so offset 7 is the last one inside it and 8 is already refused.
  EXPECT_EQ(Debug_CodeFromHandle((uint64_t{8} << 32) | 8, &offset), nullptr) << "past the bytecode";
  EXPECT_EQ(Debug_CodeFromHandle(reinterpret_cast<uintptr_t>(unit->m_bytecode->m_code), &offset), nullptr);
  // Deleting the unit takes it off the code list. A handle is resolved by searching that list, so
  // the old number finds nothing and no freed memory is touched.
  unit.reset();
  EXPECT_EQ(Debug_CodeFromHandle(handle, &offset), nullptr) << "a deleted unit is missing, never read";
}

TEST_F(debugger_link_structure, TheDebugInformationImageGoesOutWhole) {
  std::vector<uint8_t> image = {'F', 'O', 'R', 'M', 1, 2, 3};
  g_Archive.debugImage = image.data();
  g_Archive.debugSize = image.size();
  Built out;
  Debug_SendKWDebug(nullptr, &out.buffer);
  // Two frame words and 7 bytes of image give a length of 15: there is no command word and no
  // filling up to a whole word.
  std::vector<uint8_t> expected = Words({kDebugMagic, static_cast<uint32_t>(8 + image.size())});
  expected.insert(expected.end(), image.begin(), image.end());
  EXPECT_EQ(out.Bytes(), expected);
  g_Archive.debugImage = nullptr;
  g_Archive.debugSize = 0;
}

class debugger_link_watch : public VMTest {
 protected:
  // Error dialogs go to a counter, so a failed expression cannot open one. The counter is static,
  // which lets the lambda do without a capture, and is set back here because it outlives each
  // test.
  void SetUp() override {
    VMTest::SetUp();
    DesktopBoxes_RecordErrorDialogs([](const char*, bool) {
      ++dialogs_;
      return 0;
    });
    dialogs_ = 0;
  }
  // The neutral instance is freed while the VM world still stands.
  void TearDown() override {
    Debug_FreeNeutralInstance();
    DesktopBoxes_RecordErrorDialogs(nullptr);
    VMTest::TearDown();
  }

  // An expression from assembled text: its variable and call sites as the debugger lists them.
  static std::vector<uint8_t> Expression(const std::string& text, const std::vector<std::string>& strings = {},
                                         const std::vector<uint32_t>& stringPushes = {}) {
    // Builds one watch in the debugger's layout: text, bytecode, variable sites, function sites,
    // string table and string pushes, each part led by its count or length. Counts come from the
    // assembled unit, so they agree with the data unless a test changes them.
    vmasm::Program program;
    std::string error;
    // EXPECT_TRUE and not an assertion, which could not return from a function with a result;
    // at(0) then throws if no unit came out.
    EXPECT_TRUE(vmasm::Assemble(".code w\n" + text, &program, &error)) << error;
    const vmasm::Unit& unit = program.units.at(0);
    std::vector<uint8_t> out;
    PutU32(&out, 1);
    out.push_back(0);  // the text, ignored
    PutU32(&out, static_cast<uint32_t>(unit.words.size() * 4));
    for (uint32_t w : unit.words) PutU32(&out, w);
    PutU32(&out, static_cast<uint32_t>(unit.variables.size()));
    for (const vmasm::Reference& v : unit.variables) {
      PutDebuggerString(&out, v.name);
      // Each reference is sent as a name of its own with one site, so a name used twice appears
      // twice.
      PutU32(&out, 1);
      PutU32(&out, 0);  // instance scope
      PutU32(&out, v.offset);
    }
    PutU32(&out, static_cast<uint32_t>(unit.functions.size()));
    for (const vmasm::Reference& f : unit.functions) {
      PutDebuggerString(&out, f.name);
      PutU32(&out, 1);
      PutU32(&out, f.offset);
    }
    PutU32(&out, static_cast<uint32_t>(strings.size()));
    for (const std::string& s : strings) PutDebuggerString(&out, s);
    PutU32(&out, static_cast<uint32_t>(stringPushes.size()));
    // A push site is the offset of the operand, one word behind its instruction: 4 for a push that
    // opens the code.
    for (uint32_t p : stringPushes) PutU32(&out, p);
    return out;
  }
  static void PutDebuggerString(std::vector<uint8_t>* out, const std::string& s) {
    // The length counts the closing zero: "hp" goes out as 3 and then three bytes.
    PutU32(out, static_cast<uint32_t>(s.size() + 1));
    out->insert(out->end(), s.begin(), s.end());
    out->push_back(0);
  }
  // Command 10 over {id, expression} pairs; answers the reply read back as {id, shown value}.
  static std::vector<std::pair<uint32_t, std::string>> Watch(
      const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& watches, uint32_t claimed = 0) {
    std::vector<uint8_t> request;
    // A claimed count replaces the true one, so a test can promise more watches than the packet
    // holds; 0 means no claim.
    PutU32(&request, claimed != 0 ? claimed : static_cast<uint32_t>(watches.size()));
    for (const auto& [id, e] : watches) {
      PutU32(&request, id);
      request.insert(request.end(), e.begin(), e.end());
    }
    Built out;
    DebugRequest r(request.data(), static_cast<int32_t>(request.size()), 0);
    Debug_SendWatches(&out.buffer, &r);
    Reply reply(out.Bytes());
    std::vector<std::pair<uint32_t, std::string>> answers;
    const uint32_t n = reply.U32();
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t id = reply.U32();
      const uint32_t kind = reply.U32();
      std::string shown;
      // The prefix keeps the string "2" apart from the integer 2. For other kinds only the number
      // is noted and no value is read, so a kind with a value would upset the reads behind it.
      if (kind == VALUE_STRING) shown = "s " + reply.String();
      if (kind == VALUE_INT32) shown = "i " + std::to_string(static_cast<int32_t>(reply.U32()));
      if (kind == VALUE_REAL) shown = "r " + std::to_string(reply.F64());
      if (shown.empty()) shown = "kind " + std::to_string(kind);
      answers.emplace_back(id, shown);
    }
    EXPECT_EQ(reply.Position(), reply.Size());
    return answers;
  }

  static int32_t dialogs_;
};
int32_t debugger_link_watch::dialogs_ = 0;

TEST_F(debugger_link_watch, WatchesAnswerInRequestOrderAndFailuresAreCaptured) {
  using Answers = std::vector<std::pair<uint32_t, std::string>>;
  // The first gives 6 * 7 = 42, the second divides by zero, and the third pushes string 1, counted
  // from 0, so "second". The failure in the middle must not stop the watch after it.
  const Answers answers = Watch({
      {7, Expression("push.i 6\npush.i 7\nmul.i.i\nret.i\n")},
      {9, Expression("push.i 1\npush.i 0\ndiv.i.i\nret.i\n")},
      {3, Expression("push.ds #1\nret.s\n", {"first", "second"}, {4})},
  });
  EXPECT_EQ(answers, (Answers{{7, "i 42"}, {9, "s Unable to evaluate"}, {3, "s second"}}));
  EXPECT_EQ(dialogs_, 0) << "no error dialog";
  // The capture is on only while a watch runs; left on, it would swallow the game's own errors
  // later.
  EXPECT_EQ(g_ErrorState.captureFlag, 0) << "errors are reported again afterwards";
  EXPECT_EQ(g_ErrorState.pendingError, 0);
  EXPECT_EQ(Watch({{1, Expression("push.i 2\nret.i\n")}}), (Answers{{1, "i 2"}})) << "the game runs on";

  // With a server a stop word would hold the game inside the request (nothing could continue it):
  // such an expression is not run. An index check is an instruction like any other.
  static int32_t waits = 0;
  waits = 0;
  // Counts a hold and continues at once, so a watch that did stop would fail the check on waits
  // and not hang the run.
  g_DevTools.debugWaitService = [] {
    ++waits;
    VMDebug_Continue();
  };
  VMDebug_SetServer(true);
  // Both extra words have 0xFFFF in the upper half and differ in the lower: 0x0000 is the stop
  // that keeps watch 4 from running, 0xFFFF the index check that lets watch 5 give its 3.
  const Answers held = Watch({{4, Expression(".word 0xFFFF0000\npush.i 2\nret.i\n")},
                              {5, Expression("push.i 3\n.word 0xFFFFFFFF\nret.i\n")}});
  VMDebug_SetServer(false);
  EXPECT_EQ(held, (Answers{{4, "s Unable to evaluate"}, {5, "i 3"}}));
  EXPECT_EQ(waits, 0);
}

TEST_F(debugger_link_watch, SelfIsThePausedCodesOrElseTheNeutralInstance) {
  static CInstance* seenSelf = nullptr;
  static CInstance* seenOther = nullptr;
  static int32_t id = -1;
  // The builtin is added once per process: with a repeated run the static id keeps the name from
  // being registered again.
  if (id < 0) {
    id = BuiltinFunction_Add("dbgtest_who", [](RValue& result, CInstance* self, CInstance* other, int32_t, RValue*) {
      seenSelf = self;
      seenOther = other;
      Value_SetReal(&result, 1);
    }, 0, 0) - 1;
  }
  using Answers = std::vector<std::pair<uint32_t, std::string>>;
  const std::vector<uint8_t> who = Expression("call.i dbgtest_who 0\nret.v\n");
  // With no running context there is no self to borrow, which is the case the first half needs.
  ASSERT_EQ(g_VMCurrent, nullptr);
  EXPECT_EQ(Watch({{1, who}}), (Answers{{1, "r 1.000000"}})) << "the call's id was written at its site";
  ASSERT_NE(seenSelf, nullptr);
  EXPECT_EQ(seenSelf, Debug_NeutralInstance());
  EXPECT_EQ(seenOther, Debug_NeutralInstance());

  // Paused inside bytecode: the running context's self and other.
  CInstance* neutral = Debug_NeutralInstance();
  CInstance paused(0, 0, 77, 0, false);
  VMExec context;
  context.self = &paused;
  context.other = neutral;
  // Stands in for code paused in a VM context. It must be cleared again before the local context
  // and instance go out of scope.
  g_VMCurrent = &context;
  EXPECT_EQ(Watch({{2, who}}), (Answers{{2, "r 1.000000"}}));
  g_VMCurrent = nullptr;
  EXPECT_EQ(seenSelf, &paused);
  EXPECT_EQ(seenOther, neutral);
}

TEST_F(debugger_link_watch, SitesAreCheckedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    DebugExpression expression;
  };
  // Twelve bytes: the push at 0, its operand at 4 and the return at 8. The sites below are judged
  // against these places.
  const std::vector<uint8_t> code = Words({0xC0050000u | 0xFFFFu, 0xA0000000u, 0x9F000000u});  // push.v, ret.v
  auto make = [&](std::vector<DebugExpression::VariableSite> vars, std::vector<DebugExpression::FunctionSite> funcs,
                  std::vector<uint32_t> pushes) {
    DebugExpression e;
    e.code = code;
    e.variables = std::move(vars);
    e.functions = std::move(funcs);
    e.stringPushes = std::move(pushes);
    return e;
  };
  // Variable sites name the instruction, and the operand behind it is written: a site at 8 would
  // write bytes 12 to 15, past the end. String pushes name the operand itself, so 0 has no
  // instruction before it.
  std::vector<Case> cases = {
      {"a variable site past the code", make({{"hp", 0, 12}}, {}, {})},
      {"a variable site whose word would pass the end", make({{"hp", 0, 8}}, {}, {})},
      {"an unaligned variable site", make({{"hp", 0, 2}}, {}, {})},
      {"a variable site on an operand", make({{"hp", 0, 4}}, {}, {})},
      {"a function site far outside", make({}, {{"abs", 0x7FFFFFF0u}}, {})},
      {"a string push before the code", make({}, {}, {0})},
      {"an unaligned string push", make({}, {}, {6})},
      {"a string push past the code", make({}, {}, {12})},
  };
  for (Case& c : cases) {
    DebugExpression e = c.expression;
    EXPECT_FALSE(Debug_ResolveExpression(&e)) << c.what;
    // A refused site must leave the code as it was, not half resolved.
    EXPECT_EQ(e.code, code) << c.what << ": nothing written";
    RValue result;
    Value_Clear(&result);
    EXPECT_FALSE(Debug_EvaluateWatch(&e, &result)) << c.what;
    EXPECT_STREQ(Value_GetText(&result), "Unable to evaluate") << c.what;
    Value_Free(&result);
  }
  // Site 0 is the push, so the resolver may write its operand, bytes 4 to 7.
  DebugExpression good = make({{"no_such_name", 0, 0}}, {}, {});
  EXPECT_TRUE(Debug_ResolveExpression(&good));
  // Puts the operand together lowest byte first, without its top four bits: 0xA0000000 has become
  // 0xAFFFFFFF.
  EXPECT_EQ(good.code[4] | good.code[5] << 8 | good.code[6] << 16 | (good.code[7] & 0x0F) << 24, 0x0FFFFFFF)
      << "an unknown name takes -1's low 28 bits";
  EXPECT_EQ(good.code[7] & 0xF0, 0xA0) << "the top bits stay";
}

TEST_F(debugger_link_watch, ARequestThatClaimsMoreThanItHoldsIsEmpty) {
  std::vector<uint8_t> longText;
  PutU32(&longText, 100000);  // the text's length, far past the packet
  longText.push_back('x');
  std::vector<uint8_t> longCode;
  PutU32(&longCode, 1);
  longCode.push_back(0);
  PutU32(&longCode, 0x7FFFFFFF);  // bytecode length
  using Answers = std::vector<std::pair<uint32_t, std::string>>;
  EXPECT_EQ(Watch({{1, longText}}), Answers{});
  EXPECT_EQ(Watch({{1, longCode}}), Answers{});
  // The one watch in the packet is valid, yet a count that cannot be true empties the whole reply.
  EXPECT_EQ(Watch({{1, Expression("push.i 1\nret.i\n")}}, 0xFFFFFFFFu), Answers{}) << "a count past the packet";
}
