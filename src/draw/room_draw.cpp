/*
 * Draws one frame of the running room. DrawRoom scans the objects for draw events, then takes the
 * frame through Pre-Draw on the window, the views on the application surface, Post-Draw, the
 * stretch of that surface onto the window, the GUI events and the cursor. A view ends up in
 * DrawTheRoom, which leaves layered rooms to the layer code and otherwise draws tiles, instances
 * and particles from the highest depth down. The passes share g_RoomDraw, so order matters: the
 * surface must have its size before Room_UpdateViews derives the port scale, and that scale must
 * exist before the views are placed. The host plugs in through g_RoomDrawHooks, whose defaults
 * stand in until it does.
 */
#include "draw/room_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "archive/archive_header.h"
#include "draw/background.h"
#include "draw/draw_state.h"
#include "draw/layer_draw.h"
#include "draw/sprite.h"
#include "draw/sprite_lookup.h"
#include "gfx/batch.h"
#include "gfx/window_pixel_draw.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/render_state_cache.h"
#include "runtime/matrix.h"
#include "gfx/scene3d_state.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "gfx/gfx_install.h"
#include "room/camera.h"
#include "room/running_room.h"
#include "runtime/gfx_interface.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/instance_ids.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/devtools_interface.h"

RoomDrawState g_RoomDraw;

