// Vertex formats and vertex buffers against the recording device: layouts and their ids, the two
// writer sets, submitting (whole, in chunks, frozen), freezing and the buffers made from byte
// buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "runtime/gfx_interface.h"
#include "data/buffer_table.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "runtime/builtin.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

// The message of an error report, between its heading and its closing line.
std::string MessageOf(const std::string& report) {
  // The heading ends in a colon and three newlines, four characters in all, so the message starts
  // 4 past the match. A report without a heading is taken from its beginning.
  size_t start = report.find(":\n\n\n");
  start = start == std::string::npos ? 0 : start + 4;
  // The search starts at the message, so a row of hashes above it is not mistaken for the closing
  // line. Without a closing line, the rest of the report is returned.
  const size_t end = report.find("\n" + std::string(92, '#'), start);
  return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The one fatal error since the last call, raised or reported, "" when none; a fatal report
// silences the ones after it, so the silence is lifted.
std::string TakeError(ScriptErrorCatcher& catcher) {
  // Both sources are emptied before anything is decided, so an error left in one cannot turn up in
  // a later check.
  std::vector<std::string> raised = catcher.Take();
  const std::string report = TakeReportedError();
  g_ErrorState.abortFlag = 0;
  // The marker matches no real message, so a call that raises two errors fails the comparison
  // instead of hiding one of them.
  if (raised.size() > 1) return "<several>";
  if (raised.size() == 1) return raised[0];
  if (report.empty()) return "";
  // A report that did not end the game is marked as such, and a test expecting a fatal error then
  // fails even if the text agrees.
  if (report.find("FATAL ") == std::string::npos) return "<not fatal> " + MessageOf(report);
  return MessageOf(report);
}

// The one error reported without ending the game since the last call, "" when none.
std::string TakeNotice() {
  // Looks only at reported errors, not at raised ones, and leaves the abort flag alone.
  const std::string report = TakeReportedError();
  if (report.empty()) return "";
  if (report.find("FATAL ") != std::string::npos) return "<fatal> " + MessageOf(report);
  return MessageOf(report);
}

// Runs the script functions against a recording device, with formats, buffers and batches emptied
// around each test. The helpers build formats and buffers through the same script calls that are
// under test, so a failure in one of those calls can show up in many tests at once.
class VertexFixture : public testing::Test {
 protected:
  void SetUp() override {
    g_Device = &device_;
    GPUState::Reset();
    Graphics_Batch_FreeAll();
    BuiltinFunction_FreeAll();
    VertexFormat_FreeAll();
    // The byte buffers reach vertex buffers through this hook; the tear-down takes it out again.
    g_Gfx.vertexBufferView = &VertexBuffer_View;
    VertexFormat_RegisterFunctions();
    VertexBuffer_RegisterFunctions();
    device_.Take();
  }
  void TearDown() override {
    // The buffers go while the device is still set, because deleting a frozen one also releases
    // its storage on the device.
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    Graphics_Batch_FreeAll();
    BuiltinFunction_FreeAll();
    GfxInterface_Reset();
    g_Device = nullptr;
    GPUState::Reset();
  }
  // A format of the named fixed adders; its id.
  int32_t Format(const std::vector<const char*>& adders) {
    Call("vertex_format_begin");
    for (const char* a : adders) Call(a);
    return Call("vertex_format_end").Id();
  }
  // One vertex is 16 bytes: three floats of position, then 4 bytes of colour.
  int32_t Format3DColour() { return Format({"vertex_format_add_position_3d", "vertex_format_add_colour"}); }
  // A buffer of n position_3d + colour vertices, x counting up.
  int32_t Filled(int32_t format, int32_t n) {
    const int32_t id = Call("vertex_create_buffer").Id();
    Call("vertex_begin", {Num(id), Num(format)});
    // Both elements are written for each vertex; with the validating writers a half-written one
    // would make vertex_end refuse.
    for (int32_t i = 0; i < n; ++i) {
      Call("vertex_position_3d", {Num(id), Num(i), Num(0), Num(0)});
      Call("vertex_argb", {Num(id), Num(0xFF00FF00u)});
    }
    Call("vertex_end", {Num(id)});
    return id;
  }
  // The prefix covers both ways of drawing, DrawPrimitiveUPDecl for copied vertices and
  // DrawVertexBuffer for frozen ones.
  std::vector<std::string> Draws() { return device_.Matching("Draw"); }
  RecordingDevice device_;
};

// The four names add nothing to the fixture; they only group the tests.
class vbuffer_Format : public VertexFixture {};
class vbuffer_Write : public VertexFixture {};
class vbuffer_Submit : public VertexFixture {};
class vbuffer_FromBuffer : public VertexFixture {};

TEST_F(vbuffer_Format, ElementsOffsetsStrideMasksAndIdsForTheRun) {
  const int32_t id = Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  // The exact number holds only because numbering starts at 0x1000000 again for each test.
  EXPECT_EQ(id, 0x1000000);
  const VertexFormat* f = VertexFormat_Get(id);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->elementCount, 3);
  EXPECT_EQ(f->elements[0].offset, 0);
  // Position takes 12 bytes, colour 4 and the texture coordinate 8, so the offsets are 0, 12 and
  // 16 and the stride 24.
  EXPECT_EQ(f->elements[1].offset, 12);
  EXPECT_EQ(f->elements[2].offset, 16);
  EXPECT_EQ(f->stride, 24);
  // One bit for each element: three elements give binary 111.
  EXPECT_EQ(f->bitMask, 7u);
  // Here the bits stand for usages: 1 is position, 2 colour and 4 texture coordinate.
  EXPECT_EQ(f->usageMask, (1u << 1) | (1u << 2) | (1u << 4));

  // Numbers are never given out twice, deleted or not; an unknown id deletes nothing.
  Call("vertex_format_delete", {Num(id)});
  EXPECT_EQ(VertexFormat_Get(id), nullptr);
  Call("vertex_format_delete", {Num(0x1000063)});
  // The next number follows although the first format is gone, so an old id kept by a script
  // cannot come to mean a different layout.
  EXPECT_EQ(Format({"vertex_format_add_position"}), 0x1000001);
  EXPECT_EQ(VertexFormat_StrideOf(0x1000001), 8);
}

