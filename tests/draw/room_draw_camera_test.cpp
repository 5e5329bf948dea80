// Layer games draw their views through cameras: a view's camera decides what its port shows, the
// default camera takes the whole room when views are off, and the step's view update moves a
// camera by its own update instead of the view's following.
#include <gtest/gtest.h>

#include "draw/draw_state.h"
#include "draw/room_draw.h"
#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"
#include "gfx/surface.h"
#include "gfx/transform.h"
#include "room/camera.h"
#include "room/running_room.h"
#include "runtime/console.h"
#include "runtime/draw_interface.h"
#include "runtime/gfx_interface.h"
#include "runtime/script.h"
#include "tools/archive_writer.h"
#include "runtime/subsystem_interfaces.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/objects_fixture.h"

using namespace objfix;

namespace {

// Script colours (0x00BBGGRR) and the pixels they read back as (0xRRGGBB).
constexpr int32_t kRed = 0x0000FF, kBlue = 0xFF0000;
constexpr uint32_t kRedPixel = 0xFF0000u, kBluePixel = 0x0000FFu;

// The layer system on, the cameras emptied and a default camera made, as a layer game's load does.
class CameraGame {
 public:
  CameraGame() : savedVersion2_(Version2Mode) {
    Version2Mode = true;
    CameraManager::Clear();
    Camera_CreateDefault();
  }
  ~CameraGame() {
    CameraManager::Clear();
    g_DefaultCamera = -1;
    Version2Mode = savedVersion2_;
  }

 private:
  bool savedVersion2_;
};

Camera* MakeCamera(float x, float y, float w, float h) {
  Camera* c = CameraManager::Create();
  c->SetViewX(x);
  c->SetViewY(y);
  c->SetViewWidth(w);
  c->SetViewHeight(h);
  c->RebuildView();
  return c;
}

class RoomDrawCameraGL : public ::testing::Test {
 protected:
  void Open(int32_t width, int32_t height) {
    ASSERT_TRUE(GLTest_Open(width, height));
    RoomDrawHooks_Reset();
    g_Draw.surfaceTargetsEmptied = &RoomDraw_SurfaceTargetsEmptied;
    g_RoomDraw = RoomDrawState{};
    g_ApplicationSurface = ApplicationSurfaceState{};
    g_ApplicationSurface.width = width;
    g_ApplicationSurface.height = height;
    g_DrawState = DrawState{};
    // Cameras reach the device through the back end's table, as the back end's install fills it.
    g_Gfx.setViewBounds = [](float x, float y, float w, float h, float angle) {
      Graphics_SetViewArea(x, y, w, h, angle);
      Graphics_SetViewBounds(x, y, w, h, angle);
    };
    g_Gfx.setViewProjection = [](const float view[16], const float projection[16]) {
      Matrix m;
      for (int32_t i = 0; i < 16; ++i) m.m[i] = view[i];
      Transform_SetMatrix(kMatrixView, m);
      for (int32_t i = 0; i < 16; ++i) m.m[i] = projection[i];
      Transform_SetMatrix(kMatrixProjection, m);
    };
    Frame_Begin();
    open_ = true;
  }
  void TearDown() override {
    GfxInterface_Reset();
    RoomDrawHooks_Reset();
    DrawInterface_Reset();
    if (!open_) return;
    Frame_End(false);
    FreeAllSurfaces();
    GLTest_Close();
  }
  static uint32_t Rgb(const GoldenImage& image, int32_t x, int32_t y) {
    return image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFFu;
  }

  GameScope game_;
  CameraGame cameras_;
  bool open_ = false;
};

}  // namespace