namespace {

constexpr int32_t kDrawBegin = 72, kDrawEnd = 73, kPreDraw = 76, kPostDraw = 77;
constexpr int32_t kDrawGuiBegin = 74, kDrawGui = 64, kDrawGuiEnd = 75;
// The depth walks stop taking particles once the next particle depth is at or below this.
constexpr float kParticleFloor = -100000000.0f;
// Items are held in front of the background slots, which are drawn at 12000: an instance at depth
// 15000 is drawn at 11000. There is no matching lower limit.
constexpr float kItemDepthCap = 11000.0f;

uint32_t BlackWindow() { return 0; }
// The answer without a host: the application surface exists and is drawn to the window.
void SurfaceOn(bool* enabled, bool* drawEnabled) {
  *enabled = true;
  *drawEnabled = true;
}
void NoMouse(int32_t* x, int32_t* y) { *x = *y = 0; }
int32_t NoCursor() { return -1; }
int32_t NoSteps() { return 0; }
RoomDrawRect WholeBackBuffer() { return RoomDrawRect{0, 0, g_Display.backWidth, g_Display.backHeight}; }
void NoRegister(int32_t, float, float, float, float, float, float, float, float, float, int32_t, int32_t) {}
void NoUnregister(int32_t) {}
void NoDrawSwitch(bool) {}
// Rounds by the current floating-point mode, which by default sends halves to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4.
void RoundPoint(float x, float y, int32_t* px, int32_t* py) {
  *px = static_cast<int32_t>(std::nearbyint(x));
  *py = static_cast<int32_t>(std::nearbyint(y));
}


// The entries are matched by position, so their order must follow the fields of RoomDrawHooks.
// Being constexpr lets the live table below be set up at compile time.
constexpr RoomDrawHooks kHookDefaults{&BlackWindow, &SurfaceOn,    &NoMouse,    &NoCursor,
                                      &NoSteps,     &WholeBackBuffer, &NoRegister, &NoUnregister,
                                      &NoDrawSwitch, &RoundPoint};

// The room's instances from the highest depth down: the active list holds them ascending.
CInstance* FirstByDepth(Room* room) { return room->m_active.tail; }
// The list ascends towards the tail, so the previous link leads to the next lower depth.
CInstance* NextByDepth(CInstance* i) { return i->m_roomPrevious; }

bool Drawable(const CInstance* i) { return !i->m_destroyed && !i->m_deactivated && i->m_visible; }

// Tests the given instance first, so a caller that has just drawn one must step past it before
// calling or it would be drawn again.
CInstance* NextDrawable(CInstance* i) {
  while (i != nullptr && !Drawable(i)) i = NextByDepth(i);
  return i;
}

bool HasEvent(CInstance* i, int32_t sub) { return i->m_object != nullptr && i->m_object->HasEventRecursive(8, sub); }

// During DrawRoom: which draw sub-numbers some object has itself, found once per frame. An instance
// performs an event only through an object that has it, so a walk for an event no object has is
// skipped; most rooms have none of the Begin, End, Pre- and Post-Draw or GUI events.
constexpr int32_t kDrawSubLimit = 80;
struct DrawEventsPresent {
  // False outside DrawRoom, where the table may be stale; MayHaveEvent then answers true and the
  // full check decides.
  bool known = false;
  bool present[kDrawSubLimit] = {};
} g_drawEvents;

// Looks at the objects' own entries without following parents: an inherited event is noted when
// the scan reaches the parent itself. An entry with no event attached does not count.
void NoteDrawEventsPresent() {
  g_drawEvents = DrawEventsPresent{};
  for (int32_t index = 0; index < g_ObjectCount; ++index) {
    const ObjectType* o = ObjectType_Find(index);
    if (o == nullptr) continue;
    const ObjectEventArray& events = o->m_events[8];
    for (int32_t e = 0; e < events.used; ++e) {
      const ObjectEventEntry& entry = events.entries[e];
      if (entry.event != nullptr && entry.sub >= 0 && entry.sub < kDrawSubLimit) g_drawEvents.present[entry.sub] = true;
    }
  }
  g_drawEvents.known = true;
}

// A quick filter that may say yes wrongly, so callers still ask HasEvent. Numbers outside the
// table also get yes, as nothing was recorded for them.
bool MayHaveEvent(int32_t sub) {
  return !g_drawEvents.known || sub < 0 || sub >= kDrawSubLimit || g_drawEvents.present[sub];
}

void SetVisibleRect(const RoomDrawRect& r) { Graphics_SetVisibleRect(r.left, r.top, r.right, r.bottom); }

RoomDrawRect CurrentVisibleRect() {
  return RoomDrawRect{g_Transform.visibleLeft, g_Transform.visibleTop, g_Transform.visibleRight,
                      g_Transform.visibleBottom};
}

void WindowSize(int32_t* w, int32_t* h) {
  *w = g_Display.backWidth;
  *h = g_Display.backHeight;
}

// The hook's top byte is dropped and replaced with full alpha.
void ClearToWindowColour() { Draw_Clear(0xFF000000u | (g_RoomDrawHooks.windowColour() & 0xFFFFFFu)); }

void SetItemDepth(float depth) { RoomDraw_SetDepth(std::min(depth, kItemDepthCap)); }

// A legacy tile whose background exists and whose box meets the visible rectangle.
void DrawTile(const RoomTile& t) {
  if (!RoomDraw_BackgroundExists(t.background)) return;
  // A negative scale puts the far edge before the origin: x 100, width 32 and xscale -1 give x2 =
  // 68. Taking the lower and higher of the two gives the box 68 to 100, which the visibility test
  // needs in that order.
  const float x2 = t.x + static_cast<float>(t.width) * t.xscale;
  const float y2 = t.y + static_cast<float>(t.height) * t.yscale;
  const float left = std::min(t.x, x2), right = std::max(t.x, x2);
  const float top = std::min(t.y, y2), bottom = std::max(t.y, y2);
  const GraphicsTransform& v = g_Transform;
  // The comparisons are strict, so a tile that just touches the edge of the visible rectangle is
  // still drawn.
  if (static_cast<float>(v.visibleLeft) > right || static_cast<float>(v.visibleTop) > bottom ||
      left > static_cast<float>(v.visibleRight) || top > static_cast<float>(v.visibleBottom)) {
    return;
  }
  RoomDraw_BackgroundPart(t.background, static_cast<float>(t.sourceLeft), static_cast<float>(t.sourceTop),
                                     static_cast<float>(t.width), static_cast<float>(t.height), t.x, t.y, t.xscale,
                                     t.yscale, t.blend, t.alpha);
}

// Run twice per view, first for the slots behind the room and then for the foreground ones. The
// rectangle tells the tiling which area to cover.
void DrawBackgroundSlots(const Room* room, bool foreground, const RoomDrawRect& rect) {
  for (const RoomBackground& b : room->m_backgrounds) {
    if (!b.visible || b.foreground != foreground || !RoomDraw_BackgroundExists(b.index)) continue;
    RoomDraw_BackgroundTiled(b.index, b.x, b.y, b.xscale, b.yscale, b.htiled, b.vtiled,
                                        static_cast<float>(rect.left), static_cast<float>(rect.top),
                                        static_cast<float>(rect.right - rect.left),
                                        static_cast<float>(rect.bottom - rect.top), b.blend, b.alpha);
  }
}

// Moves a view to keep a followed instance inside its borders (one axis).
float FollowAxis(float current, float target, float border, float size, float roomSize, float speed) {
  float next = current;
  // Borders that meet or overlap leave no free zone in the middle, so the view is centred on the
  // target.
  if (2.0f * border >= size) {
    next = target - size * 0.5f;
  } else if (current > target - border) {
    next = target - border;
  } else if (target + border > current + size) {
    // With size 640 and border 32, a view at 0 stays put for a target at 500, since 532 is inside.
    // A target at 700 needs 732 visible and gives 700 + 32 - 640 = 92.
    next = target + border - size;
  }
  // The far edge is checked last and wins when the view is larger than the room: size 640 in a
  // room of 400 gives 400 - 640 = -240.
  if (next < 0) next = 0;
  if (next + size > roomSize) next = roomSize - size;
  // The speed limits the move after the room clamp: a wanted move from 0 to 92 at speed 4 gives 4.
  // Speed 0 holds the view still, and a negative speed lets it jump the whole way.
  if (speed >= 0) {
    if (current - next > speed) {
      next = current - speed;
    } else if (next - current > speed) {
      next = current + speed;
    }
  }
  return next;
}

CInstance* FollowedInstance(int32_t followed) {
  CInstance* target = nullptr;
  // Larger numbers are taken as instance ids and the rest as object indices. For an object, the
  // first live instance in its list is followed.
  if (followed > 99999) {
    target = Instance_FindById(followed);
  } else if (ObjectType* o = ObjectType_Find(followed)) {
    for (InstanceListNode* n = o->m_instances.head; n != nullptr; n = n->next) {
      if (n->value != nullptr && !n->value->m_destroyed && !n->value->m_deactivated) {
        target = n->value;
        break;
      }
    }
  }
  // The object search has already skipped dead and deactivated instances; a lookup by id has not,
  // so it is tested here.
  if (target == nullptr || target->m_destroyed || target->m_deactivated) return nullptr;
  return target;
}

// Draws in window pixels and sets just the view matrix, so it relies on the projection that
// Graphics_SetGUIProjection left in place.
void DrawCursor(int32_t windowWidth, int32_t windowHeight) {
  const int32_t sprite = g_RoomDrawHooks.cursorSprite();
  if (sprite < 0 || Sprite_Get(sprite) == nullptr) return;
  Matrix view;
  Matrix_Identity(&view);
  // The projection has its origin in the middle of the window; shifting by half the size puts
  // pixel (0, 0) in the top left corner. The depth of 16000 lies between the projection's planes
  // at 1 and 32000.
  view.at(3, 0) = -static_cast<float>(windowWidth) * 0.5f;
  view.at(3, 1) = -static_cast<float>(windowHeight) * 0.5f;
  view.at(3, 2) = 16000.0f;
  Transform_SetMatrix(kMatrixView, view);
  int32_t mx = 0, my = 0;
  g_RoomDrawHooks.mouse(&mx, &my);
  const bool savedNoCulling = Graphics_SetNoCulling(true);
  // The step count serves as the frame number, so an animated cursor advances with the game's
  // steps and not with the frames drawn.
  Sprite_DrawFrame(sprite, g_RoomDrawHooks.stepCount(), static_cast<float>(mx), static_cast<float>(my), 1.0f, 1.0f,
                   0.0f, 0xFFFFFF, 1.0f);
  Graphics_SetNoCulling(savedNoCulling);
}

}  // namespace

// Set at compile time, so the hooks can be called even from other files' static initialisers.
constinit RoomDrawHooks g_RoomDrawHooks = kHookDefaults;

