// The draw phase of every step: the application surface the room is drawn into, the views, the
// old-style depth merge of instances, legacy tiles and particle systems, the stretch of the surface
// over the window, the GUI pass and the cursor. One instance is drawn by its Draw event or, without
// one, by its sprite.
//
// What the drawing needs from code above it (the runner's window, mouse and view registrations) and
// from assets built beside it (sprites, backgrounds, particles, layers) comes through the two slot
// tables below; every slot has a default that draws nothing, so a room draws its events and shapes
// before those parts are filled in.
#pragma once
#include <cstdint>

class CInstance;

struct RoomDrawRect {
  int32_t left, top, right, bottom;
};

// The runner's share: the window colour, the application surface switches, the mouse in window
// pixels, the cursor sprite and frame, where the surface lands in the window, and the view records
// the mouse conversions read.
struct RoomDrawHooks {
  uint32_t (*windowColour)();  // 0x00BBGGRR
  void (*appSurfaceSwitches)(bool* enabled, bool* drawEnabled);
  void (*mouse)(int32_t* x, int32_t* y);
  int32_t (*cursorSprite)();  // -1 none
  int32_t (*stepCount)();
  RoomDrawRect (*appSurfaceRect)();  // in the window; default: the whole back buffer
  void (*viewRegister)(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                       float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                       int32_t cameraId);
  void (*viewUnregister)(int32_t index);
  // The draw builtins' share: the Draw event switch, and a room point in back-buffer pixels through
  // the current view (default: rounded as given).
  void (*setDrawEventEnabled)(bool on);
  void (*roomToBackBuffer)(float x, float y, int32_t* px, int32_t* py);
};
extern RoomDrawHooks g_RoomDrawHooks;

// The assets' share: backgrounds (existence, the tiled draw over a rectangle, and a part for legacy
// tiles) and the particle systems drawn by depth (the highest depth, kNoParticleDepth when none; the
// next depth below one; the systems at one depth). Frames are whole numbers; colours 0x00BBGGRR.
// They sit in a file of their own (draw/room_draw_parts.cpp), so a test program can link its own in
// place of them.
bool RoomDraw_BackgroundExists(int32_t background);
void RoomDraw_BackgroundTiled(int32_t background, float x, float y, float xScale, float yScale, bool htiled,
                              bool vtiled, float left, float top, float width, float height, int32_t blend, float alpha);
void RoomDraw_BackgroundPart(int32_t background, float left, float top, float width, float height, float x, float y,
                             float xScale, float yScale, int32_t blend, float alpha);
float RoomDraw_ParticleMaxDepth();
float RoomDraw_ParticleNextDepthBelow(float depth);
void RoomDraw_ParticlesAtDepth(float depth);
constexpr float kNoParticleDepth = -1000000000.0f;

void RoomDrawHooks_Reset();
// The surface stack emptied again: during the GUI pass the GUI projection is put back.
void RoomDraw_SurfaceTargetsEmptied();

// The application surface's switches as the room drawer keeps them, the views' port scale, the view
// being drawn, the instance being drawn and the GUI settings.
struct RoomDrawState {
  bool usedThisFrame = true;
  int32_t rememberedWidth = -1, rememberedHeight = -1;
  float portScaleX = 1.0f, portScaleY = 1.0f;
  int32_t viewCurrent = 0;
  CInstance* drawInstance = nullptr;
  int32_t guiWidth = -1, guiHeight = -1;
  bool guiMaximise = false;
  float guiMaxScaleX = 1.0f, guiMaxScaleY = 1.0f;
  double guiMaxOffsetX = 2147483648.0, guiMaxOffsetY = 2147483648.0;  // 2^31: not set
  bool inGuiPass = false;
  float guiInverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
extern RoomDrawState g_RoomDraw;

// Start values of the application surface (its size from the archive header) and of the state.
void AppSurface_Reset();

// One frame.
void DrawRoom();
// The shown virtual keys over the finished frame: GUI rectangles (x1, y1, x2, y2 each) mapped onto
// the part of the window the application surface covers, drawn white.
void RoomDraw_VirtualKeys(const int32_t* guiRects, int32_t count);
void DrawTheRoom(const RoomDrawRect& rect);
void Room_PerformDrawEvent(const RoomDrawRect& rect, int32_t sub);
// True when the window was cleared just before the first instance performed.
bool Room_PerformPreDrawEvent(const RoomDrawRect& rect, int32_t sub, bool clearFirst);
void Room_UpdateViews();
void Room_DrawMergedByDepth(const RoomDrawRect& rect);
void Room_DrawInstancesAndParticles(const RoomDrawRect& rect);
void Room_DrawInstances();
// The instance's Draw event, else its sprite. floorSimpleFrame: the untransformed sprite form takes
// the frame rounded down (the merged walks), else toward zero.
void Instance_Draw(CInstance* instance, bool floorSimpleFrame);
// The default draw of the instance's sprite through the sprite slots: the untransformed form (with
// simpleFrame) when the scales are 1, the angle 0, the blend white and the alpha 1 exactly, else the
// general form (with frame).
void Instance_DrawSprite(CInstance* instance, int32_t simpleFrame, int32_t frame);

// Where a surface of this size lands in a window of this size: x, y, width, height.
void AppSurface_TargetRect(int32_t surfaceWidth, int32_t surfaceHeight, int32_t windowWidth, int32_t windowHeight,
                           bool keepAspect, float out[4]);
void AppSurface_DrawToWindow(int32_t surface, int32_t x, int32_t y, int32_t windowWidth, int32_t windowHeight,
                             bool keepAspect, bool resetRenderStates);

void Graphics_SetGUIProjection();
void Graphics_SetGUIView();
// A window point in GUI coordinates through the GUI view's inverse (the one the last GUI pass set).
void RoomDraw_MouseToGui(float x, float y, float* guiX, float* guiY);
// view and inverse: 16 floats each, row vectors.
void Graphics_BuildGUIMatrices(float* view, float* inverse, float* xScale, float* yScale, float* xOffset,
                               float* yOffset);

void Room_ApplyScreenSize();
// Layer games: the default camera shows this rectangle and becomes the active camera.
void Room_SetupViewCamera(float x, float y, float width, float height, float angle);

// The z of the following 2-D vertices: 0 unless 3-D mode is on or the game draws by layers, else the
// depth clamped to -16000..16000.
void RoomDraw_SetDepth(float depth);
