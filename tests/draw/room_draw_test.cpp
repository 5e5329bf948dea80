// The draw phase of a running room on the GL device (offscreen): the order of the draw events, the
// depth merge of instances, particles and tiles, views, the application surface over the window,
// the unbalanced-stack frame, the loss of surfaces to a device reset, and a golden of a whole room.
#include "draw/room_draw.h"
#include "room_draw_parts_double.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "draw/sprite_lookup.h"
#include "draw/sprite_table.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "gfx/gl_fixture.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "platform/window_sdl.h"
#include "room/running_room.h"
#include "runtime/draw_interface.h"
#include "tools/archive_writer.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/objects_fixture.h"

using namespace objfix;

namespace {

// Script colours hold red in the low byte, while read-back pixels hold it in the high one: kRed is
// 0x0000FF here and is expected as 0xFF0000 from Rgb.
constexpr int32_t kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0x000000, kMagenta = 0xFF00FF;

// A window and a device of the given size, a frame begun, the drawing state at its start values.
class RoomDrawGL : public ::testing::Test {
 protected:
  // Tests call this themselves because they need different window sizes. A failed ASSERT returns
  // from this helper alone, not from the test, and leaves open_ false, so TearDown then leaves the
  // device calls out.
  void Open(int32_t width, int32_t height) {
    ASSERT_TRUE(GLTest_Open(width, height));
    RoomDrawHooks_Reset();
    g_RoomDrawParts = RoomDrawPartsDouble{};
    g_Draw.surfaceTargetsEmptied = &RoomDraw_SurfaceTargetsEmptied;
    g_RoomDraw = RoomDrawState{};
    // The surface starts at the window's size. A test that wants another size has to set it after
    // Open and before DrawRoom.
    g_ApplicationSurface = ApplicationSurfaceState{};
    g_ApplicationSurface.width = width;
    g_ApplicationSurface.height = height;
    g_DrawState = DrawState{};
    Draw_ResetCirclePrecision();
    Frame_Begin();
    open_ = true;
  }
  // Hooks and doubles are emptied even when Open failed, since they are globals the next test
  // would inherit. With a device, the order matters: the frame ends first, then the surfaces go
  // while the device still exists, then the device closes.
  void TearDown() override {
    RoomDrawHooks_Reset();
    g_RoomDrawParts = RoomDrawPartsDouble{};
    DrawInterface_Reset();
    if (!open_) return;
    Frame_End(false);
    FreeAllSurfaces();
    GLTest_Close();
  }
  // The next frame, as the main loop frames one.
  void NextFrame() {
    Frame_End(false);
    Frame_Begin();
  }
  // Flushes the batch first, so shapes still queued are in the picture. A failed read is recorded
  // as a test failure, but the image is returned all the same.
  GoldenImage ReadBack(int32_t width, int32_t height) {
    GraphicsFlush();
    GoldenImage got;
    EXPECT_TRUE(GLTest_ReadBack(width, height, &got));
    return got;
  }
  // Drops alpha, so callers compare colour alone. There is no bounds check: x and y must lie
  // inside the image.
  static uint32_t Rgb(const GoldenImage& image, int32_t x, int32_t y) {
    return image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFFu;
  }