// A surface target reset that empties the stack during the GUI pass puts the GUI projection back.
void RoomDraw_SurfaceTargetsEmptied() {
  if (g_RoomDraw.inGuiPass) Graphics_SetGUIProjection();
}

void RoomDrawHooks_Reset() { g_RoomDrawHooks = kHookDefaults; }

// Puts the whole drawing state back to its defaults, GUI scaling and remembered surface size
// included, before the surface takes its size from the archive.
void AppSurface_Reset() {
  g_RoomDraw = RoomDrawState{};
  Graphics_ResetApplicationSurfaceSize(static_cast<int32_t>(g_ArchiveHeader.windowWidth),
                                       static_cast<int32_t>(g_ArchiveHeader.windowHeight));
}

// Sets the depth as given; the cap for room items is applied in SetItemDepth, so the background
// passes can go beyond it.
void RoomDraw_SetDepth(float depth) { Graphics_SetDepth(depth); }

// ---------------------------------------------------------------------------------------------
// Instances

namespace {

// The comparisons are exact. The blend is compared with its top byte included, so a stray high bit
// sends the sprite through the full drawing path, which masks that byte off.
bool Untransformed(const CInstance* i) {
  return i->m_imageXScale == 1.0f && i->m_imageYScale == 1.0f && i->m_imageAngle == 0.0f &&
         i->m_imageBlend == 0xFFFFFFu && i->m_imageAlpha == 1.0f;
}

// An instance's own sprite: the untransformed form when nothing changes its image.
void DrawRecord(CSprite* s, const CInstance* i, int32_t simpleFrame, int32_t frame) {
  // The two paths take separate frame numbers because a caller may round the index differently for
  // the simple form.
  if (Untransformed(i)) {
    s->DrawSimple(simpleFrame, i->m_x, i->m_y);
  } else {
    s->Draw(frame, i->m_x, i->m_y, i->m_imageXScale, i->m_imageYScale, i->m_imageAngle,
            static_cast<int32_t>(i->m_imageBlend & 0xFFFFFFu), i->m_imageAlpha);
  }
}

}  // namespace

void Instance_Draw(CInstance* i, bool floorSimpleFrame) {
  if (!Drawable(i)) return;
  // Kept and put back, so when one instance's draw event draws another, the outer one is current
  // again afterwards.
  CInstance* saved = g_RoomDraw.drawInstance;
  g_RoomDraw.drawInstance = i;
  // An object with a Draw event takes over its drawing completely: the sprite is drawn here just
  // when there is no such event.
  if (MayHaveEvent(0) && HasEvent(i, 0)) {
    Perform_Event_Object(i, i, 8, 0);
  } else if (CSprite* s = Sprite_Get(i->m_spriteIndex)) {
    // Rounding down and the cast's cut towards zero differ for negative indices: -0.5 becomes -1
    // with the floor and 0 without it.
    const float simple = floorSimpleFrame ? std::floor(i->m_imageIndex) : i->m_imageIndex;
    DrawRecord(s, i, static_cast<int32_t>(simple), static_cast<int32_t>(i->m_imageIndex));
  }
  g_RoomDraw.drawInstance = saved;
}

void Instance_DrawSprite(CInstance* i, int32_t simpleFrame, int32_t frame) {
  // Unlike Instance_Draw, this neither tests visibility nor performs events, and it leaves the
  // current draw instance alone.
  if (CSprite* s = Sprite_Get(i->m_spriteIndex)) DrawRecord(s, i, simpleFrame, frame);
}

// Merges three sequences that each run from high depth to low: instances, tiles and particle
// depths. The tiles must already be sorted that way, which DrawRoomFrame sees to through SortTiles
// before the views are drawn.
void Room_DrawMergedByDepth(const RoomDrawRect&) {
  Room* room = g_RunRoom;
  if (room == nullptr) return;
  CInstance* inst = NextDrawable(FirstByDepth(room));
  const int32_t tileCount = room->m_tiles != nullptr ? room->m_tileCount : 0;
  int32_t tile = 0;
  // Keeps the tile index on a visible tile or at the end, so the depth comparisons below are not
  // decided by a hidden one.
  auto skipHiddenTiles = [&] {
    while (tile < tileCount && !room->m_tiles[tile].visible) ++tile;
  };
  skipHiddenTiles();
  float particles = RoomDraw_ParticleMaxDepth();
  while (inst != nullptr || tile < tileCount || particles > kParticleFloor) {
    const bool haveTile = tile < tileCount;
    const float tileDepth = haveTile ? room->m_tiles[tile].depth : 0.0f;
    // Ties are settled by which comparisons are strict. With all three at depth 0 the instance is
    // drawn first, then the particles, then the tile, so the tile ends up on top.
    if (particles > kParticleFloor && (inst == nullptr || particles > inst->m_depth) &&
        (!haveTile || particles >= tileDepth)) {
      SetItemDepth(particles);
      RoomDraw_ParticlesAtDepth(particles);
      particles = RoomDraw_ParticleNextDepthBelow(particles);
    } else if (inst == nullptr || (haveTile && tileDepth > inst->m_depth)) {
      SetItemDepth(tileDepth);
      DrawTile(room->m_tiles[tile]);
      ++tile;
      skipHiddenTiles();
    } else {
      // Read before drawing, because the instance's event can destroy it or change its place in
      // the depth list.
      CInstance* next = NextByDepth(inst);
      SetItemDepth(inst->m_depth);
      Instance_Draw(inst, true);
      inst = NextDrawable(next);
    }
  }
  GraphicsFlush();
}

// The walk for rooms without tiles. It keeps the merged walk's tie rule but sets item depths just
// in 3-D mode; otherwise the drawing order alone decides what covers what.
void Room_DrawInstancesAndParticles(const RoomDrawRect&) {
  Room* room = g_RunRoom;
  if (room == nullptr) return;
  CInstance* inst = NextDrawable(FirstByDepth(room));
  float particles = RoomDraw_ParticleMaxDepth();
  auto drawInstance = [&] {
    CInstance* next = NextByDepth(inst);
    if (g_Graphics3D.mode3D) SetItemDepth(inst->m_depth);
    Instance_Draw(inst, true);
    inst = NextDrawable(next);
  };
  while (particles > kParticleFloor) {
    // Written as not below, so an instance at the same depth as the particles goes first and the
    // particles cover it.
    if (inst != nullptr && !(inst->m_depth < particles)) {
      drawInstance();
    } else {
      if (g_Graphics3D.mode3D) SetItemDepth(particles);
      RoomDraw_ParticlesAtDepth(particles);
      particles = RoomDraw_ParticleNextDepthBelow(particles);
    }
  }
  while (inst != nullptr) drawInstance();
}