TEST_F(vbuffer_Format, TheDeclarationNumbersRepeatedUsagesAndMapsEveryElement) {
  Format({"vertex_format_add_position", "vertex_format_add_texcoord", "vertex_format_add_colour",
          "vertex_format_add_texcoord", "vertex_format_add_normal"});
  Call("vertex_format_begin");
  Call("vertex_format_add_custom", {Num(4), Num(5)});  // float4 blend weight
  Call("vertex_format_add_custom", {Num(6), Num(6)});  // ubyte4 blend indices
  Call("vertex_format_end");
  ASSERT_EQ(device_.declarations.size(), 2u);
  const std::vector<DeviceVertexElement>& d = device_.declarations[0];
  ASSERT_EQ(d.size(), 5u);
  // The columns are offset, type, usage and usage index. Sizes of 8, 8, 4 and 8 bytes put the
  // elements at 0, 8, 16, 20 and 28. The second texture coordinate shares usage 4 with the first,
  // so its index is 1.
  const int32_t expected[5][4] = {{0, 2, 1, 0}, {8, 2, 4, 0}, {16, 5, 2, 0}, {20, 2, 4, 1}, {28, 3, 3, 0}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(d[i].offset, expected[i][0]) << i;
    EXPECT_EQ(d[i].type, expected[i][1]) << i;
    EXPECT_EQ(d[i].usage, expected[i][2]) << i;
    EXPECT_EQ(d[i].usageIndex, expected[i][3]) << i;
  }
  // The float4 fills 16 bytes, and the ubyte4 after it adds 4, for a stride of 20.
  EXPECT_EQ(device_.declarations[1][1].offset, 16);
  EXPECT_EQ(VertexFormat_StrideOf(0x1000001), 20);
}