  GameScope game_;
  bool open_ = false;
};

// Reduces the log of events that ran to their sub-event numbers, in the order they ran.
std::vector<int32_t> HitSubNumbers() {
  std::vector<int32_t> subs;
  for (const Hit& h : Hits()) subs.push_back(h.context.eventNumber);
  return subs;
}

// Every draw event of one object, each with its own code: 0 Pre-Draw ... 7 Draw.
std::vector<EventSpec> AllDrawEvents() {
  // Draw (0) is listed last although it is expected between 72 and 73, so a run that merely
  // followed the order of this list would fail the test.
  return {{EVENT_DRAW, 76, 0}, {EVENT_DRAW, 72, 1}, {EVENT_DRAW, 73, 2}, {EVENT_DRAW, 77, 3},
          {EVENT_DRAW, 74, 4}, {EVENT_DRAW, 64, 5}, {EVENT_DRAW, 75, 6}, {EVENT_DRAW, 0, 7}};
}

TEST_F(RoomDrawGL, room_DrawEventsRunInFrameOrderOncePerView) {
  Open(64, 48);
  ArchiveImage image;
  // The instance that draws is a child: it has its events through its parent.
  ASSERT_TRUE(LoadObjects(image, {Object("obj_all", -100, AllDrawEvents()), Object("obj_child", 0)}));
  Room* room = game_.StartRoom(64, 48);
  CInstance* shown = room->AddInstance(0, 0, 1);
  // The hidden and the destroyed instance own the events directly. If either were not skipped, the
  // log would gain entries and the check of h.self against the shown child would fail.
  CInstance* hidden = room->AddInstance(0, 0, 0);
  hidden->m_visible = false;
  CInstance* gone = room->AddInstance(0, 0, 0);
  gone->m_destroyed = true;

  struct Case {
    const char* what;
    int32_t visibleViews;
    bool viewsEnabled;
    std::vector<int32_t> subs;
  };
  // A drawn view adds the group 72, 0, 73, while 76 comes once before the views and 77, 74, 64, 75
  // once after them. Two views therefore give 1 + 2 * 3 + 4 = 11 events, and views switched on
  // with none visible leave just the 5 outer ones.
  const std::vector<Case> cases = {
      {"no views", 0, false, {76, 72, 0, 73, 77, 74, 64, 75}},
      {"two views", 2, true, {76, 72, 0, 73, 72, 0, 73, 77, 74, 64, 75}},
      {"views on, none visible", 0, true, {76, 77, 74, 64, 75}},
  };
  for (const Case& c : cases) {
    room->m_enableViews = c.viewsEnabled;
    for (int32_t v = 0; v < kRoomViewCount; ++v) {
      // The views are rebuilt for each case, so nothing carries over from the one before. The
      // ports are 32 wide at x 0, 32 and so on, which puts two of them side by side across the 64
      // pixel window.
      room->m_views[v] = RoomView{};
      room->m_views[v].visible = v < c.visibleViews;
      room->m_views[v].wview = room->m_views[v].wport = 32;
      room->m_views[v].hview = room->m_views[v].hport = 48;
      room->m_views[v].xport = 32 * v;
    }
    Hits().clear();
    DrawRoom();
    EXPECT_EQ(HitSubNumbers(), c.subs) << c.what;
    for (const Hit& h : Hits()) EXPECT_EQ(h.self, shown) << c.what;
    // The current view index must be back at 0 once the views have been walked, also after a case
    // that drew view 1.
    EXPECT_EQ(g_RoomDraw.viewCurrent, 0) << c.what;
    NextFrame();
  }
}

// What the merge drew, in order: "i<depth>", "p<depth>", "t<depth>".
std::vector<std::string>& Drawn() {
  // A static behind a function, because the fakes below are plain function pointers and cannot
  // capture a local list.
  static std::vector<std::string> drawn;
  return drawn;
}
// Must be kept in descending order: the fakes take the front as the greatest depth and the first
// smaller entry as the next one down. With {3, 1} the walk sees 3, then 1, then kNoParticleDepth.
std::vector<float>& ParticleDepths() {
  static std::vector<float> depths;
  return depths;
}
// The depth is cut to a whole number, so -5 gives "i-5". Test depths should be whole, or two
// different ones could share a label.
std::string Label(char kind, float depth) { return kind + std::to_string(static_cast<int32_t>(depth)); }

// Fills the particle slots and the background slots the tiles go through, so the merge can be
// watched without real particle systems or textures. The fixture's TearDown empties them again.
void FakeParticlesAndTiles() {
  g_RoomDrawParts.particleMaxDepth = [] {
    return ParticleDepths().empty() ? kNoParticleDepth : ParticleDepths().front();
  };
  g_RoomDrawParts.particleNextDepthBelow = [](float depth) {
    for (float d : ParticleDepths()) {
      if (d < depth) return d;
    }
    return kNoParticleDepth;
  };
  g_RoomDrawParts.particleDrawAtDepth = [](float depth) { Drawn().push_back(Label('p', depth)); };
  g_RoomDrawParts.backgroundExists = [](int32_t background) { return background == 0; };
  // The draw call carries no depth, so the label is made from x instead. That works because the
  // test gives its tiles an x equal to their depth.
  g_RoomDrawParts.backgroundDrawPart = [](int32_t, float, float, float, float, float x, float, float, float, int32_t,
                                          float) { Drawn().push_back(Label('t', x)); };
}

// Greater depths are expected first, and at equal depth the instance goes before the particles and
// the particles before the tile. For instance 1 and tiles 4 and 0 that means t4, i1, t0. The cases
// also leave out a kind in turn, so the merge has to cope with an empty list.
TEST_F(RoomDrawGL, room_DepthMergeOrdersTiesInstanceThenParticlesThenTile) {
  Open(64, 48);
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_drawn", -100, {{EVENT_DRAW, 0, 0}})}));
  Behaviour(0) = [](CInstance* self, CInstance*) { Drawn().push_back(Label('i', self->m_depth)); };
  FakeParticlesAndTiles();
  Room* room = game_.StartRoom(64, 48);

  struct Case {
    std::vector<float> instances, particles, tiles;  // tiles carry their depth in x too
    std::vector<std::string> drawn;
  };
  const std::vector<Case> cases = {
      {{0}, {0}, {0}, {"i0", "p0", "t0"}},
      {{0}, {0}, {}, {"i0", "p0"}},
      {{5, -5}, {0}, {}, {"i5", "p0", "i-5"}},
      {{0}, {5}, {10}, {"t10", "p5", "i0"}},
      {{}, {3, 1}, {2}, {"p3", "t2", "p1"}},
      {{-1, 7, 3}, {}, {}, {"i7", "i3", "i-1"}},
      {{1}, {}, {4, 0}, {"t4", "i1", "t0"}},
  };
  for (const Case& c : cases) {
    // One room serves all the cases, so its instances and tiles are removed before the next set
    // goes in.
    room->DeleteActiveInstances();
    while (room->m_tileCount > 0) room->DeleteTile(0);
    for (float d : c.instances) room->AddInstanceAtDepth(0, 0, d, 0);
    ParticleDepths() = c.particles;
    for (float d : c.tiles) {
      RoomTile t{};
      t.x = d;
      t.background = 0;
      t.width = t.height = 4;
      t.depth = d;
      t.xscale = t.yscale = 1;
      t.alpha = 1;
      t.visible = true;
      room->AddTile(t);
    }
    room->SortTiles();
    Drawn().clear();
    // The rectangle spans the x positions the tiles take from their depths, 0 to 10.
    DrawTheRoom(RoomDrawRect{-100, -100, 100, 100});
    EXPECT_EQ(Drawn(), c.drawn);
  }
  // The list is static and outlives the test, so it is emptied here for whoever uses the fakes
  // next.
  ParticleDepths().clear();
}

// In 2D both instances are expected to draw at depth 0. In 3D they draw at their own depth up to a
// cap: 20000 comes out as 11000, while -20 passes unchanged.
TEST_F(RoomDrawGL, room_ItemsDrawAtTheirDepthCappedBelowTheBackgroundsIn3D) {
  Open(64, 48);
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_drawn", -100, {{EVENT_DRAW, 0, 0}})}));
  static std::vector<float> depths;
  depths.clear();
  Behaviour(0) = [](CInstance*, CInstance*) { depths.push_back(g_TextureDrawState.depth); };
  Room* room = game_.StartRoom(64, 48);
  room->AddInstanceAtDepth(0, 0, 20000, 0);
  room->AddInstanceAtDepth(0, 0, -20, 0);
  RoomTile t{};
  t.background = 7;  // no such background: the tile is passed over, the walk still merges
  t.depth = 1;
  t.visible = true;
  room->AddTile(t);
  for (bool mode3D : {false, true}) {
    depths.clear();
    // mode3D is a global, so it is on just for this one call and off again before the check.
    g_Graphics3D.mode3D = mode3D;
    Room_DrawMergedByDepth(RoomDrawRect{0, 0, 64, 48});
    g_Graphics3D.mode3D = false;
    const std::vector<float> expected = mode3D ? std::vector<float>{11000, -20} : std::vector<float>{0, 0};
    EXPECT_EQ(depths, expected) << "3D " << mode3D;
  }
}

// With the aspect kept, the smaller of the two scales decides. For 640 x 480 in 1000 x 480 it is
// min(1.5625, 1) = 1, which leaves (1000 - 640) / 2 = 180 at either side. In 640 x 600 the bars
// are (600 - 480) / 2 = 60 high. Without the aspect, or with a surface width of 0, the rectangle
// is the whole window.
TEST(room_AppSurfaceRect, KeepAspectLetterboxesOrPillarboxes) {
  struct Case {
    int32_t sw, sh, ww, wh;
    bool keep;
    float x, y, w, h;
  };
  const Case cases[] = {
      {640, 480, 1000, 480, true, 180, 0, 640, 480},
      {640, 480, 640, 600, true, 0, 60, 640, 480},
      {640, 480, 1280, 960, true, 0, 0, 1280, 960},
      {640, 480, 1000, 480, false, 0, 0, 1000, 480},
      {0, 480, 1000, 480, true, 0, 0, 1000, 480},
  };
  for (const Case& c : cases) {
    float r[4];
    AppSurface_TargetRect(c.sw, c.sh, c.ww, c.wh, c.keep, r);
    EXPECT_EQ(r[0], c.x) << c.sw << "x" << c.sh << " in " << c.ww << "x" << c.wh;
    EXPECT_EQ(r[1], c.y) << c.sw << "x" << c.sh << " in " << c.ww << "x" << c.wh;
    EXPECT_EQ(r[2], c.w) << c.sw << "x" << c.sh << " in " << c.ww << "x" << c.wh;
    EXPECT_EQ(r[3], c.h) << c.sw << "x" << c.sh << " in " << c.ww << "x" << c.wh;
  }
}

TEST_F(RoomDrawGL, room_KeepAspectDrawsTheSurfacePillarboxedInTheWindow) {
  Open(100, 48);
  g_ApplicationSurface.width = 64;
  g_ApplicationSurface.height = 48;
  g_Display.keepAspect = true;
  game_.StartRoom(64, 48)->m_colour = kRed;
  // The window gets a known colour first, so the bars can be told from the red room.
  Draw_Clear(0xFF000000u | kBlack);
  DrawRoom();
  // Open does not reset this global, so the test switches it off itself.
  g_Display.keepAspect = false;
  const GoldenImage got = ReadBack(100, 48);
  // 64 wide at x 18: black bars either side.
  EXPECT_EQ(Rgb(got, 17, 24), 0x000000u);
  // The picture covers x 18 up to but not including 18 + 64 = 82, so 18 and 81 are its outermost
  // columns and 17 and 82 belong to the bars.
  EXPECT_EQ(Rgb(got, 18, 24), 0xFF0000u);
  EXPECT_EQ(Rgb(got, 81, 24), 0xFF0000u);
  EXPECT_EQ(Rgb(got, 82, 24), 0x000000u);
}

// Declared ahead because the next test needs it; the definition stands further down, beside the
// sprite goldens.
void LoadTwoFrameSprite();

// The first frame's Draw event sets a surface target and never resets it. That frame must report
// the error and leave the window as it was, without the GUI event (64) or the cursor. The second
// frame is balanced and must show everything, which proves that the stack was emptied in between.
TEST_F(RoomDrawGL, room_UnbalancedSurfaceStackSkipsTheBlitGuiAndCursorForOneFrame) {
  Open(64, 48);
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_leaky", -100, {{EVENT_DRAW, 0, 0}, {EVENT_DRAW, 64, 1}})}));
  // Static, so the behaviour can use them without a capture. They are assigned again below because
  // an initialiser runs once per process, not once per run of the test.
  static int32_t target = -1;
  static bool leak = true;
  target = Surface_Create(8, 8, -1);
  leak = true;
  Behaviour(0) = [](CInstance*, CInstance*) {
    if (leak) Surface_SetTarget(target);
  };
  // The cursor is sprite 0 at the mouse (0, 0): its red L covers the window's top-left pixels.
  LoadTwoFrameSprite();
  // A failed ASSERT inside the loader returns from the loader only, so the test has to ask for
  // itself whether to go on.
  ASSERT_FALSE(HasFatalFailure());
  g_RoomDrawHooks.cursorSprite = [] { return 0; };
  Room* room = game_.StartRoom(64, 48);
  room->m_colour = kBlue;
  room->AddInstance(0, 0, 0);

  Draw_Clear(0xFF000000u | kBlack);
  Hits().clear();
  DrawRoom();
  EXPECT_EQ(game_.TakeError(), "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
  EXPECT_EQ(HitSubNumbers(), std::vector<int32_t>{0});
  GoldenImage got = ReadBack(64, 48);
  EXPECT_EQ(Rgb(got, 32, 24), 0x000000u) << "the room was shown";
  EXPECT_EQ(Rgb(got, 0, 2), 0x000000u) << "the cursor was drawn";
  EXPECT_EQ(Surface_TargetDepth(), 0) << "the next frame starts with an empty stack";

  leak = false;
  NextFrame();
  Hits().clear();
  DrawRoom();
  EXPECT_EQ(game_.TakeError(), "");
  EXPECT_EQ(HitSubNumbers(), (std::vector<int32_t>{0, 64}));
  got = ReadBack(64, 48);
  EXPECT_EQ(Rgb(got, 32, 24), 0x0000FFu);
  // With its origin at (4, 4) and the mouse at (0, 0), the sprite covers window x and y from -4 to
  // 3. Window pixel (0, 2) is thus frame pixel (4, 6), in the foot of the L, which is red.
  EXPECT_EQ(Rgb(got, 0, 2), 0xFF0000u) << "the cursor was not drawn";
  Sprite_ClearAll();
}

TEST_F(RoomDrawGL, room_AFullScreenToggleLosesSurfacesAndTheirOwnersRebuildThem) {
  Open(64, 48);
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_owner", -100, {{EVENT_DRAW, 0, 0}})}));
  static int32_t owned = -1;
  static int32_t builds = 0;
  owned = -1;
  builds = 0;
  // The usual pattern of a surface's owner: ask whether it still exists before use and rebuild it
  // if not. The counter shows how often that was needed.
  Behaviour(0) = [](CInstance*, CInstance*) {
    if (!Surface_Exists(owned)) {
      owned = Surface_Create(16, 16, -1);
      ++builds;
    }
    Surface_Draw(owned, 0, 0);
  };
  Room* room = game_.StartRoom(64, 48);
  room->AddInstance(0, 0, 0);

  DrawRoom();
  EXPECT_EQ(builds, 1);
  const int32_t firstAppSurface = g_ApplicationSurface.id;
  EXPECT_TRUE(Surface_Exists(firstAppSurface));

  // Goes to full screen and back, so the window ends in the mode it started in.
  for (bool fullscreen : {true, false}) {
    // What the main loop does on the frame after window_set_fullscreen.
    Frame_End(false);
    PlatformWindow_SetFullscreen(fullscreen);
    g_Display.fullscreen = fullscreen;
    // The reset comes between frames, after the window has changed. Right after it the owner's
    // surface must be gone and the application surface's id cleared, so that the next DrawRoom
    // builds a new one.
    ASSERT_TRUE(Graphics_ResetDevice());
    EXPECT_FALSE(Surface_Exists(owned)) << "full screen " << fullscreen;
    EXPECT_EQ(g_ApplicationSurface.id, kApplicationSurfaceNone) << "full screen " << fullscreen;
    Frame_Begin();
    DrawRoom();
    EXPECT_TRUE(Surface_Exists(owned)) << "full screen " << fullscreen;
    EXPECT_TRUE(Surface_Exists(g_ApplicationSurface.id)) << "full screen " << fullscreen;
    // A live id is not enough: the surface's texture must also have a device texture behind it.
    EXPECT_NE(Texture_GetDeviceTexture(Surface_GetTexture(g_ApplicationSurface.id)), nullptr);
  }
  // One build in the first frame and one after each of the two resets.
  EXPECT_EQ(builds, 3);
}

TEST_F(RoomDrawGL, room_DisablingTheSurfaceFreesItAndEnablingRebuildsItAtItsSize) {
  Open(64, 48);
  static bool enabled = true;
  enabled = true;
  g_RoomDrawHooks.appSurfaceSwitches = [](bool* on, bool* drawOn) {
    *on = enabled;
    *drawOn = true;
  };
  game_.StartRoom(64, 48);
  // A size unlike the 64 x 48 window, so the checks can tell the surface's own size from the
  // window's.
  g_ApplicationSurface.width = 32;
  g_ApplicationSurface.height = 24;
  DrawRoom();
  ASSERT_TRUE(Surface_Exists(g_ApplicationSurface.id));
  EXPECT_EQ(Surface_GetWidth(g_ApplicationSurface.id), 32);

  enabled = false;
  NextFrame();
  DrawRoom();
  EXPECT_EQ(g_ApplicationSurface.id, kApplicationSurfaceNone);
  EXPECT_EQ(g_ApplicationSurface.width, 64) << "the window's size while disabled";

  enabled = true;
  NextFrame();
  DrawRoom();
  ASSERT_TRUE(Surface_Exists(g_ApplicationSurface.id));
  // The width read 64 while the surface was off, yet the rebuilt surface has 32 again: the earlier
  // size must survive being disabled.
  EXPECT_EQ(Surface_GetWidth(g_ApplicationSurface.id), 32);
  EXPECT_EQ(Surface_GetHeight(g_ApplicationSurface.id), 24);

  g_ApplicationSurface.requestedWidth = 40;
  g_ApplicationSurface.requestedHeight = 30;
  // A resize is a request: the size and the flag are set here, and the next DrawRoom rebuilds the
  // surface and clears the flag.
  g_ApplicationSurface.resizePending = true;
  NextFrame();
  DrawRoom();
  EXPECT_FALSE(g_ApplicationSurface.resizePending);
  EXPECT_EQ(Surface_GetWidth(g_ApplicationSurface.id), 40);
  EXPECT_EQ(Surface_GetHeight(g_ApplicationSurface.id), 30);
}

// A small old-style room: two overlapping instances drawn by depth through a 2x zoomed view, one
// that is invisible, a Pre-Draw clear, and a GUI rectangle over the stretched surface.
TEST_F(RoomDrawGL, room_GoldenOfAnOldStyleRoomWithShapeDrawingInstances) {
  constexpr int32_t kW = 96, kH = 64;
  Open(kW, kH);
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_square", -100, {{EVENT_DRAW, 0, 0}}),
                                  Object("obj_disc", -100, {{EVENT_DRAW, 0, 1}}),
                                  Object("obj_hud", -100, {{EVENT_DRAW, 64, 2}})}));
  Behaviour(0) = [](CInstance* self, CInstance*) {
    // Behaviours set their own colour, because the drawing colour is shared state that the
    // instance drawn before may have changed.
    Draw_SetColour(kRed);
    Draw_Rectangle(self->m_x, self->m_y, self->m_x + 15, self->m_y + 15, false);
  };
  Behaviour(1) = [](CInstance* self, CInstance*) {
    Draw_SetColour(kWhite);
    Draw_Circle(self->m_x, self->m_y, 8, false);
  };
  Behaviour(2) = [](CInstance*, CInstance*) {
    Draw_SetColour(kBlack);
    Draw_Rectangle(2, 2, 20, 8, false);
  };
  // The view's port fills the whole 96 x 64 window, so magenta in the picture would mean a part
  // the room did not cover.
  g_RoomDrawHooks.windowColour = [] { return static_cast<uint32_t>(kMagenta); };
  Room* room = game_.StartRoom(96, 64);
  room->m_colour = kBlue;
  room->m_clearDisplayBuffer = true;
  room->m_enableViews = true;
  room->m_views[0].visible = true;
  room->m_views[0].xview = 8;
  room->m_views[0].yview = 4;
  // 48 x 32 room units fill a 96 x 64 port, so the scale is 2. The square at (20, 12) lands at
  // ((20 - 8) * 2, (12 - 4) * 2) = (24, 16) and is 32 pixels wide.
  room->m_views[0].wview = 48;
  room->m_views[0].hview = 32;
  room->m_views[0].xport = 0;
  room->m_views[0].yport = 0;
  room->m_views[0].wport = 96;
  room->m_views[0].hport = 64;
  room->AddInstanceAtDepth(20, 12, 10, 0);  // behind
  room->AddInstanceAtDepth(34, 26, -10, 1);  // in front, overlapping
  // It lies inside the view and in front of the others, so it would change the picture if its
  // visibility were ignored.
  room->AddInstanceAtDepth(40, 10, -20, 0)->m_visible = false;
  room->AddInstanceAtDepth(0, 0, 0, 2);

  DrawRoom();
  const GoldenImage got = ReadBack(kW, kH);
  Frame_End(true);
  // TearDown ends a frame itself, so a new one has to be open when the test finishes.
  Frame_Begin();
  EXPECT_EQ(Golden_Compare("room_old_style", got), "");
}