// The plain walk for rooms with neither tiles nor particles. It passes false to Instance_Draw, so
// the frame index is cut towards zero instead of floored.
void Room_DrawInstances() {
  Room* room = g_RunRoom;
  if (room == nullptr) return;
  for (CInstance* i = FirstByDepth(room); i != nullptr;) {
    CInstance* next = NextByDepth(i);
    if (Drawable(i)) {
      if (g_Graphics3D.mode3D) SetItemDepth(i->m_depth);
      Instance_Draw(i, false);
    }
    i = next;
  }
}

// ---------------------------------------------------------------------------------------------
// Draw events

void Room_PerformDrawEvent(const RoomDrawRect& rect, int32_t sub) {
  // Set before the early returns, so the rectangle takes effect even when no instance has the
  // event.
  SetVisibleRect(rect);
  if (LayerDraw_RoomHasLayers()) {
    LayerDraw_PerformDrawEvent(sub);
    return;
  }
  if (g_RunRoom == nullptr || !MayHaveEvent(sub)) return;
  // Goes through the instances from the highest depth down, taking the next link before the event
  // runs, since the event may alter the list.
  for (CInstance* i = FirstByDepth(g_RunRoom); i != nullptr;) {
    CInstance* next = NextByDepth(i);
    if (Drawable(i) && HasEvent(i, sub)) Perform_Event_Object(i, i, 8, sub);
    i = next;
  }
}

// Returns whether the window was cleared here. DrawRoomFrame uses a false answer to clear before
// Post-Draw instead.
bool Room_PerformPreDrawEvent(const RoomDrawRect& rect, int32_t sub, bool clearFirst) {
  SetVisibleRect(rect);
  if (LayerDraw_RoomHasLayers()) {
    // The layers' walk does not clear: the caller clears before Post-Draw instead.
    LayerDraw_PerformDrawEvent(sub);
    return false;
  }
  if (g_RunRoom == nullptr || !MayHaveEvent(sub)) return false;
  bool cleared = false;
  for (CInstance* i = FirstByDepth(g_RunRoom); i != nullptr;) {
    CInstance* next = NextByDepth(i);
    if (Drawable(i) && HasEvent(i, sub)) {
      // Clears just before the first event that runs, and once: a clear between two events would
      // wipe what the first had drawn.
      if (clearFirst && !cleared) {
        ClearToWindowColour();
        cleared = true;
      }
      Perform_Event_Object(i, i, 8, sub);
    }
    i = next;
  }
  return cleared;
}

// ---------------------------------------------------------------------------------------------
// Views

void Room_UpdateViews() {
  // First moves the views after their targets, then reports them to the host, then derives the
  // port scale. With views off it only withdraws the registrations, and the scale keeps the 1 that
  // DrawRoomFrame gave it.
  Room* room = g_RunRoom;
  if (room == nullptr) return;
  if (!room->m_enableViews) {
    for (int32_t v = 0; v < kRoomViewCount; ++v) g_RoomDrawHooks.viewUnregister(v);
    return;
  }
  for (RoomView& view : room->m_views) {
    if (!view.visible) continue;
    // A layer game's view with a camera moves by the camera's own update.
    if (Version2Mode) {
      if (Camera* camera = CameraManager::GetCamera(view.cameraId)) {
        camera->RunUpdate();
        continue;
      }
    }
    if (view.object < 0) continue;
    CInstance* target = FollowedInstance(view.object);
    if (target == nullptr) continue;
    if (target->m_bboxDirty) target->RefreshBoundingBox();
    // Following works from whole coordinates, so a target drifting from 100.2 to 100.9 does not
    // move the view.
    const float tx = std::floor(target->m_x);
    const float ty = std::floor(target->m_y);
    view.xview = FollowAxis(view.xview, tx, static_cast<float>(view.hborder), view.wview,
                            static_cast<float>(room->m_width), static_cast<float>(view.hspeed));
    view.yview = FollowAxis(view.yview, ty, static_cast<float>(view.vborder), view.hview,
                            static_cast<float>(room->m_height), static_cast<float>(view.vspeed));
  }
  // Ports are any int32 the room or a script gave: their far edges are summed in 64 bits.
  int64_t left = 999999, top = 999999, right = -999999, bottom = -999999;
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    const RoomView& view = room->m_views[v];
    // Withdrawn first for hidden views as well, so a view switched off since the last frame does
    // not stay registered.
    g_RoomDrawHooks.viewUnregister(v);
    if (!view.visible) continue;
    g_RoomDrawHooks.viewRegister(v, static_cast<float>(view.xport), static_cast<float>(view.yport),
                                 static_cast<float>(view.wport), static_cast<float>(view.hport), view.xview,
                                 view.yview, view.wview, view.hview, view.angle, view.surfaceId, view.cameraId);
    left = std::min<int64_t>(left, view.xport);
    top = std::min<int64_t>(top, view.yport);
    right = std::max(right, int64_t{view.xport} + view.wport);
    bottom = std::max(bottom, int64_t{view.yport} + view.hport);
  }
  // No visible view (or ports without extent) keeps the scale it had rather than dividing by zero.
  if (right > left) {
    // Maps the extent of the visible ports onto the application surface. Ports spanning 0 to 640
    // on a surface 1280 wide give a scale of 2, so a port at 320 starts at pixel 640.
    g_RoomDraw.portScaleX = static_cast<float>(g_ApplicationSurface.width) / static_cast<float>(right - left);
  }
  if (bottom > top) {
    g_RoomDraw.portScaleY = static_cast<float>(g_ApplicationSurface.height) / static_cast<float>(bottom - top);
  }
}

