// Surfaces: render targets scripts create, draw into and draw with by id, the application surface
// the room is drawn into, and the stack of target states saved around each surface_set_target.
#pragma once
#include <cstdint>

class TBitmap;

constexpr int32_t kApplicationSurfaceNone = static_cast<int32_t>(0xFEEEDEADu);
constexpr int32_t kSurfaceTargetStackDepth = 36;

struct Surface {
  int32_t id = -1;
  int32_t texture = -1;  // texture table id; -1 while released for a resize
  int32_t width = 0, height = 0;
};

// The application surface: its id (kApplicationSurfaceNone until the room drawer makes it), the
// size it is to have (-1 at start), and a resize scripts asked for, which the room drawer applies.
struct ApplicationSurfaceState {
  int32_t id = kApplicationSurfaceNone;
  int32_t width = -1, height = -1;
  int32_t requestedWidth = 0, requestedHeight = 0;
  bool resizePending = false;
};
extern ApplicationSurfaceState g_ApplicationSurface;
// The size the application surface is to be made at.
void Graphics_SetApplicationSurfaceSize(int32_t width, int32_t height);
// The size at start, with no resize asked for.
void Graphics_ResetApplicationSurfaceSize(int32_t width, int32_t height);
// Made when it has none (at the fallback size when it has no size yet), then resized as asked.
void Graphics_KeepApplicationSurface(int32_t fallbackWidth, int32_t fallbackHeight);
// Freed, its size set to the one given first.
void Graphics_DropApplicationSurface(int32_t width, int32_t height);
// Off: surfaces made from now on get no depth buffer (surface_depth_disable).
extern bool g_SurfaceDepth;

int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
int32_t Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t kind);
Surface* Surface_Get(int32_t id);
bool Surface_Exists(int32_t id);
// The ids of the surface table in ascending order, at most capacity of them; answers how many exist.
int32_t Surface_ListIds(int32_t* ids, int32_t capacity);
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
void Surface_Free(int32_t id, bool force);
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
Surface* Surface_ReleaseTexture(int32_t id);
void FreeAllSurfaces();

bool Surface_SetTargetExt(int32_t slot, int32_t id);
bool Surface_SetTarget(int32_t id);
bool Surface_ResetTarget();
int32_t Surface_TargetDepth();
int32_t Surface_BoundId(int32_t slot);

bool Surface_Draw(int32_t id, float x, float y);
bool Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha);
bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                      float yScale, uint32_t colour, float alpha);
bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha);
bool Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileX, bool tileY,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

TBitmap* Surface_CopyToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// Byte order helpers for saving: BGRA device words to the RGBA bytes PNG wants, and forced opacity.
void Pixels_SwapRB(uint32_t* pixels, int32_t width, int32_t height);
void Pixels_SetOpaque(uint32_t* pixels, int32_t width, int32_t height);

// The surface, draw_surface and screen_save builtins.
void Surface_RegisterFunctions();