// An 8 x 8 frame with an L in the frame's colour and a black dot at its top right, so turns and
// mirrors show.
void PaintFrame(std::vector<uint32_t>* page, int32_t pageWidth, int32_t left, uint32_t colour) {
  // The frame starts at column left of a page that is pageWidth pixels wide. Its stem is x 0 to 1,
  // its foot y 6 to 7 and its dot x 5 to 6, y 1 to 2; the remaining pixels stay 0, fully
  // transparent.
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      uint32_t c = 0;
      if (x < 2 || y >= 6) c = colour;
      if (x >= 5 && x < 7 && y >= 1 && y < 3) c = 0xFF000000u;
      (*page)[static_cast<size_t>(y * pageWidth + left + x)] = c;
    }
  }
}

// Sprite 0: one page of two 8 x 8 frames with their origin at the centre, an L of red, then one of
// white for the blends.
void LoadTwoFrameSprite() {
  std::vector<uint32_t> pixels(16 * 8, 0);
  PaintFrame(&pixels, 16, 0, 0xFFFF0000u);
  PaintFrame(&pixels, 16, 8, 0xFFFFFFFFu);
  const int32_t page = Texture_Create(16, 8, reinterpret_cast<uint8_t*>(pixels.data()), 16 * 8 * 4);
  ASSERT_GE(page, 0);
  lumarc::ArchiveWriter w;
  std::vector<lumarc::TextureRegionSpec> regions(2);
  for (uint16_t i = 0; i < 2; ++i) {
    // The first field is the frame's left edge on the page, 0 or 8, and must match the columns
    // given to PaintFrame above.
    const uint16_t f[10] = {static_cast<uint16_t>(i * 8), 0, 8, 8, 0, 0, 8, 8, 8, 8};
    std::copy(f, f + 10, regions[i].fields);
    regions[i].page = static_cast<int16_t>(page);
  }
  w.TexturePages(regions);
  lumarc::SpriteSpec spec;
  spec.name = "spr_l";
  spec.width = spec.height = 8;
  spec.xOrigin = spec.yOrigin = 4;
  spec.frames = {0, 1};
  w.Sprites({spec});
  static lumarc::BuiltArchive built;  // the sprite's regions point into it
  // Replacing the archive frees the bytes that earlier sprites point into. The tests that call
  // this loader therefore end with Sprite_ClearAll.
  built = lumarc::BuiltArchive{};
  std::string error;
  ASSERT_TRUE(w.Build(&built, &error)) << error;
  // The loader needs the chunk's size as well as its offset, so the size is looked up by tag; it
  // stays 0 if the archive has no such chunk.
  uint32_t size = 0;
  for (const lumarc::ChunkPlacement& c : built.chunks) {
    if (c.tag == "SPRT") size = c.size;
  }
  ASSERT_TRUE(
      Sprite_LoadChunk(built.bytes.data() + built.DataOffset("SPRT"), size, built.bytes.data(), built.bytes.size()));
}