// ---------------------------------------------------------------------------------------------
// One view

void DrawTheRoom(const RoomDrawRect& rect) {
  const ProfilerSection section(kSectionDrawTheRoom);
  Room* room = g_RunRoom;
  if (room == nullptr) return;
  SetVisibleRect(rect);
  // With neither 3-D, layer mode nor a room colour, nothing is cleared and the earlier picture
  // stays underneath. When there is a clear, the two bits of 6 go with it, whether or not the
  // colour is included.
  uint32_t flags = 0;
  if (g_Graphics3D.mode3D || Version2Mode) flags |= 6;
  if (room->m_showColour) flags |= 1;
  if (flags != 0) Frame_Clear(0xFF000000u | (static_cast<uint32_t>(room->m_colour) & 0xFFFFFFu), 1.0f, 0, flags | 6);

  Room_PerformDrawEvent(rect, kDrawBegin);
  if (LayerDraw_RoomHasLayers()) {
    LayerDraw_DrawLayers(rect);
  } else {
    // The fixed depths frame the items: backgrounds at 12000 lie behind the item cap of 11000,
    // foregrounds are drawn at -12000, and the Draw End event starts at -13000.
    RoomDraw_SetDepth(12000.0f);
    DrawBackgroundSlots(room, false, rect);
    const bool tiles = room->m_tiles != nullptr && room->m_tileCount > 0;
    const bool instances = room->m_active.head != nullptr;
    const bool particles = RoomDraw_ParticleMaxDepth() > kNoParticleDepth;
    // The merged walk also takes rooms without instances, since it copes with particles alone or
    // with nothing at all. The two simpler walks therefore start with at least one active
    // instance.
    if (tiles || !instances) {
      Room_DrawMergedByDepth(rect);
    } else if (particles) {
      Room_DrawInstancesAndParticles(rect);
    } else {
      Room_DrawInstances();
    }
    RoomDraw_SetDepth(-12000.0f);
    DrawBackgroundSlots(room, true, rect);
    RoomDraw_SetDepth(-13000.0f);
  }
  Room_PerformDrawEvent(rect, kDrawEnd);
}

// ---------------------------------------------------------------------------------------------
// The application surface and the window

void AppSurface_TargetRect(int32_t surfaceWidth, int32_t surfaceHeight, int32_t windowWidth, int32_t windowHeight,
                           bool keepAspect, float out[4]) {
  // The result is x, y, width and height. The whole window is the answer when the aspect is not
  // kept or the surface has no area, which also avoids dividing by zero below.
  out[0] = 0;
  out[1] = 0;
  out[2] = static_cast<float>(windowWidth);
  out[3] = static_cast<float>(windowHeight);
  if (!keepAspect || surfaceWidth <= 0 || surfaceHeight <= 0) return;
  const float aspect = static_cast<float>(surfaceWidth) / static_cast<float>(surfaceHeight);
  const float fitHeight = static_cast<float>(windowWidth) / aspect;
  const float wh = static_cast<float>(windowHeight);
  // The window is too tall, so bars go above and below: a 320 by 240 surface in an 800 by 900
  // window becomes 800 by 600 at y 150.
  if (wh > fitHeight) {
    out[3] = static_cast<float>(windowWidth) * static_cast<float>(surfaceHeight) / static_cast<float>(surfaceWidth);
    out[1] = (wh - out[3]) * 0.5f;
  } else if (wh < fitHeight) {
    // The window is too wide, so bars go at the sides: 320 by 240 in 1920 by 1080 becomes 1440 by
    // 1080 at x 240.
    out[2] = wh * aspect;
    out[0] = (static_cast<float>(windowWidth) - out[2]) * 0.5f;
  }
}

void AppSurface_DrawToWindow(int32_t surface, int32_t x, int32_t y, int32_t windowWidth, int32_t windowHeight,
                             bool keepAspect, bool resetRenderStates) {
  // What is already queued must be drawn with the states it was queued under, before they are
  // changed below.
  GraphicsFlush();
  const Surface* s = Surface_Get(surface);
  if (s == nullptr || Texture_GetDeviceTexture(s->texture) == nullptr || g_Device == nullptr) return;
  if (resetRenderStates) {
    for (uint32_t state : {kDevRS_ZEnable, kDevRS_AlphaTestEnable, kDevRS_AlphaBlendEnable, kDevRS_FogEnable,
                           kDevRS_Lighting, kDevRS_StencilEnable}) {
      // These go straight to the device, so that leftover depth testing, blending, fog or lighting
      // does not affect the copy.
      g_Device->SetRenderState(state, 0);
    }
    g_Device->SetRenderState(kDevRS_CullMode, 1);  // none
  }
  float r[4];
  AppSurface_TargetRect(s->width, s->height, windowWidth, windowHeight, keepAspect, r);
  Surface_DrawStretched(surface, static_cast<float>(x) + r[0], static_cast<float>(y) + r[1], r[2], r[3], 0xFFFFFF,
                        1.0f);
  // The stretched image has to be drawn while the plain states hold, so the queue is emptied
  // before ApplyAll changes them.
  GraphicsFlush();
  if (resetRenderStates) GPUState::ApplyAll();
}

// ---------------------------------------------------------------------------------------------
// GUI