TEST_F(vbuffer_Format, MisuseIsReportedAndChangesNothing) {
  ScriptErrorCatcher catcher;
  // Ending or adding with nothing under construction.
  EXPECT_TRUE(Call("vertex_format_end").IsUndefined());
  EXPECT_EQ(TakeNotice(), "vertex_format_end(): Can't end format, you haven't started one yet.");
  Call("vertex_format_add_normal");
  EXPECT_EQ(TakeNotice(), "vertex_format_add_normal(): haven't started a new format.");
  Call("vertex_format_add_custom", {Num(1), Num(1)});
  EXPECT_EQ(TakeNotice(), "vertex_format_add_custom(): haven't started a new format.");

  // Starting a format gives no id; only vertex_format_end does.
  EXPECT_EQ(Call("vertex_format_begin").Real(), -1);
  Call("vertex_format_add_position");
  // The second begin is refused without dropping the format in progress: the position already
  // added still counts at the end of the test.
  Call("vertex_format_begin");
  EXPECT_EQ(TakeNotice(), "vertex_format_begin(): Can't start a new format, still creating another one.");
  // Type 7 and usage 15 are refused. Neither call may leave an element behind, or the count of 32
  // below would be wrong.
  Call("vertex_format_add_custom", {Num(7), Num(1)});
  EXPECT_EQ(TakeNotice(), "vertex_format_add_custom(): illegal types");
  Call("vertex_format_add_custom", {Num(1), Num(15)});
  EXPECT_EQ(TakeNotice(), "vertex_format_add_custom(): illegal usage");
  // 32 elements fill the bits; the 33rd is refused by every adder, the custom one too.
  for (int32_t i = 1; i < 32; ++i) Call("vertex_format_add_custom", {Num(1), Num(12)});
  EXPECT_EQ(TakeNotice(), "");
  // The messages are compared letter for letter, and they do not all repeat the name called:
  // vertex_format_add_color reports as vertex_format_add_colour, and vertex_format_add_texcoord as
  // vertex_format_add_textcoord.
  const struct {
    const char* adder;
    const char* message;
  } refusals[] = {
      {"vertex_format_add_position", "vertex_format_add_position(): Too many elements"},
      {"vertex_format_add_position_3d", "vertex_format_add_position_3d(): Too many elements"},
      {"vertex_format_add_normal", "vertex_format_add_normal(): Too many elements"},
      {"vertex_format_add_color", "vertex_format_add_colour(): Too many elements"},
      {"vertex_format_add_texcoord", "vertex_format_add_textcoord(): Too many elements"},
  };
  for (const auto& r : refusals) {
    Call(r.adder);
    EXPECT_EQ(TakeNotice(), r.message);
  }
  Call("vertex_format_add_custom", {Num(1), Num(12)});
  EXPECT_EQ(TakeNotice(), "vertex_format_add_custom(): Too many elements");
  // The refused additions do not spoil the format; it can still be ended with its 32 elements.
  const int32_t id = Call("vertex_format_end").Id();
  ASSERT_NE(VertexFormat_Get(id), nullptr);
  EXPECT_EQ(VertexFormat_Get(id)->elementCount, 32);
  EXPECT_EQ(VertexFormat_Get(id)->bitMask, 0xFFFFFFFFu);
  // 8 bytes for the 2-D position and 4 for each of the 31 custom elements, 132 in all.
  EXPECT_EQ(VertexFormat_Get(id)->stride, 8 + 31 * 4);
}