// Instances without a Draw event: the room draws their archive sprite, the plain form for the
// identity transform and the general one for scale, mirror, angle, blend and alpha.
TEST_F(RoomDrawGL, room_GoldenOfAnOldStyleRoomWithSpriteInstances) {
  constexpr int32_t kW = 64, kH = 48;
  Open(kW, kH);
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_plain")}));

  LoadTwoFrameSprite();
  ASSERT_FALSE(HasFatalFailure());
  // The hooks are global, so the test keeps a copy and puts it back once the picture has been
  // taken.
  const InstanceHooks savedHooks = g_InstanceHooks;
  g_InstanceHooks.spriteExists = &Sprite_Exists;

  Room* room = game_.StartRoom(kW, kH);
  room->m_colour = kBlue;
  struct Look {
    float x, y, index, xscale, yscale, angle;
    uint32_t blend;
    float alpha;
  };
  // The sprites are spaced so that none overlap, which makes their order at the shared depth 0
  // irrelevant. The one scaled by -2 and 2, for example, spans 16 x 16 pixels around (44, 12),
  // with its stem on the right.
  const Look looks[] = {
      {8, 8, 0.6f, 1, 1, 0, 0xFFFFFF, 1},       // plain: frame 0
      {24, 8, 1, 1, 1, 0, 0xFFFFFF, 1},         // plain: frame 1
      {44, 12, 0, -2, 2, 0, 0xFFFFFF, 1},       // doubled and mirrored left-right
      {8, 28, 0, 1, -1, 0, 0xFFFFFF, 1},        // mirrored top-bottom
      {24, 28, 0, 1, 1, 90, 0xFFFFFF, 1},       // turned a quarter
      {12, 40, 1, 1, 1, 0, 0x00FF00, 1},        // white frame blended green
      {28, 40, 1, 1, 1, 0, 0xFFFFFF, 0.5f},     // half alpha over the room colour
      {44, 34, 1, 1.5f, 1.5f, 45, 0x0000FF, 1},  // scaled, turned and blended red
  };
  for (const Look& l : looks) {
    CInstance* inst = room->AddInstanceAtDepth(l.x, l.y, 0, 0);
    inst->m_spriteIndex = 0;
    inst->m_imageIndex = l.index;
    inst->m_imageXScale = l.xscale;
    inst->m_imageYScale = l.yscale;
    inst->m_imageAngle = l.angle;
    inst->m_imageBlend = l.blend;
    inst->m_imageAlpha = l.alpha;
  }

  DrawRoom();
  const GoldenImage got = ReadBack(kW, kH);
  Frame_End(true);
  Frame_Begin();
  g_InstanceHooks = savedHooks;
  Sprite_ClearAll();
  EXPECT_EQ(Golden_Compare("room_sprites", got), "");
}