void Graphics_BuildGUIMatrices(float* view, float* inverse, float* xScale, float* yScale, float* xOffset,
                               float* yOffset) {
  // Builds the GUI view matrix and its inverse, 16 floats each, for a projection whose origin is
  // the middle of the window. The scale and offset are also returned on their own.
  int32_t w = 0, h = 0;
  WindowSize(&w, &h);
  const RoomDrawRect r = g_RoomDrawHooks.appSurfaceRect();
  float sx = 1.0f, sy = 1.0f, tx = 0.0f, ty = 0.0f;
  const RoomDrawState& st = g_RoomDraw;
  if (st.guiMaximise) {
    sx = st.guiMaxScaleX;
    sy = st.guiMaxScaleY;
    // An offset of exactly 2147483648 marks one that was not given and counts as 0.
    const double ox = st.guiMaxOffsetX == 2147483648.0 ? 0.0 : st.guiMaxOffsetX;
    const double oy = st.guiMaxOffsetY == 2147483648.0 ? 0.0 : st.guiMaxOffsetY;
    tx = static_cast<float>(ox - std::floor(w * 0.5));
    ty = static_cast<float>(oy - std::floor(h * 0.5));
  } else {
    const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
    // Fits the GUI size to the application surface's rectangle. Its extent matters here but not
    // its position, as the image is taken to be centred. A size of 0 or less keeps the scale at 1.
    if (st.guiWidth > 0) sx = static_cast<float>(rw) / static_cast<float>(st.guiWidth);
    if (st.guiHeight > 0) sy = static_cast<float>(rh) / static_cast<float>(st.guiHeight);
    // For a rectangle 1440 wide and a GUI width of 320, the scale is 4.5 and the offset -720, so
    // GUI x 0 falls on the left edge and 320 on the right.
    tx = static_cast<float>(-std::floor(rw * 0.5));
    ty = static_cast<float>(-std::floor(rh * 0.5));
  }
  // A zero scale would make the inverse meaningless; it keeps 1.
  if (sx == 0.0f) sx = 1.0f;
  if (sy == 0.0f) sy = 1.0f;
  Matrix v;
  Matrix_Identity(&v);
  v.at(0, 0) = sx;
  v.at(1, 1) = sy;
  v.at(3, 0) = tx;
  v.at(3, 1) = ty;
  v.at(3, 2) = 1.0f;
  Matrix inv;
  Matrix_Identity(&inv);
  inv.at(0, 0) = 1.0f / sx;
  inv.at(1, 1) = 1.0f / sy;
  // Takes window pixels counted from the corner, hence the extra half window. In a window 1920
  // wide with scale 4.5 and offset -720 this is -(960 - 720) / 4.5 = -53.33, so pixel 240 maps to
  // 53.33 - 53.33 = 0.
  inv.at(3, 0) = -(static_cast<float>(w) * 0.5f + tx) / sx;
  inv.at(3, 1) = -(static_cast<float>(h) * 0.5f + ty) / sy;
  inv.at(3, 2) = -1.0f;
  std::copy(v.m, v.m + 16, view);
  std::copy(inv.m, inv.m + 16, inverse);
  *xScale = sx;
  *yScale = sy;
  *xOffset = tx;
  *yOffset = ty;
}

void RoomDraw_MouseToGui(float x, float y, float* guiX, float* guiY) {
  // Uses the inverse stored by the latest Graphics_SetGUIView, so between frames the answer
  // follows the layout of the last GUI pass.
  const float* m = g_RoomDraw.guiInverse;  // row vectors: row 3 holds the translation
  *guiX = x * m[0] + y * m[4] + m[12];
  *guiY = x * m[1] + y * m[5] + m[13];
}

void Graphics_SetGUIView() {
  Matrix view;
  float sx = 1, sy = 1, tx = 0, ty = 0;
  Graphics_BuildGUIMatrices(view.m, g_RoomDraw.guiInverse, &sx, &sy, &tx, &ty);
  Transform_SetMatrix(kMatrixView, view);
  int32_t w = 0, h = 0;
  WindowSize(&w, &h);
  const double hw = w * 0.5, hh = h * 0.5;
  // Turns the window's edges back into GUI units and rounds outwards so that partly visible units
  // count. With a half width of 960, scale 4.5 and offset -720, the range is -54 to 374, which
  // takes in the side bars.
  SetVisibleRect(RoomDrawRect{static_cast<int32_t>(std::floor((-hw - tx) / sx)),
                              static_cast<int32_t>(std::floor((-hh - ty) / sy)),
                              static_cast<int32_t>(std::ceil((hw - tx) / sx)),
                              static_cast<int32_t>(std::ceil((hh - ty) / sy))});
}