TEST_F(vbuffer_Write, ElementsLandAtTheirPlacesWhateverTheOrder) {
  const int32_t format = Format3DColour();
  const int32_t id = Call("vertex_create_buffer").Id();
  Call("vertex_begin", {Num(id), Num(format)});
  // Colour is written first although it sits at offset 12, behind the position.
  Call("vertex_colour", {Num(id), Num(0x0000FF), Num(0.5)});
  Call("vertex_position_3d", {Num(id), Num(1), Num(2), Num(3)});
  const VertexBuffer* b = VertexBuffer_Get(id);
  ASSERT_NE(b, nullptr);
  // The vertex counts as soon as its last element is written, before vertex_end, and the write
  // offset moves on by the full 16 bytes.
  EXPECT_EQ(b->vertexCount, 1);
  EXPECT_EQ(b->writeOffset, 16);
  float xyz[3];
  uint32_t colour = 0;
  std::memcpy(xyz, b->data, sizeof xyz);
  std::memcpy(&colour, b->data + 12, 4);
  EXPECT_EQ(xyz[0], 1.0f);
  EXPECT_EQ(xyz[2], 3.0f);
  // Script colours keep red in the low byte, while the stored value is ARGB, so 0x0000FF becomes
  // 0xFF0000. The alpha is 0.5 x 255 = 127.5, cut to 127 or 0x7F.
  EXPECT_EQ(colour, 0x7FFF0000u);  // red, alpha 0.5 x 255 truncated
  Call("vertex_end", {Num(id)});
  // Ending the buffer records which format its contents were written in.
  EXPECT_EQ(b->contentFormatId, format);
  EXPECT_EQ(Call("vertex_get_number", {Num(id)}).Real(), 1);
}