// The Draw GUI event switches to another surface and back before it draws. Its rectangle, 0..15 x
// 0..11 in GUI units, must still be doubled to window pixels 0..31 x 0..23. Pixel (29, 21) is
// black only if the scale survived the switch, and (34, 26) lies outside either way.
TEST_F(RoomDrawGL, room_ASurfaceResetInTheGuiPassKeepsTheGuiScale) {
  Open(64, 48);
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_hud", -100, {{EVENT_DRAW, 64, 0}})}));
  static int32_t scratch = -1;
  scratch = Surface_Create(8, 8, -1);
  Behaviour(0) = [](CInstance*, CInstance*) {
    Surface_SetTarget(scratch);
    Draw_Clear(0xFF000000u | kWhite);
    Surface_ResetTarget();
    Draw_SetColour(kBlack);
    Draw_Rectangle(0, 0, 15, 11, false);  // GUI units: half the window each way
  };
  game_.StartRoom(64, 48)->AddInstance(0, 0, 0);
  // Set after Open, which puts g_RoomDraw back to its start values.
  g_RoomDraw.guiWidth = 32;
  g_RoomDraw.guiHeight = 24;
  DrawRoom();
  const GoldenImage got = ReadBack(64, 48);
  EXPECT_EQ(Rgb(got, 1, 1), 0x000000u);
  EXPECT_EQ(Rgb(got, 29, 21), 0x000000u) << "drawn without the GUI scale";
  EXPECT_NE(Rgb(got, 34, 26), 0x000000u);
}

