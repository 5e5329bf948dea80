// The room drawer over a room's layers: the draw events and the instance drawing walk the visible
// layers from the greatest depth, and skip deactivated instances.
#include "draw/layer_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "draw/room_draw.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"
#include "gfx/surface.h"
#include "room/layers.h"
#include "room/running_room.h"
#include "runtime/draw_interface.h"
#include "world/object_type.h"
#include "world/instance.h"
#include "world/objects_fixture.h"

using namespace objfix;

TEST(layer_draw, DrawEventsAndInstancesFollowTheVisibleLayersFromTheGreatestDepth) {
  ASSERT_TRUE(GLTest_Open(64, 48));
  RoomDrawHooks_Reset();
  g_Draw.surfaceTargetsEmptied = &RoomDraw_SurfaceTargetsEmptied;
  g_RoomDraw = RoomDrawState{};
  g_ApplicationSurface = ApplicationSurfaceState{};
  g_ApplicationSurface.width = 64;
  g_ApplicationSurface.height = 48;
  Frame_Begin();
  {
    GameScope game;
    ArchiveImage image;
    // Code 0: the Draw event; code 1: Draw Begin.
    ASSERT_TRUE(LoadObjects(image, {Object("obj_drawn", -100, {{EVENT_DRAW, 0, 0}, {EVENT_DRAW, 72, 1}})}));
    Room* room = game.StartRoom(64, 48);
    EXPECT_FALSE(LayerDraw_RoomHasLayers());
    // The instances share one object of depth -100, so any order between them must come from their
    // layers. The front layer is made and filled first, which keeps creation order from giving the
    // expected result by chance.
    RoomLayer* front = Layer_Create(room, -5, "front");
    RoomLayer* back = Layer_Create(room, 5, "back");
    RoomLayer* hidden = Layer_Create(room, 0, "hidden");
    // Its depth of 0 lies between the other two, so the walk has to step over it and carry on.
    hidden->visible = false;
    auto on = [room](RoomLayer* layer) {
      CInstance* i = room->AddInstance(0, 0, 0);
      Layer_AddInstanceToLayer(room, layer, i);
      return i;
    };
    CInstance* a = on(front);
    CInstance* sleeping = on(back);
    CInstance* b = on(back);
    on(hidden);
    // The sleeping instance is on the back layer ahead of b, so b also shows that the walk goes on
    // past it.
    SetActive(sleeping, false);
    EXPECT_TRUE(LayerDraw_RoomHasLayers());

    // Drops hits recorded during the setup, leaving only those of the draw.
    Hits().clear();
    DrawRoom();
    std::vector<std::pair<int32_t, CInstance*>> got;
    for (const Hit& h : Hits()) got.emplace_back(h.code, h.self);
    // Draw Begin (code 1) runs over all visible layers before Draw (code 0) starts. In each pass b
    // at depth 5 comes before a at -5.
    const std::vector<std::pair<int32_t, CInstance*>> expected = {{1, b}, {1, a}, {0, b}, {0, a}};
    EXPECT_EQ(got, expected);
    // Woken again so that DeleteActiveInstances removes it with the others.
    SetActive(sleeping, true);
    room->DeleteActiveInstances();
    Layer_FreeRoomLayers(room);
  }
  Frame_End(false);
  FreeAllSurfaces();
  RoomDrawHooks_Reset();
  DrawInterface_Reset();
  GLTest_Close();
  Layer_FreePools();
}
