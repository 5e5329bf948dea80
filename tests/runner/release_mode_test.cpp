// The release-mode switch puts the checked or the unchecked grid accessors and vertex writers in
// place and keeps the flag.
#include "runner/release_mode.h"

#include <gtest/gtest.h>

#include "data/ds_core.h"
#include "data/ds_builtins.h"
#include "runtime/builtin.h"
#include "gfx/vertex_buffer.h"

namespace {

// Looks the handler up afresh on each call, so it shows what a switch has put in the table. An
// unknown name gives null.
BuiltinHandler HandlerOf(const char* name) {
  int32_t id = -1;
  if (!BuiltinFunction_FindId(name, &id)) return nullptr;
  BuiltinHandler handler = nullptr;
  BuiltinFunction_GetInfo(id, nullptr, &handler, nullptr, nullptr);
  return handler;
}

// The handlers found before any switch serve as the checked ones, so they must be read first.
// Groups are registered only if their rows are missing.
TEST(ReleaseMode, SwitchesTheGridAccessorsAndTheVertexWriters) {
  int32_t id = -1;
  if (!BuiltinFunction_FindId("ds_grid_get", &id)) Ds_RegisterFunctions();
  const BuiltinHandler checkedGet = HandlerOf("ds_grid_get");
  const BuiltinHandler checkedSet = HandlerOf("ds_grid_set");
  ASSERT_NE(checkedGet, nullptr);
  if (!BuiltinFunction_FindId("vertex_position", &id)) VertexBuffer_RegisterFunctions();
  const BuiltinHandler checkedVertex = HandlerOf("vertex_position");
  ASSERT_NE(checkedVertex, nullptr);

  Code_SetReleaseMode(false);
  EXPECT_FALSE(Code_GetReleaseMode());
  EXPECT_EQ(DsDebugChecks, 0);
  EXPECT_NE(HandlerOf("ds_grid_get"), checkedGet);
  EXPECT_NE(HandlerOf("ds_grid_set"), checkedSet);
  EXPECT_NE(HandlerOf("vertex_position"), checkedVertex);

  // True selects the checked handlers and sets DsDebugChecks to 1; false does the opposite. Ending
  // on true also leaves the original handlers in the table.
  Code_SetReleaseMode(true);
  EXPECT_TRUE(Code_GetReleaseMode());
  EXPECT_EQ(DsDebugChecks, 1);
  EXPECT_EQ(HandlerOf("ds_grid_get"), checkedGet);
  EXPECT_EQ(HandlerOf("ds_grid_set"), checkedSet);
  EXPECT_EQ(HandlerOf("vertex_position"), checkedVertex);
}

}  // namespace