TEST_F(RoomDrawGL, room_VirtualKeysDrawWhiteOverTheFrameAndLeaveTheStateAsItWas) {
  Open(100, 48);
  // The surface pillarboxed at x 18: the 32 x 24 GUI spans its 64 x 48 pixels.
  g_RoomDrawHooks.appSurfaceRect = [] { return RoomDrawRect{18, 0, 82, 48}; };
  g_RoomDraw.guiWidth = 32;
  g_RoomDraw.guiHeight = 24;
  Draw_Clear(0xFF000000u | kBlack);
  // A small viewport, an offset view and the depth test on are values the keys would not plausibly
  // leave behind by chance, so the checks after the call show a real restore.
  Graphics_SetViewport(10, 10, 20, 20);
  Graphics_SetViewArea(5, 5, 20, 20, 0);
  GPUState::SetRenderState(kRS_ZTestEnable, 1);
  GraphicsFlush();
  const GraphicsTransform before = g_Transform;

  // Four numbers per key, the left, top, right and bottom edges in GUI units; the count passed
  // below is of keys, not numbers. At scale 2 from x 18, the second key spans 18 + 30 * 2 = 78 to
  // 18 + 32 * 2 = 82.
  const int32_t keys[] = {0, 0, 4, 4, 30, 20, 32, 24};
  RoomDraw_VirtualKeys(keys, 2);
  EXPECT_EQ(g_Transform.viewportX, before.viewportX);
  EXPECT_EQ(g_Transform.viewportWidth, before.viewportWidth);
  for (int32_t m : {kMatrixView, kMatrixProjection, kMatrixWorld}) {
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(g_Transform.matrices[m].m[i], before.matrices[m].m[i]) << m << "/" << i;
  }
  EXPECT_EQ(GPUState::GetRenderState(kRS_ZTestEnable), 1u);

  Graphics_SetViewport(0, 0, 100, 48);
  const GoldenImage got = ReadBack(100, 48);
  // The first key covers GUI 0..4 x 0..4: window 18..26 x 0..8.
  EXPECT_EQ(Rgb(got, 18, 0), 0xFFFFFFu);
  EXPECT_EQ(Rgb(got, 25, 7), 0xFFFFFFu);
  // The right and bottom edges are exclusive, so (26, 8) is the first pixel beyond the key's
  // corner.
  EXPECT_EQ(Rgb(got, 26, 8), 0x000000u);
  EXPECT_EQ(Rgb(got, 17, 3), 0x000000u);
  // The second reaches the surface's bottom right corner: window 78..82 x 40..48.
  EXPECT_EQ(Rgb(got, 78, 40), 0xFFFFFFu);
  EXPECT_EQ(Rgb(got, 81, 47), 0xFFFFFFu);
  EXPECT_EQ(Rgb(got, 82, 47), 0x000000u);
  EXPECT_EQ(Rgb(got, 50, 24), 0x000000u);
}

