// Layer games give every room view a camera of its own: made from the view record when the rooms
// are read, cloned for a running copy, and freed with the copy; old-style games make none.
#include <gtest/gtest.h>

#include "layer_fixture.h"
#include "room/camera.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "room_fixture.h"

using roomfix::Enter;
using roomfix::Leave;

namespace {

lumarc::RoomSpec RoomWithViews() {
  lumarc::RoomSpec spec;
  spec.name = "rm_views";
  lumarc::RoomViewSpec follow;
  follow.visible = 1;
  follow.xview = 40;
  follow.yview = 8;
  follow.wview = 160;
  follow.hview = 120;
  follow.hborder = 24;
  follow.vspeed = 5;
  follow.object = roomfix::kKeeper;
  lumarc::RoomViewSpec plain;
  spec.views = {follow, plain};
  return spec;
}

}  // namespace

TEST(room_camera_views, LayerRoomsGetACameraPerViewAndCopiesCloneAndFreeTheirs) {
  layerfix::LayerGame game(true);
  CameraManager::Clear();
  ASSERT_TRUE(game.Rooms().Load({RoomWithViews()}));
  const Room* asset = Room_Data(0);
  const Camera* made = CameraManager::GetCamera(asset->m_views[0].cameraId);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(asset->m_views[1].cameraId, asset->m_views[0].cameraId);
  EXPECT_EQ(made->GetViewX(), 40.0f);
  EXPECT_EQ(made->GetViewY(), 8.0f);
  EXPECT_EQ(made->GetViewWidth(), 160.0f);
  EXPECT_EQ(made->m_borderX, 24.0f);
  EXPECT_EQ(made->m_speedY, 5.0f);
  EXPECT_EQ(made->m_target, roomfix::kKeeper);
  EXPECT_TRUE(made->Is2D());
  // The default camera comes after the rooms' own.
  ASSERT_NE(CameraManager::GetCamera(g_DefaultCamera), nullptr);
  const int32_t before = CameraManager::Count();

  Enter(0);
  const int32_t copied = g_RunRoom->m_views[0].cameraId;
  ASSERT_NE(copied, asset->m_views[0].cameraId);
  const Camera* clone = CameraManager::GetCamera(copied);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetViewX(), 40.0f);
  EXPECT_EQ(clone->m_target, roomfix::kKeeper);
  EXPECT_EQ(CameraManager::Count(), before + 2);

  // The copy goes with its cameras; the asset's stay.
  Leave();
  EXPECT_EQ(CameraManager::GetCamera(copied), nullptr);
  EXPECT_EQ(CameraManager::Count(), before);
  EXPECT_NE(CameraManager::GetCamera(asset->m_views[0].cameraId), nullptr);
  CameraManager::Clear();
}

TEST(room_camera_views, OldStyleRoomsMakeNoCameras) {
  layerfix::LayerGame game(false);
  CameraManager::Clear();
  g_DefaultCamera = -1;
  ASSERT_TRUE(game.Rooms().Load({RoomWithViews()}));
  Enter(0);
  EXPECT_EQ(g_RunRoom->m_views[0].cameraId, -1);
  EXPECT_EQ(CameraManager::Count(), 0);
  EXPECT_EQ(g_DefaultCamera, -1);
  Leave();
}