TEST_F(RoomDrawCameraGL, camera_AViewShowsWhatItsCameraShowsAndTheDefaultCameraTakesTheRoomWithoutViews) {
  constexpr int32_t kW = 64, kH = 48;
  Open(kW, kH);
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_box", -100, {{EVENT_DRAW, 0, 0}})}));
  Behaviour(0) = [](CInstance* self, CInstance*) {
    Draw_SetColour(kRed);
    Draw_Rectangle(self->m_x, self->m_y, self->m_x + 15, self->m_y + 11, false);
  };
  Room* room = game_.StartRoom(96, 64);
  room->m_colour = kBlue;
  room->AddInstance(16, 0, 0);
  room->m_enableViews = true;
  RoomView& view = room->m_views[0];
  view.visible = true;
  view.wview = view.wport = kW;
  view.hview = view.hport = kH;
  // The view's own rectangle would show the box at its size; its camera shows half as much.
  view.cameraId = MakeCamera(16, 0, 32, 24)->GetID();

  DrawRoom();
  GraphicsFlush();
  GoldenImage got;
  ASSERT_TRUE(GLTest_ReadBack(kW, kH, &got));
  EXPECT_EQ(Rgb(got, 4, 16), kRedPixel);
  EXPECT_EQ(Rgb(got, 30, 22), kRedPixel);
  EXPECT_EQ(Rgb(got, 40, 30), kBluePixel);
  EXPECT_EQ(CameraManager::GetActiveCamera(), nullptr);  // only while its view is drawn

  // A camera that is gone leaves the view to its own rectangle; without views the default camera
  // shows the room.
  CameraManager::Destroy(view.cameraId);
  Frame_End(false);
  Frame_Begin();
  DrawRoom();
  GraphicsFlush();
  ASSERT_TRUE(GLTest_ReadBack(kW, kH, &got));
  EXPECT_EQ(Rgb(got, 20, 4), kRedPixel);
  EXPECT_EQ(Rgb(got, 4, 16), kBluePixel);

  room->m_enableViews = false;
  Frame_End(false);
  Frame_Begin();
  DrawRoom();
  const Camera* fallback = CameraManager::GetCamera(g_DefaultCamera);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->GetViewWidth(), 96.0f);
  EXPECT_EQ(fallback->GetViewHeight(), 64.0f);
}

TEST(room_draw_camera, TheViewUpdateMovesACameraByItsUpdateAndLeavesTheViewAlone) {
  GameScope game;
  CameraGame cameras;
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_player")}));
  Room* room = game.StartRoom(1000, 480);
  room->m_enableViews = true;
  room->AddInstance(500, 100, 0);  // the camera's target
  Object_Lists_Build();
  Camera* follower = MakeCamera(0, 0, 320, 240);
  follower->m_target = 0;
  follower->m_speedX = follower->m_speedY = -1;
  room->m_views[0].visible = true;
  room->m_views[0].cameraId = follower->GetID();
  room->m_views[0].object = 0;  // a view with a camera does not follow by its own fields
  room->m_views[1].visible = true;
  room->m_views[1].wview = 320;
  room->m_views[1].object = 0;

  Room_UpdateViews();
  // Border 0: the camera's right edge comes to the player.
  EXPECT_EQ(follower->GetViewX(), 180.0f);
  EXPECT_EQ(room->m_views[0].xview, 0.0f);
  // The camera-less view follows as an old-style view does (border 32).
  EXPECT_EQ(room->m_views[1].xview, 500.0f + 32 - 320);
}

TEST_F(RoomDrawCameraGL, camera_BeginAndEndScriptsBracketTheViewEvenWhenTheBeginScriptDestroysTheCamera) {
  constexpr int32_t kW = 64, kH = 48;
  Open(kW, kH);
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_box", -100, {{EVENT_DRAW, 0, 0}})}));
  // Scripts 0 and 1 run the game's functions 20 and 21.
  lumarc::ArchiveWriter writer;
  writer.Scripts({{true, "scr_begin", 20}, {true, "scr_end", 21}});
  lumarc::BuiltArchive built;
  std::string error;
  ASSERT_TRUE(writer.Build(&built, &error)) << error;
  ASSERT_TRUE(Script_ReadChunk(built.bytes.data() + built.DataOffset("SCPT"), built.bytes.data(), built.bytes.size()));
  ASSERT_TRUE(Script_Prepare());
  CameraManager::CreateDummyInstance();

  Room* room = game_.StartRoom(kW, kH);
  room->AddInstance(0, 0, 0);
  room->m_enableViews = true;
  RoomView& view = room->m_views[0];
  view.visible = true;
  view.wview = view.wport = kW;
  view.hview = view.hport = kH;
  Camera* camera = MakeCamera(0, 0, kW, kH);
  camera->m_beginScript = 0;
  camera->m_endScript = 1;
  view.cameraId = camera->GetID();

  Hits().clear();
  DrawRoom();
  std::vector<int32_t> codes;
  for (const Hit& h : Hits()) codes.push_back(h.code);
  EXPECT_EQ(codes, (std::vector<int32_t>{20, 0, 21}));

  // A begin script may destroy its camera: the view then draws by its own rectangle, and there is
  // no end script left to run.
  const int32_t id = camera->GetID();
  Behaviour(20) = [id](CInstance*, CInstance*) { CameraManager::Destroy(id); };
  Frame_End(false);
  Frame_Begin();
  Hits().clear();
  DrawRoom();
  codes.clear();
  for (const Hit& h : Hits()) codes.push_back(h.code);
  EXPECT_EQ(codes, (std::vector<int32_t>{20, 0}));
  EXPECT_EQ(CameraManager::GetActiveCamera(), nullptr);
  Behaviour(20) = nullptr;
  CameraManager::DestroyDummyInstance();
  Script_ClearTable();
}