// Without a device: the views follow their instances and scale their ports; the GUI maps the
// application surface's rectangle.
class RoomDrawLogic : public ::testing::Test {
 protected:
  // No window is opened here, so these tests may only use code that computes state and does not
  // draw.
  void SetUp() override {
    RoomDrawHooks_Reset();
    g_RoomDrawParts = RoomDrawPartsDouble{};
    g_RoomDraw = RoomDrawState{};
  }
  void TearDown() override {
    g_RoomDraw = RoomDrawState{};
    // The GUI size test sets the back buffer's size by hand, and it must not leak into later
    // tests.
    g_Display.backWidth = g_Display.backHeight = 0;
  }
  GameScope game_;
};

// An instance without a Draw event shows the frame its image index names (floored or truncated as
// the caller asks, wrapped into the sprite's frames) in its transform; a missing sprite or a hidden
// instance shows nothing. The probe (4, 6) lies in the plain L's stem, (1, 6) only in the doubled one.
TEST_F(RoomDrawGL, room_AnInstanceShowsTheFrameItsImageIndexNamesInItsTransform) {
  Open(16, 16);
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_plain")}));
  LoadTwoFrameSprite();
  ASSERT_FALSE(HasFatalFailure());
  Room* room = game_.StartRoom(16, 16);
  CInstance* inst = room->AddInstanceAtDepth(8, 8, 0, 0);
  struct Case {
    int32_t sprite;
    float index, xscale, alpha;
    uint32_t blend;
    bool visible, floorSimple;
    uint32_t at4, at1;  // the colours read at (4, 6) and (1, 6)
  };
  // The sprite has 2 frames. Index -0.5 floors to -1 and wraps to frame 1, white, but truncates to
  // frame 0, red; 2.7 gives 2 and wraps to 0. At scale 1 the sprite covers x 4 to 11, so the probe
  // at x 1 sees the background. At scale 2 the stem covers x 0 to 3, so the two probes swap.
  const Case cases[] = {
      {0, -0.5f, 1, 1, 0xFFFFFF, true, true, 0xFFFFFF, 0},          // floor -1: the last frame
      {0, -0.5f, 1, 1, 0xFFFFFF, true, false, 0xFF0000, 0},         // truncated: frame 0
      {0, 1.7f, 1, 1, 0xFFFFFF, true, true, 0xFFFFFF, 0},           // frame 1
      {0, 2.7f, 1, 1, 0xFFFFFF, true, true, 0xFF0000, 0},           // frame 2 wraps to 0
      {0, 1.0f, 1, 1, 0x00FF00, true, true, 0x00FF00, 0},           // white blended green
      {0, 0, 2, 1, 0xFFFFFF, true, true, 0, 0xFF0000},              // doubled around the origin
      {5, 0, 1, 1, 0xFFFFFF, true, true, 0, 0},                     // no such sprite
      {0, 0, 1, 1, 0xFFFFFF, false, true, 0, 0},                    // hidden
  };
  for (const Case& c : cases) {
    inst->m_spriteIndex = c.sprite;
    inst->m_imageIndex = c.index;
    inst->m_imageXScale = c.xscale;
    inst->m_imageYScale = 1;
    inst->m_imageAngle = 0;
    inst->m_imageAlpha = c.alpha;
    inst->m_imageBlend = c.blend;
    inst->m_visible = c.visible;
    Draw_Clear(0xFF000000u | kBlack);
    // Called directly and not through the room, so the case can choose the rounding itself.
    Instance_Draw(inst, c.floorSimple);
    const GoldenImage got = ReadBack(16, 16);
    EXPECT_EQ(Rgb(got, 4, 6), c.at4) << "index " << c.index << " floor " << c.floorSimple << " sprite " << c.sprite;
    EXPECT_EQ(Rgb(got, 1, 6), c.at1) << "index " << c.index << " xscale " << c.xscale;
  }
  Sprite_ClearAll();
}

TEST_F(RoomDrawLogic, room_ViewsFollowTheirInstanceWithinBordersAndSpeed) {
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, {Object("obj_player")}));
  Room* room = game_.StartRoom(1000, 480);
  room->m_enableViews = true;
  CInstance* player = room->AddInstance(0, 0, 0);
  // The view names its target by object, so the per-object instance lists are built after the
  // player has been added.
  Object_Lists_Build();
  struct Case {
    const char* what;
    float playerX, viewX, viewW;
    int32_t hspeed, roomW;
    float expected;
  };
  // The player's x is floored and the border is 32. The view may start no further right than 100 -
  // 32 = 68 and no further left than 700 + 32 - 640 = 92. At 990 the wish is 382, held to 1000 -
  // 640 = 360. In a 600 wide room the result is 600 - 640 = -40. A 60 wide view cannot hold two
  // borders of 32, so it centres: 100 - 30 = 70. Speed -1 means no limit.
  const Case cases[] = {
      {"inside the borders", 100.7f, 0, 640, -1, 1000, 0},
      {"inside, far edge", 100.7f, 68, 640, -1, 1000, 68},
      {"past the left border", 100.7f, 69, 640, -1, 1000, 68},
      {"past the right border", 700, 0, 640, -1, 1000, 92},
      {"speed limited", 700, 0, 640, 10, 1000, 10},
      {"speed 0 freezes", 700, 0, 640, 0, 1000, 0},
      {"clamped at the room's end", 990, 300, 640, -1, 1000, 360},
      {"wider than the room", 100, 0, 640, -1, 600, -40},
      {"borders wider than the view centre it", 100, 0, 60, -1, 1000, 70},
  };
  for (const Case& c : cases) {
    room->m_width = c.roomW;
    RoomView& v = room->m_views[0];
    v = RoomView{};
    v.visible = true;
    v.object = 0;  // the first instance of object 0
    v.xview = c.viewX;
    v.wview = c.viewW;
    v.hborder = 32;
    v.hspeed = c.hspeed;
    player->m_x = c.playerX;
    player->m_y = 0;
    Room_UpdateViews();
    EXPECT_EQ(room->m_views[0].xview, c.expected) << c.what;
  }
}