void Graphics_SetGUIProjection() {
  int32_t w = 0, h = 0;
  WindowSize(&w, &h);
  Graphics_SetViewport(0, 0, w, h);
  Matrix projection;
  // The negative height makes y grow downwards, as in window coordinates.
  Matrix_BuildOrtho(&projection, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
  Transform_SetMatrix(kMatrixProjection, projection);
  Graphics_SetGUIView();
}

// ---------------------------------------------------------------------------------------------
// The frame

namespace {

// Makes, resizes or frees the application surface as its switches and requests say.
void AppSurfaceBookkeeping(bool enabled) {
  // Until its last line, usedThisFrame still holds the previous frame's answer, which is how a
  // change of the switch is noticed.
  RoomDrawState& st = g_RoomDraw;
  if (enabled) {
    // Coming back on after a spell off, the surface gets the size it had before, if one was
    // remembered.
    if (!st.usedThisFrame && st.rememberedWidth > 0 && st.rememberedHeight > 0) {
      Graphics_SetApplicationSurfaceSize(st.rememberedWidth, st.rememberedHeight);
    }
    Graphics_KeepApplicationSurface(g_Display.backWidth, g_Display.backHeight);
  } else {
    // The size is noted just on the frame that turns the surface off; on later frames it must not
    // be overwritten.
    if (st.usedThisFrame) {
      st.rememberedWidth = g_ApplicationSurface.width;
      st.rememberedHeight = g_ApplicationSurface.height;
    }
    Graphics_DropApplicationSurface(g_Display.backWidth, g_Display.backHeight);
  }
  st.usedThisFrame = enabled;
}

// The view area of a whole rectangle from (0, 0): through the default camera in layer games.
void SetWholeViewArea(float width, float height) {
  if (Version2Mode) {
    Room_SetupViewCamera(0, 0, width, height, 0);
  } else {
    Graphics_SetViewArea(0, 0, width, height, 0);
  }
}

void DrawViews(Room* room) {
  if (room->m_enableViews) {
    if (room->m_clearWindowBeforeViews) ClearToWindowColour();
    for (int32_t v = 0; v < kRoomViewCount; ++v) {
      const RoomView& view = room->m_views[v];
      if (!view.visible) continue;
      g_RoomDraw.viewCurrent = v;
      // Put back after the view, so that whatever its drawing leaves in the scale cannot shift the
      // port of the next view.
      const float savedScaleX = g_RoomDraw.portScaleX, savedScaleY = g_RoomDraw.portScaleY;
      bool targetSet = false;
      const Surface* own = view.surfaceId != -1 ? Surface_Get(view.surfaceId) : nullptr;
      // A view with a live surface of its own fills that surface and ignores its port. The queue
      // is emptied first so that earlier drawing stays on the earlier target.
      if (own != nullptr) {
        GraphicsFlush();
        targetSet = Surface_SetTargetExt(0, view.surfaceId);
        Graphics_SetViewport(0, 0, own->width, own->height);
      } else {
        Graphics_SetViewport(static_cast<int32_t>(static_cast<float>(view.xport) * g_RoomDraw.portScaleX),
                             static_cast<int32_t>(static_cast<float>(view.yport) * g_RoomDraw.portScaleY),
                             static_cast<int32_t>(static_cast<float>(view.wport) * g_RoomDraw.portScaleX),
                             static_cast<int32_t>(static_cast<float>(view.hport) * g_RoomDraw.portScaleY));
      }
      // The camera is looked up again after each script: a script may destroy it.
      const int32_t cameraId = view.cameraId;
      // Decided once, before the begin script, so a camera made active here is also deactivated at
      // the end, even if a script destroys it in between.
      const bool viaCamera = Version2Mode && CameraManager::GetCamera(cameraId) != nullptr;
      if (viaCamera) {
        CameraManager::SetActiveCamera(cameraId);
        CameraManager::GetCamera(cameraId)->CallBeginScript();
      }
      if (Camera* camera = viaCamera ? CameraManager::GetCamera(cameraId) : nullptr) {
        camera->Apply();
      } else {
        // Also reached when the begin script destroyed the camera; the view's own area then stands
        // in.
        Graphics_SetViewArea(view.xview, view.yview, view.wview, view.hview, view.angle);
      }
      DrawTheRoom(CurrentVisibleRect());
      if (targetSet) Surface_ResetTarget();
      g_RoomDraw.portScaleX = savedScaleX;
      g_RoomDraw.portScaleY = savedScaleY;
      if (viaCamera) {
        if (Camera* camera = CameraManager::GetCamera(cameraId)) camera->CallEndScript();
        CameraManager::SetActiveCamera(-1);
      }
    }
    GraphicsFlush();
  } else {
    // With views off, the whole room is drawn once over the full application surface, as view 0.
    g_RoomDraw.viewCurrent = 0;
    GraphicsFlush();
    Graphics_SetViewport(0, 0, g_ApplicationSurface.width, g_ApplicationSurface.height);
    SetWholeViewArea(static_cast<float>(room->m_width), static_cast<float>(room->m_height));
    DrawTheRoom(CurrentVisibleRect());
  }
}

}  // namespace

namespace {
void DrawRoomFrame();
}  // namespace

void DrawRoom() {
  const ProfilerSection section(kSectionDrawRoom);
  // Taken afresh for the frame. A draw event that no object had at this point is skipped until the
  // next scan, even if one is added while drawing.
  NoteDrawEventsPresent();
  DrawRoomFrame();
  g_drawEvents.known = false;
}

namespace {

void DrawRoomFrame() {
  RoomDrawState& st = g_RoomDraw;
  // Both start as on, so a hook that leaves them untouched keeps the application surface in use.
  bool enabled = true, drawEnabled = true;
  g_RoomDrawHooks.appSurfaceSwitches(&enabled, &drawEnabled);
  AppSurfaceBookkeeping(enabled);
  const bool used = st.usedThisFrame;

  int32_t ww = 0, wh = 0;
  WindowSize(&ww, &wh);
  const RoomDrawRect window{0, 0, ww, wh};
  // Layer games lay out the pre-draw pass as 2-D.
  Graphics3DSaved preDraw{};
  if (Version2Mode) preDraw = Graphics_Push3DMode(false, Graphics3DSwitch::kViewOnly);
  Graphics_SetViewport(0, 0, ww, wh);
  SetWholeViewArea(static_cast<float>(ww), static_cast<float>(wh));
  st.portScaleX = st.portScaleY = 1.0f;

  Room* room = g_RunRoom;
  // Clearing the window is tied to the application surface being in use; without it the views draw
  // directly to the window.
  const bool clearFirst = room != nullptr && room->m_clearDisplayBuffer && used;
  const bool cleared = Room_PerformPreDrawEvent(window, kPreDraw, clearFirst);
  const bool clearLater = clearFirst && !cleared;
  if (Version2Mode) Graphics_Pop3DMode(preDraw);

  bool targetSet = false;
  // From here to the matching reset the views draw into the application surface. The reset is made
  // just when setting the target succeeded, to keep the target stack balanced.
  if (used) targetSet = Surface_SetTargetExt(0, g_ApplicationSurface.id);
  Room_UpdateViews();
  if (room != nullptr) {
    // Tiles of rooms without layers must be in depth order before the views, as
    // Room_DrawMergedByDepth relies on it.
    if (!LayerDraw_RoomHasLayers()) room->SortTiles();
    DrawViews(room);
  }
  if (targetSet) Surface_ResetTarget();

  const Graphics3DSaved frame = Graphics_Push3DMode(false, Graphics3DSwitch::kViewOnly);
  Graphics_SetViewport(0, 0, ww, wh);
  Graphics_SetViewArea(0, 0, static_cast<float>(ww), static_cast<float>(wh), 0);
  // Post-Draw works in window pixels, so the views' scale is set aside and returned afterwards.
  const float savedScaleX = st.portScaleX, savedScaleY = st.portScaleY;
  st.portScaleX = st.portScaleY = 1.0f;
  // The views are on the application surface at this point and not yet on the window, so this
  // clear does not touch them.
  if (clearLater) ClearToWindowColour();
  Room_PerformDrawEvent(window, kPostDraw);

  if (Surface_TargetDepth() != 0) {
    Error_Display("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
    // The targets left set are taken off now: the frame's end drops the device's bindings, after
    // which they could never be reset and every later frame would fail the same way.
    while (Surface_TargetDepth() != 0 && Surface_ResetTarget()) {
    }
    // This early way out must still undo the 3-D push and reset the current view. The copy to the
    // window and the GUI pass are skipped for this frame.
    Graphics_Pop3DMode(frame);
    st.viewCurrent = 0;
    return;
  }
  st.portScaleX = savedScaleX;
  st.portScaleY = savedScaleY;
  if (Version2Mode) RoomDraw_SetDepth(0);
  // With drawing switched off the surface is still filled but not copied, which leaves showing it
  // to the game.
  if (drawEnabled && used) {
    AppSurface_DrawToWindow(g_ApplicationSurface.id, 0, 0, ww, wh, g_Display.keepAspect, true);
  }

  Graphics_Pop3DMode(frame);
  const Graphics3DSaved guiPass = Graphics_Push3DMode(false, Graphics3DSwitch::kWithDepthTest);
  if (!Version2Mode) RoomDraw_SetDepth(0);

  // While this is set, emptying the surface target stack brings the GUI projection back through
  // RoomDraw_SurfaceTargetsEmptied, so later GUI events keep their layout.
  st.inGuiPass = true;
  Graphics_SetGUIProjection();
  // Taken once, so the three GUI events start from the same rectangle even if one of them changes
  // the visible area.
  const RoomDrawRect gui = CurrentVisibleRect();
  Room_PerformDrawEvent(gui, kDrawGuiBegin);
  Room_PerformDrawEvent(gui, kDrawGui);
  Room_PerformDrawEvent(gui, kDrawGuiEnd);
  st.inGuiPass = false;

  // Comes after the GUI events so that the cursor lies on top of them.
  DrawCursor(ww, wh);

  Graphics_Pop3DMode(guiPass);
  st.viewCurrent = 0;
}

}  // namespace

// Takes four numbers per key, two opposite corners in GUI units, and outlines the keys in window
// pixels.
void RoomDraw_VirtualKeys(const int32_t* guiRects, int32_t count) {
  if (guiRects == nullptr || count <= 0) return;
  int32_t ww = 0, wh = 0;
  WindowSize(&ww, &wh);
  const RoomDrawState& st = g_RoomDraw;
  const float gw = static_cast<float>(st.guiWidth > 0 ? st.guiWidth : ww);
  const float gh = static_cast<float>(st.guiHeight > 0 ? st.guiHeight : wh);
  if (gw <= 0 || gh <= 0) return;
  // The GUI spans the application surface, centred in the window with equal margins.
  const RoomDrawRect surface = g_RoomDrawHooks.appSurfaceRect();
  const float l = static_cast<float>(surface.left), t = static_cast<float>(surface.top);
  // The left margin is taken off twice because the right one is assumed equal: a window of 1920
  // with left 240 spans 1440. With a GUI width of 320, GUI x 160 becomes 160 / 320 * 1440 + 240 =
  // 960, the middle.
  const float spanX = static_cast<float>(ww) - 2 * l;
  const float spanY = static_cast<float>(wh) - 2 * t;
  std::vector<float> corners(static_cast<size_t>(count) * 4);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t* r = guiRects + static_cast<size_t>(i) * 4;
    float* c = corners.data() + static_cast<size_t>(i) * 4;
    c[0] = static_cast<float>(r[0]) / gw * spanX + l;
    c[1] = static_cast<float>(r[1]) / gh * spanY + t;
    c[2] = static_cast<float>(r[2]) / gw * spanX + l;
    c[3] = static_cast<float>(r[3]) / gh * spanY + t;
  }
  DebugOverlay_DrawRectangles(corners.data(), count, 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// Screen size

void Room_SetupViewCamera(float x, float y, float width, float height, float angle) {
  // Points the default camera at the given area and makes it the active one. Without a default
  // camera nothing changes.
  Camera* camera = CameraManager::GetCamera(g_DefaultCamera);
  if (camera == nullptr) return;
  const float cx = x + width * 0.5f, cy = y + height * 0.5f;
  if (camera->Is2D()) {
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(width);
    camera->SetViewHeight(height);
    camera->SetViewAngle(angle);
    camera->Build2DView(cx, cy);
    camera->Apply();
  } else {
    // The angle is in degrees and is turned into radians with its sign reversed; it tilts the
    // camera's up vector.
    const float a = -angle * 0.017453292f;
    Matrix view, projection;
    // The eye stands one view width in front of the room plane. The projection is 1 wide at
    // distance 1, so at distance 640 it covers 640 units across, and a height ratio of 0.75 covers
    // 480 down: exactly the area asked for.
    Matrix_BuildLookAt(&view, Vec3{cx, cy, -width}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(a), std::cos(a), 0.0f});
    Matrix_BuildPerspective(&projection, 1.0f, -(height / width), 1.0f, 32000.0f);
    camera->SetViewMatrix(view.m);
    camera->SetProjectionMatrix(projection.m);
    camera->Apply();
    Graphics_SetViewAreaAndBounds(x, y, width, height, angle);
  }
  CameraManager::SetActiveCamera(camera->GetID());
  camera->Apply();
}

void Room_ApplyScreenSize() {
  // As above, the ports' far edges in 64 bits.
  const Room* room = g_RunRoom;
  if (room == nullptr) return;
  int64_t wide = room->m_width, high = room->m_height;
  if (room->m_enableViews) {
    // With views on, the screen must reach the farthest port edges, starting from a minimum of 8
    // by 8 when no view is visible. Ports at 0 and 640, each 640 wide, give 1280.
    wide = 8;
    high = 8;
    for (const RoomView& v : room->m_views) {
      if (!v.visible) continue;
      wide = std::max(wide, int64_t{v.xport} + v.wport);
      high = std::max(high, int64_t{v.yport} + v.hport);
    }
  }
  // The limit to the display size is applied in 64 bits, before narrowing, so an oversized port
  // edge cannot wrap round.
  const int32_t w = static_cast<int32_t>(std::min<int64_t>(wide, Display_GetWidth()));
  const int32_t h = static_cast<int32_t>(std::min<int64_t>(high, Display_GetHeight()));
  // An unchanged size is left alone, so calling this repeatedly does not set the screen size
  // again.
  if (w == g_Transform.drawWidth && h == g_Transform.drawHeight) return;
  Graphics_SetScreenSize(w, h);
}
