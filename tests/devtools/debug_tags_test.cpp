// The drawing and error builtins' tags for the debugger's next status: surfaces made, resized and
// freed, textures flushed, an error shown; only in games with room layers that leave debugging on.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archive/archive_header.h"
#include "archive/subsystem_loader.h"
#include "data/buffer.h"
#include "debugger_link_support.h"
#include "devtools/debug_packets.h"
#include "devtools/debug_server.h"
#include "devtools/debug_wire.h"
#include "devtools/devtools_install.h"
#include "gfx/batch.h"
#include "gfx/d3d_builtins.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "input/dialog_builtins.h"
#include "runtime/builtin.h"
#include "runtime/console.h"
#include "runtime/subsystem_interfaces.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

using namespace debuglink;

namespace {

using Tags = std::vector<std::pair<uint16_t, std::string>>;

class debug_tags : public testing::Test {
 protected:
  void SetUp() override {
    savedVersion2_ = Version2Mode;
    savedDisabled_ = g_ArchiveHeader.debuggingDisabled;
    // Tags need both settings, so each test starts with both in their favour and the second test
    // switches them off one at a time.
    Version2Mode = true;
    g_ArchiveHeader.debuggingDisabled = 0;
    g_Device = &device_;
    GPUState::Reset();
    int32_t id = -1;
    // Registered builtins outlast a test, so a lookup by name keeps the next SetUp from adding
    // them again.
    if (!BuiltinFunction_FindId("surface_create", &id)) Surface_RegisterFunctions();
    if (!BuiltinFunction_FindId("draw_texture_flush", &id)) D3D_RegisterFunctions();
    Subsystem_Load(kDevToolsSubsystem);
    ASSERT_TRUE(Debug_InitRemoteInterface(0));
  }
  void TearDown() override {
    Debug_ShutdownRemoteInterface();
    DevToolsInterface_Reset();
    FreeAllSurfaces();
    Graphics_RenderTarget_PopAll();
    Texture_FreeAll();
    Graphics_Batch_FreeAll();
    // Cleared after surfaces, textures and batches are freed, so the device is still set during
    // their cleanup, and before device_ is destroyed, so no pointer to it is left behind.
    g_Device = nullptr;
    Version2Mode = savedVersion2_;
    g_ArchiveHeader.debuggingDisabled = savedDisabled_;
  }
  // The tags of a status reply of a new-style game.
  static Tags StatusTags() {
    // Calls the status handler directly with a request built in memory, then steps through the
    // reply in order; each skip must match the layout exactly or the tag count is read from the
    // wrong place.
    Buffer_Standard out(1024, kBufferGrow, 1);
    const std::vector<uint8_t> request = Words({1, 0});
    DebugRequest r(request.data(), static_cast<int32_t>(request.size()), 0);
    Debug_SendStatus(&out, &r);
    Reply reply(std::vector<uint8_t>(out.GetDataPtr(), out.GetDataPtr() + out.position));
    reply.Bytes(8);                      // paused, token
    // The sample count is read first and sizes the skip: 3 samples would give 4 * 3 + 4 = 16
    // bytes.
    reply.Bytes(4 * reply.U32() + 4);    // frame-rate samples, fps
    reply.Bytes(4 + 8);                  // memory, 0
    Tags tags;
    for (uint16_t n = reply.U16(); n > 0; --n) {
      const uint16_t kind = reply.U16();
      tags.emplace_back(kind, reply.String());
    }
    return tags;
  }
  // Makes, resizes and frees a surface, flushes the textures and shows an error; the surface's id.
  static int32_t Produce() {
    // Goes through the registered builtins by name, as a script would, and ends with the error
    // dialog's function called directly.
    const int32_t s = static_cast<int32_t>(vm::RealOf("surface_create", {vm::Num(64), vm::Num(32)}));
    EXPECT_EQ(vm::RealOf("surface_resize", {vm::Num(s), vm::Num(128), vm::Num(16)}), 1.0);
    vm::RealOf("surface_free", {vm::Num(s)});
    vm::RealOf("draw_texture_flush", {});
    ScriptErrorCatcher errors;
    RValue result;
    Value_Clear(&result);
    RValue args[2] = {vm::Str("the door is stuck"), vm::Num(0)};
    dialog_builtins::F_ShowError(result, nullptr, nullptr, 2, args);
    // Only the first argument holds a string that needs freeing; the second is a plain number.
    Value_Free(&args[0]);
    // The surface is already freed here, so the id serves only for matching tag texts and for
    // trying a resize that must fail.
    return s;
  }

  RecordingDevice device_;
  bool savedVersion2_ = false;
  uint8_t savedDisabled_ = 0;
};

}  // namespace

TEST_F(debug_tags, SurfacesTexturesAndErrorsAreTagged) {
  const int32_t s = Produce();
  ASSERT_GE(s, 0);
  const std::string id = std::to_string(s);
  // Tags come out in the order they were made. Surface and texture tags have kind 4, the error has
  // kind 1, and its tag leaves out the message text.
  EXPECT_EQ(StatusTags(), (Tags{{4, "Create 64x32 surface (id " + id + ")"},
                                {4, "Resize surface to 128x16 (id " + id + ")"},
                                {4, "Free surface (id " + id + ")"},
                                {4, "Flushed all textures"},
                                {1, "Show error"}}));
  // Resizing a surface that is gone adds no tag.
  {
    ScriptErrorCatcher errors;
    vm::RealOf("surface_resize", {vm::Num(s), vm::Num(8), vm::Num(8)});
  }
  // Also shows that a status reply hands over its tags once, as the five read above do not come
  // back.
  EXPECT_EQ(StatusTags(), Tags{});
}

TEST_F(debug_tags, NoTagsWhenTheGameSwitchesDebuggingOffOrHasNoLayers) {
  g_ArchiveHeader.debuggingDisabled = 1;
  // The expectations inside Produce still apply, so the builtins must work as usual with tagging
  // off.
  Produce();
  EXPECT_EQ(StatusTags(), Tags{});
  g_ArchiveHeader.debuggingDisabled = 0;
  Version2Mode = false;
  Produce();
  // Set back before the status is read because StatusTags parses the new-style reply; the mode was
  // off while Produce ran, which is when tags would have been added.
  Version2Mode = true;
  EXPECT_EQ(StatusTags(), Tags{});
}