// The ports stand side by side at x 0 and 640, so together they span 1280 x 480. Fitting that into
// a 640 x 480 surface gives 640 / 1280 = 0.5 across and 480 / 480 = 1 down. The hook also shows
// that just the two visible views are registered, in index order.
TEST_F(RoomDrawLogic, room_PortScaleMapsTheUnionOfPortsOntoTheSurface) {
  static std::vector<int32_t> registered;
  registered.clear();
  g_RoomDrawHooks.viewRegister = [](int32_t index, float, float, float, float, float, float, float, float, float,
                                    int32_t, int32_t) { registered.push_back(index); };
  Room* room = game_.StartRoom(640, 480);
  room->m_enableViews = true;
  for (int32_t v = 0; v < 2; ++v) {
    room->m_views[v].visible = true;
    room->m_views[v].xport = 640 * v;
    room->m_views[v].wport = 640;
    room->m_views[v].hport = 480;
  }
  g_ApplicationSurface.width = 640;
  g_ApplicationSurface.height = 480;
  Room_UpdateViews();
  EXPECT_EQ(g_RoomDraw.portScaleX, 0.5f);
  EXPECT_EQ(g_RoomDraw.portScaleY, 1.0f);
  EXPECT_EQ(registered, (std::vector<int32_t>{0, 1}));
}

TEST_F(RoomDrawLogic, room_ScreenSizeFollowsTheRoomOrItsVisiblePorts) {
  // The fixture does not reset g_Transform, so the test restores the two fields it changes.
  const int32_t savedW = g_Transform.drawWidth, savedH = g_Transform.drawHeight;
  Room* room = game_.StartRoom(300, 200);
  struct Case {
    bool views;
    int32_t visible;  // how many of the two views below are visible
    int32_t width, height;
  };
  // With views on, the size runs from the origin to the furthest port edges: right 10 + 100 = 110,
  // bottom 20 + 100 = 120. The first port alone gives 110 x 50, with its offset counted in. With
  // no port visible the size falls back to 8 x 8.
  const Case cases[] = {{false, 0, 300, 200}, {true, 2, 110, 120}, {true, 1, 110, 50}, {true, 0, 8, 8}};
  for (const Case& c : cases) {
    room->m_enableViews = c.views;
    room->m_views[0] = RoomView{};
    room->m_views[0].xport = 10;
    room->m_views[0].wport = 100;
    room->m_views[0].hport = 50;
    room->m_views[1] = RoomView{};
    room->m_views[1].yport = 20;
    room->m_views[1].wport = 40;
    room->m_views[1].hport = 100;
    room->m_views[0].visible = c.visible >= 1;
    room->m_views[1].visible = c.visible >= 2;
    Room_ApplyScreenSize();
    EXPECT_EQ(g_Transform.drawWidth, c.width) << c.views << " " << c.visible;
    EXPECT_EQ(g_Transform.drawHeight, c.height) << c.views << " " << c.visible;
  }
  g_Transform.drawWidth = savedW;
  g_Transform.drawHeight = savedH;
}

TEST_F(RoomDrawLogic, room_GuiSizeSpansTheApplicationSurfaceRectangle) {
  g_Display.backWidth = 640;
  g_Display.backHeight = 480;
  struct Case {
    int32_t guiW, guiH;
    RoomDrawRect visible;
    float windowX, windowY, guiX, guiY;  // a window point and the GUI point it maps to
  };
  // A GUI size of -1 takes the window's own 640 x 480. Otherwise the GUI is stretched over the
  // window: at 1280 wide, window x 320 maps to 320 * 1280 / 640 = 640.
  const Case cases[] = {
      {320, 240, {0, 0, 320, 240}, 640, 480, 320, 240},
      {-1, -1, {0, 0, 640, 480}, 100, 50, 100, 50},
      {1280, 480, {0, 0, 1280, 480}, 320, 240, 640, 240},
  };
  for (const Case& c : cases) {
    g_RoomDraw.guiWidth = c.guiW;
    g_RoomDraw.guiHeight = c.guiH;
    Graphics_SetGUIView();
    EXPECT_EQ(g_Transform.visibleLeft, c.visible.left);
    EXPECT_EQ(g_Transform.visibleTop, c.visible.top);
    EXPECT_EQ(g_Transform.visibleRight, c.visible.right);
    EXPECT_EQ(g_Transform.visibleBottom, c.visible.bottom);
    // Elements 0 and 5 hold the x and y scale and 12 and 13 the offset, which is all that a
    // mapping without rotation needs.
    const float* inv = g_RoomDraw.guiInverse;
    EXPECT_FLOAT_EQ(c.windowX * inv[0] + inv[12], c.guiX) << c.guiW;
    EXPECT_FLOAT_EQ(c.windowY * inv[5] + inv[13], c.guiY) << c.guiH;
  }
}

}  // namespace