TEST_F(vbuffer_Write, TheValidatingWritersRefuseWhatTheFormatCannotTake) {
  ScriptErrorCatcher catcher;
  const int32_t format = Format3DColour();
  const int32_t id = Call("vertex_create_buffer").Id();
  Call("vertex_position_3d", {Num(id), Num(0), Num(0), Num(0)});
  EXPECT_EQ(TakeError(catcher), "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
  Call("vertex_position_3d", {Num(id + 1), Num(0), Num(0), Num(0)});
  EXPECT_EQ(TakeError(catcher), "VERTEX BUILDER: Illegal vertex buffer specified.");
  Call("vertex_begin", {Num(id), Num(format)});
  Call("vertex_position_3d", {Num(id), Num(0), Num(0), Num(0)});
  // The colour of the first vertex is still missing, so a second position would overwrite the
  // first one.
  Call("vertex_position_3d", {Num(id), Num(0), Num(0), Num(0)});
  EXPECT_EQ(TakeError(catcher), "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
  Call("vertex_texcoord", {Num(id), Num(0), Num(0)});
  EXPECT_EQ(TakeError(catcher), "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  // The refused end leaves the buffer open, with the position of its first vertex still waiting
  // for a colour.
  Call("vertex_end", {Num(id)});
  EXPECT_EQ(TakeError(catcher), "Must finish writing vertex before end.");
  Call("vertex_begin", {Num(id), Num(12345)});
  EXPECT_EQ(TakeError(catcher), "Illegal vertex format specified");
  // The format goes while a vertex is being written.
  Call("vertex_format_delete", {Num(format)});
  // The buffer is still open after the refused end and begin, so the error is about the format and
  // not about a missing vertex_begin. The writers therefore have to look the format up while
  // writing and cannot rely on the check made at the start.
  Call("vertex_argb", {Num(id), Num(0)});
  EXPECT_EQ(TakeError(catcher), "VERTEX BUILDER: vertex format invalid\n\n");
}

TEST_F(vbuffer_Write, TheFastWritersAppendInCallOrderAndSkipWhatCannotBeWritten) {
  const int32_t format = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const int32_t id = Call("vertex_create_buffer_ext", {Num(10)}).Id();
  // A request for 10 gives a block of 256 bytes.
  EXPECT_EQ(Call("vertex_get_buffer_size", {Num(id)}).Real(), 256);
  // Switches the script functions to the fast writers, which make no complaint about misuse.
  Vertex_SetReleaseMode(false);
  ScriptErrorCatcher catcher;
  // Not begun: nothing written, nothing said.
  Call("vertex_position", {Num(id), Num(1), Num(2)});
  EXPECT_EQ(VertexBuffer_Get(id)->writeOffset, 0);
  Call("vertex_begin", {Num(id), Num(format)});
  // 22 vertices of 12 bytes pass the 256 bytes: the block grows by half and a vertex.
  for (int32_t i = 0; i < 22; ++i) {
    Call("vertex_argb", {Num(id), Num(0xFF000000u + i)});
    Call("vertex_position", {Num(id), Num(i), Num(0)});
  }
  // A lone colour adds 4 bytes to the 264 already written but does not complete a vertex.
  Call("vertex_argb", {Num(id), Num(1)});
  Call("vertex_end", {Num(id)});  // a partial vertex: the fast set never complains
  // No buffer has this id; writing, submitting and freezing are all skipped in silence.
  Call("vertex_position", {Num(id + 7), Num(1), Num(2)});
  Call("vertex_submit", {Num(id + 7), Num(4), Num(-1)});
  Call("vertex_freeze", {Num(id + 7)});
  EXPECT_EQ(TakeError(catcher), "");
  const VertexBuffer* b = VertexBuffer_Get(id);
  // 268 bytes have been written, but the 4 left over do not count as a vertex.
  EXPECT_EQ(b->vertexCount, 22);
  EXPECT_EQ(b->writeOffset, 22 * 12 + 4);
  // 396 bytes hold all 268, so the block grew only once.
  EXPECT_EQ(b->capacity, 256 + 128 + 12);
  uint32_t first = 0;
  std::memcpy(&first, b->data, 4);
  EXPECT_EQ(first, 0xFF000000u);  // call order, not the format's order
  // Back to the validating writers: the same write to a buffer that is not open now raises an
  // error instead of being skipped.
  Vertex_SetReleaseMode(true);
  Call("vertex_position", {Num(id), Num(1), Num(2)});
  EXPECT_EQ(TakeError(catcher), "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
}

TEST_F(vbuffer_Write, DeletedSlotsAreReusedAndMissingBuffersReported) {
  ScriptErrorCatcher catcher;
  EXPECT_EQ(Call("vertex_create_buffer").Id(), 0);
  EXPECT_EQ(Call("vertex_create_buffer").Id(), 1);
  // The size of a buffer created without asking for one.
  EXPECT_EQ(Call("vertex_get_buffer_size", {Num(0)}).Real(), 32768);
  Call("vertex_delete_buffer", {Num(0)});
  // Slot numbers, unlike format ids, are given out again: the freed 0 is taken before a new 2.
  EXPECT_EQ(Call("vertex_create_buffer").Id(), 0);
  Call("vertex_delete_buffer", {Num(5)});
  EXPECT_EQ(TakeError(catcher), "vertex_delete_buffer: Invalid vertex buffer specified");
  // A missing buffer still gives a result along with the error, 0 for the vertex count and -1 for
  // the size.
  EXPECT_EQ(Call("vertex_get_number", {Num(5)}).Real(), 0);
  EXPECT_EQ(TakeError(catcher), "vertex_get_number: specified vertex buffer doesn't exists");
  EXPECT_EQ(Call("vertex_get_buffer_size", {Num(5)}).Real(), -1);
  EXPECT_EQ(TakeError(catcher), "Vertex Buffer index is out of range");
}

TEST_F(vbuffer_Submit, ABufferGoesToTheBatcherInOneCopyWithItsLayout) {
  const int32_t format = Format3DColour();
  const int32_t id = Filled(format, 6);
  device_.Take();
  Call("vertex_submit", {Num(id), Num(4), Num(-1)});
  Call("vertex_submit", {Num(id), Num(6), Num(-1)});  // a fan, unfrozen
  // Copied vertices wait in the batcher, so the draws are recorded only after a flush.
  GraphicsFlush();
  // Each entry gives the primitive type, the vertex count, the declaration and the stride. The two
  // types differ, so the submits stay separate draws.
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitiveUPDecl 4 6 decl 1 16", "DrawPrimitiveUPDecl 6 6 decl 1 16"}));
  // Six vertices of 16 bytes, taken from the last draw, the fan.
  ASSERT_EQ(device_.lastVertices.size(), 96u);
  EXPECT_EQ(std::memcmp(device_.lastVertices.data(), VertexBuffer_Get(id)->data, 96), 0);
}

TEST_F(vbuffer_Submit, LongListsGoInChunksAndLongStripsAreNotDrawn) {
  const int32_t format = Format({"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_colour",
                                 "vertex_format_add_texcoord"});
  // 12 bytes of position, 12 of normal, 4 of colour and 8 of texture coordinate.
  ASSERT_EQ(VertexFormat_StrideOf(format), 36);
  const int32_t bytes = 70000 * 36;
  // Filling the vertices from a byte buffer avoids 280000 writer calls; their values do not matter
  // here, only how many there are.
  const int32_t source = Buffer_Create(bytes, kBufferFixed, 1);
  const int32_t id =
      Call("vertex_create_buffer_from_buffer_ext", {Num(source), Num(format), Num(0), Num(70000)}).Id();
  ASSERT_EQ(VertexBuffer_Get(id)->vertexCount, 70000);
  device_.Take();
  // The first chunk of 65535 is 21845 whole triangles, so no triangle is cut in two. The 4465 left
  // make 1488 triangles and one spare vertex.
  Call("vertex_submit", {Num(id), Num(4), Num(-1)});
  GraphicsFlush();
  // 65535 and the remaining 4465, of which the last vertex makes no triangle.
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitiveUPDecl 4 65535 decl 1 36",
                                               "DrawPrimitiveUPDecl 4 4464 decl 1 36"}));
  device_.Take();
  // The same 70000 vertices as a strip, where neighbouring triangles share vertices and a plain
  // cut would lose some; nothing at all is drawn.
  Call("vertex_submit", {Num(id), Num(5), Num(-1)});
  GraphicsFlush();
  EXPECT_EQ(Draws(), std::vector<std::string>{});
  // The fixture frees vertex buffers but not byte buffers, so the test deletes its own.
  Buffer_DeleteIndex(source);
}

TEST_F(vbuffer_Submit, AFrozenBufferIsDrawnFromTheDevice) {
  ScriptErrorCatcher catcher;
  const int32_t format = Format3DColour();
  const int32_t id = Filled(format, 3);
  // Copied before freezing, since the buffer gives up its own memory then. Three vertices of 16
  // bytes are 48.
  std::vector<uint8_t> bytes(VertexBuffer_Get(id)->data, VertexBuffer_Get(id)->data + 48);
  Call("vertex_freeze", {Num(id)});
  const VertexBuffer* b = VertexBuffer_Get(id);
  ASSERT_TRUE(b->frozen);
  EXPECT_EQ(b->data, nullptr);
  ASSERT_EQ(device_.vertexBuffers.size(), 1u);
  // Only the 48 bytes written go to the device, not the whole block of 32768.
  EXPECT_EQ(device_.vertexBuffers[0], bytes);
  // The size reported stays that of the block the buffer had before freezing.
  EXPECT_EQ(Call("vertex_get_buffer_size", {Num(id)}).Real(), 32768);
  device_.Take();
  Call("vertex_submit", {Num(id), Num(4), Num(-1)});
  // No flush comes first: a frozen buffer is drawn at once, without waiting in the batcher.
  EXPECT_EQ(Draws(), std::vector<std::string>{"DrawVertexBuffer 4 3 buffer 1 decl 1 16"});
  // The same fan is accepted from a buffer that is not frozen, but refused from a frozen one.
  Call("vertex_submit", {Num(id), Num(6), Num(-1)});
  EXPECT_EQ(TakeError(catcher), "vertex_submit: Primitive type error.");
  // Freezing is final: a second freeze and a new begin are both refused.
  Call("vertex_freeze", {Num(id)});
  EXPECT_EQ(TakeError(catcher), "vertex_freeze: Illegal vertex buffer specified.");
  Call("vertex_begin", {Num(id), Num(format)});
  EXPECT_EQ(TakeError(catcher), "Illegal vertex buffer specified");
  // The format goes: frozen or not, the buffer is refused the same way.
  const int32_t loose = Filled(format, 3);
  Call("vertex_format_delete", {Num(format)});
  device_.Take();
  Call("vertex_submit", {Num(id), Num(4), Num(-1)});
  EXPECT_EQ(TakeError(catcher), "vertex_submit: vertex format invalid");
  Call("vertex_submit", {Num(loose), Num(4), Num(-1)});
  EXPECT_EQ(TakeError(catcher), "vertex_submit: vertex format invalid");
  EXPECT_EQ(Draws(), std::vector<std::string>{});
  Call("vertex_delete_buffer", {Num(id)});
  // Deleting the buffer releases its device storage; the recording device keeps the entry but
  // empties it.
  EXPECT_TRUE(device_.vertexBuffers[0].empty());
}

TEST_F(vbuffer_Submit, SubmitAndFreezeRefuseBuffersNotReady) {
  ScriptErrorCatcher catcher;
  const int32_t format = Format3DColour();
  const int32_t id = Call("vertex_create_buffer").Id();
  // A buffer that was never begun is refused with the same message as one that was not ended.
  Call("vertex_submit", {Num(id), Num(4), Num(-1)});
  EXPECT_EQ(TakeError(catcher), "vertex_submit: Must finish with vertex_end() before submitting.");
  Call("vertex_submit", {Num(id + 1), Num(4), Num(-1)});
  EXPECT_EQ(TakeError(catcher), "vertex_submit: Illegal vertex buffer specified.");
  Call("vertex_begin", {Num(id), Num(format)});
  Call("vertex_freeze", {Num(id)});
  EXPECT_EQ(TakeError(catcher), "vertex_freeze: must end the vertex builder first");
  // Ending is allowed although no vertex was written.
  Call("vertex_end", {Num(id)});
  Call("vertex_submit", {Num(id), Num(7), Num(-1)});
  EXPECT_EQ(TakeError(catcher), "vertex_submit: Primitive type error.");
  // An unknown texture is reported without ending the game, hence the other helper here.
  Call("vertex_submit", {Num(id), Num(4), Num(123456)});
  EXPECT_EQ(TakeNotice(), "Illegal texture supplied.");
}

TEST_F(vbuffer_FromBuffer, UsedBytesBecomeWholeVerticesAndTheRestIsKept) {
  const int32_t format = Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  const int32_t source = Buffer_Create(64, kBufferGrow, 1);
  uint8_t bytes[100];
  // Each byte holds its own position, so a copy from the wrong place would show in the comparison.
  for (int32_t i = 0; i < 100; ++i) bytes[i] = static_cast<uint8_t>(i);
  Buffer_Get(source)->WriteBytes(bytes, 100, 1);
  // The buffer started at 64 bytes and grew; it is the used size that decides how much is taken.
  ASSERT_EQ(Buffer_Get(source)->GetUsedSize(), 100);
  const int32_t id = Call("vertex_create_buffer_from_buffer", {Num(source), Num(format)}).Id();
  const VertexBuffer* b = VertexBuffer_Get(id);
  ASSERT_NE(b, nullptr);
  // 100 bytes at a stride of 24 give 4 whole vertices (96 bytes) with 4 bytes over. The write
  // offset still covers all 100.
  EXPECT_EQ(b->vertexCount, 4);
  EXPECT_EQ(b->writeOffset, 100);
  EXPECT_EQ(b->capacity, 256);
  EXPECT_EQ(std::memcmp(b->data, bytes, 100), 0);
  // The byte buffers see it through their view.
  VertexBufferView view{};
  ASSERT_TRUE(g_Gfx.vertexBufferView(id, &view));
  EXPECT_EQ(view.stride, 24);
  EXPECT_EQ(view.vertexCount, 4);
  // The view gives the bytes written, including the 4 that belong to no whole vertex.
  EXPECT_EQ(view.bytes, 100);
  // The partial vertex never reaches the batcher.
  device_.Take();
  Call("vertex_submit", {Num(id), Num(1), Num(-1)});
  GraphicsFlush();
  // Four vertices of 24 bytes: the count decides what is drawn, not the write offset.
  EXPECT_EQ(device_.lastVertices.size(), 96u);
  Buffer_DeleteIndex(source);
}

TEST_F(vbuffer_FromBuffer, TheExtendedFormTakesARangeThatWrapsOnlyInAWrapBuffer) {
  ScriptErrorCatcher catcher;
  const int32_t format = Format({"vertex_format_add_position"});  // 8 bytes
  const int32_t fixed = Buffer_Create(32, kBufferFixed, 1);
  const int32_t wrap = Buffer_Create(32, kBufferWrap, 1);
  // Each byte holds its own offset, which makes the place it was copied from readable in the
  // result.
  for (int32_t i = 0; i < 32; ++i) {
    Buffer_Get(fixed)->GetDataPtr()[i] = static_cast<uint8_t>(i);
    Buffer_Get(wrap)->GetDataPtr()[i] = static_cast<uint8_t>(i);
  }
  // Two vertices are 16 bytes: from offset 24 the copy takes bytes 24 to 31 and goes on with 0 to
  // 7.
  const int32_t id = Call("vertex_create_buffer_from_buffer_ext", {Num(wrap), Num(format), Num(24), Num(2)}).Id();
  const VertexBuffer* b = VertexBuffer_Get(id);
  ASSERT_NE(b, nullptr);
  // The extended form makes the block exactly as large as the range, without the 256 bytes seen in
  // the plain form.
  EXPECT_EQ(b->capacity, 16);
  EXPECT_EQ(b->writeOffset, 16);
  EXPECT_EQ(b->data[7], 31);
  EXPECT_EQ(b->data[8], 0);  // past the end: the start again
  // In turn: 24 + 16 = 40 passes the 32 bytes; a negative offset; a negative count; 2^29 vertices
  // of 8 bytes, whose size of 2^32 would become 0 in 32 bits; and an offset past the end, refused
  // even for no vertices.
  const struct {
    double offset, count;
  } refused[] = {{24, 2}, {-8, 1}, {0, -1}, {0, 4294967296.0 / 8}, {33, 0}};
  for (const auto& r : refused) {
    EXPECT_EQ(Call("vertex_create_buffer_from_buffer_ext", {Num(fixed), Num(format), Num(r.offset), Num(r.count)}).Real(),
              -1)
        << r.offset << " " << r.count;
    EXPECT_EQ(TakeError(catcher), "vertex_create_buffer_from_buffer_ext: specified range is outside the buffer");
  }
  // 16 + 16 reaches the end exactly and is allowed. The result is 1, right after the first
  // buffer's 0, so the refused calls took no slot.
  EXPECT_EQ(Call("vertex_create_buffer_from_buffer_ext", {Num(fixed), Num(format), Num(16), Num(2)}).Real(), 1);
  Call("vertex_create_buffer_from_buffer", {Num(99), Num(format)});
  EXPECT_EQ(TakeError(catcher), "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
  Call("vertex_create_buffer_from_buffer", {Num(fixed), Num(5)});
  EXPECT_EQ(TakeError(catcher), "vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
  Buffer_DeleteIndex(fixed);
  Buffer_DeleteIndex(wrap);
}

// Counts whose byte size passes 64 bits or what a vertex buffer holds: refused before the
// multiplication, in every buffer kind.
TEST_F(vbuffer_FromBuffer, vertex_buffer_limits_CountsWhoseSizeOverflowsAreRefused) {
  ScriptErrorCatcher catcher;
  const int32_t format = Format({"vertex_format_add_position_3d", "vertex_format_add_colour"});  // 16 bytes
  // The kind matters because a wrap buffer accepts ranges past its end, so there the limit on the
  // size itself has to refuse.
  for (const int32_t type : {kBufferFixed, kBufferWrap, kBufferGrow}) {
    const int32_t source = Buffer_Create(64, type, 1);
    // At 16 bytes a vertex the first three counts make 2^65, 2^64 and 2^66 bytes, which all become
    // 0 in 64 bits, so a check made after multiplying would let them through. The last makes 2^31,
    // one more than a signed 32-bit size can hold.
    for (const double count : {2305843009213693952.0 /* 2^61 */, 1152921504606846976.0 /* 2^60 */,
                               4611686018427387904.0 /* 2^62 */, 134217728.0 /* 2^27: 2 GiB */}) {
      EXPECT_EQ(Call("vertex_create_buffer_from_buffer_ext", {Num(source), Num(format), Num(0), Num(count)}).Real(), -1)
          << type << " " << count;
      EXPECT_EQ(TakeError(catcher), "vertex_create_buffer_from_buffer_ext: specified range is outside the buffer");
    }
    Buffer_DeleteIndex(source);
  }
}

}  // namespace
