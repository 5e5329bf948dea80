/*
 * Recognises taps, double taps, drags, flicks, pinches and rotations from the frame state's mouse
 * devices, and sends them to instances as gesture events. Each update samples the fingers into
 * touch histories, lets the running gestures advance and queue events, dispatches the queue, and
 * then starts new gestures, which are first processed in the next update. One-finger gestures
 * replace one another as a press becomes clearer; two-finger gestures start from the histories and
 * may run beside them. Distances are judged in inches, so thresholds do not depend on screen
 * density.
 */
#include "input/touch_gestures.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/ds_builders.h"
#include "input/io_state.h"
#include "input/window_mapping.h"
#include "platform/display_sdl.h"
#include "platform/timing.h"
#include "runtime/builtin_variables.h"
#include "runtime/draw_interface.h"
#include "runtime/instance_ids.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object_type.h"

// Times are compared with clock differences in microseconds, distances with inches, flickSpeed
// with inches per second, and angles are in degrees.
GestureSettings g_GestureSettings;

namespace {

// An empty ring has head equal to tail, so one slot stays unused and a history holds at most 63
// samples. At 60 updates a second that is about one second, which limits how far back
// Gestures_StartRotate can look.
constexpr int32_t kRingSize = 64;
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = 0.01745329238474369;
// Slightly below 180 / pi, so reported angles are off in about the eighth digit: half a turn comes
// out near 179.99999.
constexpr double kDegreesPerRadian = 57.2957763671875;
constexpr double kDefaultDpi = 96.0;
constexpr double kOppositeCosine = 0.70710678118654752;  // cos(45 degrees): movements "roughly opposite"
// A finger that has travelled less than this since it went down counts as resting when a pinch is
// judged.
constexpr double kStillInches = 0.001;

// Refreshed at the start of each update, so the conversions made within one update agree with each
// other.
float g_dpiX = static_cast<float>(kDefaultDpi);
float g_dpiY = static_cast<float>(kDefaultDpi);

void ReadDpi() {
  float x = 0;
  float y = 0;
  if (PlatformDisplay_GetDpi(&x, &y)) {
    g_dpiX = x;
    g_dpiY = y;
  } else {
    g_dpiX = g_dpiY = static_cast<float>(kDefaultDpi);
  }
}

double InchesX(double px) { return px / g_dpiX; }
double InchesY(double py) { return py / g_dpiY; }
// Each axis is converted before the length is taken, because the two densities may differ. At 96
// dots per inch on both, 48 pixels across and none down is 0.5 inch.
double InchLength(double dxPixels, double dyPixels) { return std::hypot(InchesX(dxPixels), InchesY(dyPixels)); }

// Button 1 of any mouse device counts as a finger, so the left button of the mouse (device 0)
// makes gestures too.
bool FingerDown(int32_t device) { return Input_GetMouseButtonState(1, device); }
int32_t RawX(int32_t device) { return IO_DeviceWindowX(device); }
int32_t RawY(int32_t device) { return IO_DeviceWindowY(device); }

// Wraps an angle difference into -pi to pi.
double Wrap(double a) {
  while (a > kPi) a -= 2.0 * kPi;
  while (a < -kPi) a += 2.0 * kPi;
  // A difference of 350 degrees comes out as -10, and one of -350 as 10.
  return a;
}

// The direction from one point to another, in inches: 0 straight down, pi / 2 to the right; false
// for coincident points.
bool PairAngle(double x1, double y1, double x2, double y2, double* angle) {
  const double dx = InchesX(x2 - x1);
  const double dy = InchesY(y2 - y1);
  const double length = std::hypot(dx, dy);
  // Leaves *angle untouched, so callers must test the result or supply a starting value.
  if (!(length > 0.0)) return false;
  // The arc cosine covers only 0 to pi, the right-hand half; the line below mirrors it for points
  // to the left, so straight left is 3 pi / 2. The clamp keeps a rounding excess beyond 1 from
  // producing a NaN.
  const double a = std::acos(std::clamp(dy / length, -1.0, 1.0));
  *angle = dx < 0.0 ? 2.0 * kPi - a : a;
  return true;
}

// ---- Touch histories ----

struct TouchSample {
  int64_t time;
  int32_t x, y;
  float ix, iy;  // inches
  float vx, vy;  // inches per second from the previous sample
};

// One finger's contact from press to release. The ring holds the recent samples, while start keeps
// the first one, which the ring would overwrite during a long touch; pinches measure travel from
// it.
struct TouchHistory {
  int32_t device = 0;
  int32_t touchId = 0;
  TouchSample start{};
  TouchSample ring[kRingSize]{};
  int32_t head = 0;  // the next slot to write
  int32_t tail = 0;  // the oldest sample
  bool released = false;
  int64_t releaseTime = 0;

  bool Empty() const { return head == tail; }
  int32_t Newest() const { return Empty() ? -1 : (head + kRingSize - 1) % kRingSize; }
  // The sample before slot i, or -1 when i is the oldest.
  int32_t Previous(int32_t i) const { return i < 0 || i == tail ? -1 : (i + kRingSize - 1) % kRingSize; }

  void Add(int64_t now, int32_t x, int32_t y) {
    TouchSample s{now, x, y, static_cast<float>(InchesX(x)), static_cast<float>(InchesY(y)), 0.0f, 0.0f};
    const int32_t last = Newest();
    // Two samples with the same clock reading would divide by zero, so the velocity stays 0 for
    // the later one.
    if (last >= 0 && now != ring[last].time) {
      const double seconds = static_cast<double>(now - ring[last].time) / 1000000.0;
      s.vx = static_cast<float>((s.ix - ring[last].ix) / seconds);
      s.vy = static_cast<float>((s.iy - ring[last].iy) / seconds);
    }
    ring[head] = s;
    head = (head + 1) % kRingSize;
    if (head == tail) tail = (tail + 1) % kRingSize;  // full: the oldest sample goes
  }
};

// In order of first contact. Gestures keep touch ids rather than pointers, because a history is
// erased one update after its finger lifts.
std::vector<std::unique_ptr<TouchHistory>> g_touches;
// Keeps counting across Gestures_Clear, so an id from before the clear does not match a later
// touch.
int32_t g_nextTouchId = 0;

TouchHistory* FindTouch(int32_t touchId) {
  for (auto& t : g_touches) {
    if (t->touchId == touchId) return t.get();
  }
  return nullptr;
}

void Touches_Update(int64_t now) {
  // Must come before the marking below: a history released in this update then survives until the
  // next one, and the gestures processed in between can still read its device.
  std::erase_if(g_touches, [](const std::unique_ptr<TouchHistory>& t) { return t->released; });
  for (auto& t : g_touches) {
    if (FingerDown(t->device)) {
      t->Add(now, RawX(t->device), RawY(t->device));
    } else {
      // Kept one more step, released, so gestures see the finger go.
      t->released = true;
      t->releaseTime = now;
    }
  }
  // Gives a history to each device that is down and has none. A device pressed again after its old
  // history was erased gets a new touch id, so a two-finger gesture does not mistake it for the
  // earlier finger.
  for (int32_t d = 0; d < kMouseDeviceCount; ++d) {
    if (!FingerDown(d)) continue;
    bool known = false;
    for (auto& t : g_touches) known = known || t->device == d;
    if (known) continue;
    auto t = std::make_unique<TouchHistory>();
    t->device = d;
    t->touchId = g_nextTouchId++;
    t->Add(now, RawX(d), RawY(d));
    t->start = t->ring[t->Newest()];
    g_touches.push_back(std::move(t));
  }
}

// ---- Events ----

struct GestureEvent {
  int32_t kind;
  // Belongs to the queue once queued; ClearQueue destroys it.
  int32_t map;
  std::vector<int32_t> instances;  // as they stood when queued
};
// Stays filled after dispatch. The maps live until the next update or Gestures_Clear empties the
// queue.
std::vector<GestureEvent> g_queue;

void DestroyMap(int32_t id) {
  // The existence test covers a map that was already destroyed, for example during an event.
  if (id >= 0 && DsMap_GetByIndex(id) != nullptr) DsMap_DestroyById(id);
}

// The instance list is copied, so a gesture may change its own list afterwards without affecting
// events already queued. A drag relies on this when it ends in a flick.
void Queue(int32_t kind, int32_t map, const std::vector<int32_t>& instances) {
  g_queue.push_back(GestureEvent{kind, map, instances});
}

void ClearQueue() {
  for (const GestureEvent& e : g_queue) DestroyMap(e.map);
  g_queue.clear();
}

bool Live(const CInstance* i, int64_t serial) {
  // The serial test leaves out an instance created after the pass began, so one made by an event
  // does not take part in the same pass.
  return !i->m_destroyed && !i->m_deactivated && i->m_creationSerial <= serial;
}

// Sends each queued event in two rounds: first to the instances listed with it, then as the global
// variant to the live instances of the objects that have that one, wherever they are in the room.
void DispatchQueue() {
  // Events performed here may not add to the queue being walked: they queue nothing, but walk by
  // index all the same.
  for (size_t k = 0; k < g_queue.size(); ++k) {
    const int32_t kind = g_queue[k].kind;
    // Copied so that the loop holds no reference into g_queue while event code runs.
    const std::vector<int32_t> instances = g_queue[k].instances;
    const int64_t serial = CreationSerial_BeginPass();
    BuiltinVariables_SetEventDataMap(g_queue[k].map);
    for (int32_t id : instances) {
      // Looked up again by id, because an earlier event may have destroyed the instance.
      CInstance* i = Instance_FindById(id);
      if (i == nullptr || !Live(i, serial)) continue;
      ObjectType* object = ObjectType_Find(i->m_objectIndex);
      // Needed as a filter: one list serves several kinds, so an instance collected for its drag
      // end event is also in the list of the drag start.
      if (object == nullptr || !object->HasEventRecursive(EVENT_GESTURE, kind)) continue;
      Perform_Event_Object(i, i, EVENT_GESTURE, kind);
    }
    const EventObjectList* list = EventObjectList_Get(EVENT_GESTURE, kGestureGlobalBase + kind);
    for (int32_t o = 0; list != nullptr && o < list->count; ++o) {
      ObjectType* object = ObjectType_Find(list->items[o]);
      if (object == nullptr) continue;
      for (InstanceListNode* n = object->m_instances.head; n != nullptr;) {
        // Read before the event runs, since the event may take this node out of the list.
        InstanceListNode* next = n->next;
        if (Live(n->value, serial)) Perform_Event_Object(n->value, n->value, EVENT_GESTURE, kGestureGlobalBase + kind);
        n = next;
      }
    }
  }
  // Outside the dispatch there is no event data map; the queued maps are destroyed later and must
  // not stay reachable here.
  BuiltinVariables_SetEventDataMap(-1);
}

// Window point to room point through a view port, or through the views when it is -1.
void ToRoom(int32_t view, int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) {
  *rx = wx;
  *ry = wy;
  // The gesture's own view is tried first, then the views in general. The window point stored
  // above stands as the result if no mapping replaces it.
  if (view < 0 || !ViewPort_WindowToRoom(view, wx, wy, rx, ry)) ViewPort_WindowToRoomAny(wx, wy, rx, ry);
}

void ToGui(double wx, double wy, float* gx, float* gy) {
  g_Draw.mouseToGui(static_cast<float>(wx), static_cast<float>(wy), gx, gy);
}

// Adds one point in three coordinate systems. The room lookup takes whole pixels while the raw
// entry keeps the fraction: a midpoint at 100.5 is looked up at 100 but reported as 100.5.
void AddPoint(int32_t map, const char* room[2], const char* raw[2], const char* gui[2], int32_t view, double wx,
              double wy) {
  int32_t rx = 0;
  int32_t ry = 0;
  ToRoom(view, static_cast<int32_t>(wx), static_cast<int32_t>(wy), &rx, &ry);
  float gx = 0;
  float gy = 0;
  ToGui(wx, wy, &gx, &gy);
  DsMapAddRealV(map, room[0], rx);
  DsMapAddRealV(map, room[1], ry);
  DsMapAddRealV(map, raw[0], wx);
  DsMapAddRealV(map, raw[1], wy);
  DsMapAddRealV(map, gui[0], gx);
  DsMapAddRealV(map, gui[1], gy);
}

// ---- Gestures ----

class CGesture {
 public:
  CGesture(int32_t kind, int64_t now);
  virtual ~CGesture() = default;
  // Called once per update until state is kFinished. lastUpdate is written after the call, so
  // inside it still holds the time of the previous one.
  virtual void Process(int64_t now) = 0;
  virtual bool UsesDevice(int32_t device) const = 0;
  virtual bool UsesTouch(int32_t) const { return false; }
  virtual int32_t FingerCount() const = 0;

  int32_t id;
  int32_t kind;
  // Collected when the gesture sends its first event and mostly reused, so later events reach the
  // same instances even after the finger has left them.
  std::vector<int32_t> instances;
  int32_t state = 0;
  int64_t startTime;
  int64_t lastUpdate;
};

int32_t g_nextGestureId = 0;
// Owned through pointers because Append may run inside Process: the vector can reallocate, but the
// gesture being processed stays where it is.
std::vector<std::unique_ptr<CGesture>> g_gestures;

CGesture::CGesture(int32_t k, int64_t now) : id(g_nextGestureId++), kind(k), startTime(now), lastUpdate(now) {}

void Append(std::unique_ptr<CGesture> g) { g_gestures.push_back(std::move(g)); }

enum : int32_t { kClassUnknown = 0, kClassTap, kClassDoubleTap, kClassDrag, kClassPinch, kClassRotate };
// A finished gesture is skipped by the update and the pairing test, and is erased after the
// dispatch.
constexpr int32_t kFinished = -1;

class CSingleFingerGesture : public CGesture {
 public:
  // The previous point starts equal to the current one, so the first difference is measured from
  // the point given here.
  CSingleFingerGesture(int32_t k, int64_t now, int32_t dev, int32_t x, int32_t y, int32_t sx, int32_t sy)
      : CGesture(k, now), device(dev), curX(x), curY(y), prevX(x), prevY(y), startX(sx), startY(sy) {}
  bool UsesDevice(int32_t d) const override { return d == device; }
  int32_t FingerCount() const override { return 1; }

  void UpdatePosition() {
    // After the finger lifts, the positions and the last movement stay as they were. Release
    // events and the flick speed depend on this.
    if (!FingerDown(device)) return;
    prevX = curX;
    prevY = curY;
    curX = RawX(device);
    curY = RawY(device);
    dx = curX - prevX;
    dy = curY - prevY;
    // The view is settled at the first point that lies in one and then kept, so a drag that leaves
    // its view is still converted through it.
    if (view == -1) view = ViewPort_Find(curX, curY);
  }
  // Still within the drag time and this step's movement at most the drag distance.
  bool StillHeld(int64_t now) const {
    // dx and dy are the movement of the latest update, not the distance from the start; a slow
    // slide ends the hold through the time limit instead.
    return now - startTime <= g_GestureSettings.dragTime && InchLength(dx, dy) <= g_GestureSettings.dragDistance;
  }
  // Builds the map shared by the one-finger events; the caller hands it to Queue. Differences are
  // taken after conversion, separately for room, window and GUI coordinates, so passing the same
  // point twice gives zeros.
  int32_t MakeEventMap(int32_t x, int32_t y, int32_t px, int32_t py) const {
    const int32_t map = CreateDsMap(0);
    DsMapAddRealV(map, "gesture", id);
    DsMapAddRealV(map, "touch", device);
    int32_t rx = 0, ry = 0, rpx = 0, rpy = 0, rsx = 0, rsy = 0;
    ToRoom(view, x, y, &rx, &ry);
    ToRoom(view, px, py, &rpx, &rpy);
    ToRoom(view, startX, startY, &rsx, &rsy);
    float gx = 0, gy = 0, gpx = 0, gpy = 0, gsx = 0, gsy = 0;
    ToGui(x, y, &gx, &gy);
    ToGui(px, py, &gpx, &gpy);
    ToGui(startX, startY, &gsx, &gsy);
    DsMapAddRealV(map, "posX", rx);
    DsMapAddRealV(map, "posY", ry);
    DsMapAddRealV(map, "rawposX", x);
    DsMapAddRealV(map, "rawposY", y);
    DsMapAddRealV(map, "guiposX", gx);
    DsMapAddRealV(map, "guiposY", gy);
    DsMapAddRealV(map, "diffX", rx - rpx);
    DsMapAddRealV(map, "diffY", ry - rpy);
    DsMapAddRealV(map, "rawdiffX", x - px);
    DsMapAddRealV(map, "rawdiffY", y - py);
    DsMapAddRealV(map, "guidiffX", gx - gpx);
    DsMapAddRealV(map, "guidiffY", gy - gpy);
    DsMapAddRealV(map, "rawstartposX", startX);
    DsMapAddRealV(map, "rawstartposY", startY);
    DsMapAddRealV(map, "guistartposX", gsx);
    DsMapAddRealV(map, "guistartposY", gsy);
    DsMapAddRealV(map, "viewstartposX", rsx);
    DsMapAddRealV(map, "viewstartposY", rsy);
    return map;
  }
  // A tap event at the current point with its own instances.
  void QueueTap(int32_t count, int32_t x, int32_t y) {
    const int32_t map = MakeEventMap(x, y, x, y);
    DsMapAddRealV(map, "tapcount", count);
    GestureEvent_CollectInstances(kGestureTap, x, y, &instances, false);
    Queue(kGestureTap, map, instances);
  }

  int32_t device;
  int32_t view = -1;
  int32_t curX, curY, prevX, prevY, startX, startY;
  int32_t dx = 0, dy = 0;
};

// State 0 announces the start and state 1 follows the finger. It is created while the finger is
// down, so a start event is queued before an end event.
class CGestureDrag : public CSingleFingerGesture {
 public:
  CGestureDrag(int64_t now, int32_t dev, int32_t sx, int32_t sy)
      : CSingleFingerGesture(kClassDrag, now, dev, sx, sy, sx, sy) {}
  void Process(int64_t now) override;
};

// The second press of a possible double tap, undecided until the finger lifts or is held too long.
class CGestureDoubleTap : public CSingleFingerGesture {
 public:
  CGestureDoubleTap(int64_t now, int32_t dev, int32_t x, int32_t y)
      : CSingleFingerGesture(kClassDoubleTap, now, dev, x, y, x, y) {}
  void Process(int64_t now) override;
};

// Created when a short press ends. It lives on after the release to see whether another press
// follows.
class CGestureTap : public CSingleFingerGesture {
 public:
  CGestureTap(int64_t now, int32_t dev, int32_t x, int32_t y, int32_t sx, int32_t sy)
      : CSingleFingerGesture(kClassTap, now, dev, x, y, sx, sy) {}
  void Process(int64_t now) override;
  int32_t tapCount = 0;
};

// A press not yet classified: holding or moving turns it into a drag, and lifting first turns it
// into a tap. The replacement is processed in the same update, so no step is lost.
class CGestureUnknown : public CSingleFingerGesture {
 public:
  CGestureUnknown(int64_t now, int32_t dev, int32_t x, int32_t y)
      : CSingleFingerGesture(kClassUnknown, now, dev, x, y, x, y) {}
  void Process(int64_t now) override {
    UpdatePosition();
    if (FingerDown(device)) {
      if (StillHeld(now)) return;
      Append(std::make_unique<CGestureDrag>(now, device, startX, startY));
    } else {
      Append(std::make_unique<CGestureTap>(now, device, curX, curY, startX, startY));
    }
    state = kFinished;
  }
};

// Works in two modes. Without the tapCount setting, the tap event is held back until a double tap
// can be ruled out. With it, the tap is sent at once, and further presses nearby raise the count
// within the same gesture.
void CGestureTap::Process(int64_t now) {
  UpdatePosition();
  const GestureSettings& s = g_GestureSettings;
  const bool down = FingerDown(device);
  // Measured from where the first press went down, not from where it lifted.
  const bool near = InchLength(curX - startX, curY - startY) < s.doubleTapDistance;
  if (!s.tapCount) {
    if (now - startTime <= s.doubleTapTime) {
      if (!down) return;
      if (near) {
        // The second press takes over here without a tap event; the double tap sends the tap later
        // if that press turns into a drag.
        Append(std::make_unique<CGestureDoubleTap>(now, device, curX, curY));
        state = kFinished;
        return;
      }
    }
    QueueTap(1, curX, curY);
    state = kFinished;
    return;
  }
  switch (state) {
    case 0:
      tapCount = 1;
      QueueTap(1, curX, curY);
      // The waiting time for the next press restarts with each tap, so a series may last longer
      // than doubleTapTime as a whole.
      startTime = now;
      state = 1;
      break;
    case 1:
      if (now - startTime > s.doubleTapTime) {
        state = kFinished;
      } else if (down) {
        if (near) {
          startTime = now;
          state = 2;
          // Only the second press also runs a double tap gesture beside this one; a third or later
          // press just raises the count.
          if (tapCount == 1) Append(std::make_unique<CGestureDoubleTap>(now, device, curX, curY));
        } else {
          // A press too far away ends the series. Its finger is then free, so Gestures_StartSingle
          // makes a new gesture for it in the same update.
          state = kFinished;
        }
      }
      break;
    case 2:
      if (down) {
        if (StillHeld(now)) return;
        Append(std::make_unique<CGestureDrag>(now, device, startX, startY));
        state = kFinished;
      } else {
        ++tapCount;
        // Three quick taps in one place send tapcount 1, 2 and 3.
        QueueTap(tapCount, curX, curY);
        startTime = now;
        state = 1;
      }
      break;
    default:
      break;
  }
}

void CGestureDoubleTap::Process(int64_t now) {
  UpdatePosition();
  if (FingerDown(device)) {
    if (StillHeld(now)) return;
    // With the tapCount setting, the tap gesture running alongside already sent its tap and makes
    // the drag itself, so doing either here would duplicate it.
    if (!g_GestureSettings.tapCount) {
      // Held too long or moved: the second press becomes a drag and the first one a plain tap.
      Append(std::make_unique<CGestureDrag>(now, device, startX, startY));
      QueueTap(1, startX, startY);
    }
    state = kFinished;
    return;
  }
  const int32_t map = MakeEventMap(curX, curY, curX, curY);
  GestureEvent_CollectInstances(kGestureDoubleTap, curX, curY, &instances, false);
  Queue(kGestureDoubleTap, map, instances);
  state = kFinished;
}

// Queues the start at the press point, a dragging event for each update with movement, then the
// end and possibly a flick.
void CGestureDrag::Process(int64_t now) {
  UpdatePosition();
  if (state == 0) {
    const int32_t map = MakeEventMap(startX, startY, startX, startY);
    GestureEvent_CollectInstances(kGestureDragStart, startX, startY, &instances, false);
    // The instances for the later kinds are gathered here as well, because dragging and drag end
    // reuse this list without testing positions again.
    for (int32_t k : {kGestureDragging, kGestureDragEnd, kGestureFlick}) {
      GestureEvent_CollectInstances(k, startX, startY, &instances, true);
    }
    Queue(kGestureDragStart, map, instances);
    state = 1;
    return;
  }
  if (state != 1) return;
  if (FingerDown(device)) {
    if (curX != prevX || curY != prevY) Queue(kGestureDragging, MakeEventMap(curX, curY, prevX, prevY), instances);
    return;
  }
  // Two steps on one clock reading have no time between them: no speed rather than a false flick.
  double speed = 0.0;
  if (now > lastUpdate) {
    const double seconds = static_cast<double>(now - lastUpdate) / 1000000.0;
    // Half an inch covered in 20 ms is 0.5 / 0.02 = 25 inches per second.
    speed = InchLength(curX - prevX, curY - prevY) / seconds;
  }
  const bool flick = speed > g_GestureSettings.flickSpeed;
  const int32_t map = MakeEventMap(curX, curY, prevX, prevY);
  DsMapAddRealV(map, "isflick", flick ? 1 : 0);
  Queue(kGestureDragEnd, map, instances);
  if (flick) {
    // Adds the instances under the release point. The drag end above was queued with its own copy
    // of the list, so these additions receive the flick alone.
    GestureEvent_CollectInstances(kGestureFlick, curX, curY, &instances, true);
    Queue(kGestureFlick, MakeEventMap(curX, curY, prevX, prevY), instances);
  }
  state = kFinished;
}

// ---- Two fingers ----

// The newest sample of a history and its predecessor (the newest again when there is none).
struct FingerNow {
  // Valid only while the history exists. A kept copy can still be used in the update in which the
  // finger lifts, because the history is erased no earlier than the next one.
  const TouchHistory* history = nullptr;
  TouchSample newest{};
  TouchSample previous{};
};
bool FindFinger(int32_t touchId, FingerNow* out) {
  const TouchHistory* t = FindTouch(touchId);
  // A finger lifted in this update counts as gone although its history is still there.
  if (t == nullptr || t->released || t->Empty()) return false;
  out->history = t;
  out->newest = t->ring[t->Newest()];
  const int32_t p = t->Previous(t->Newest());
  out->previous = p >= 0 ? t->ring[p] : out->newest;
  return true;
}

class CTwoFingerGesture : public CGesture {
 public:
  CTwoFingerGesture(int32_t k, int64_t now, int32_t a, int32_t b) : CGesture(k, now), touch1(a), touch2(b) {}
  bool UsesDevice(int32_t device) const override {
    for (int32_t id : {touch1, touch2}) {
      // Devices are resolved through the touch ids, so a device whose earlier touch has gone does
      // not match by its number.
      const TouchHistory* t = FindTouch(id);
      if (t != nullptr && t->device == device) return true;
    }
    return false;
  }
  bool UsesTouch(int32_t id) const override { return id == touch1 || id == touch2; }
  int32_t FingerCount() const override { return 2; }

  // The common head of the pinch and rotate maps: ids, devices and each finger's position.
  int32_t BeginMap(const FingerNow& a, const FingerNow& b) const {
    const int32_t map = CreateDsMap(0);
    DsMapAddRealV(map, "gesture", id);
    DsMapAddRealV(map, "touch1", a.history->device);
    DsMapAddRealV(map, "touch2", b.history->device);
    const char* room1[2] = {"posX1", "posY1"};
    const char* raw1[2] = {"rawposX1", "rawposY1"};
    const char* gui1[2] = {"guiposX1", "guiposY1"};
    AddPoint(map, room1, raw1, gui1, view, a.newest.x, a.newest.y);
    const char* room2[2] = {"posX2", "posY2"};
    const char* raw2[2] = {"rawposX2", "rawposY2"};
    const char* gui2[2] = {"guiposX2", "guiposY2"};
    AddPoint(map, room2, raw2, gui2, view, b.newest.x, b.newest.y);
    return map;
  }

  int32_t touch1;
  int32_t touch2;
  // Fixed when the gesture starts: later events report this same midpoint even if the fingers have
  // moved away from it.
  float centreX = 0;
  float centreY = 0;
  int32_t view = -1;
};

class CGesturePinch : public CTwoFingerGesture {
 public:
  CGesturePinch(int64_t now, int32_t a, int32_t b) : CTwoFingerGesture(kClassPinch, now, a, b) {}
  void Process(int64_t now) override;

 private:
  void QueuePinch(int32_t kind, const FingerNow& a, const FingerNow& b, double relative, double absolute) {
    const int32_t map = BeginMap(a, b);
    const char* room[2] = {"midpointX", "midpointY"};
    const char* raw[2] = {"rawmidpointX", "rawmidpointY"};
    const char* gui[2] = {"guimidpointX", "guimidpointY"};
    AddPoint(map, room, raw, gui, view, centreX, centreY);
    DsMapAddRealV(map, "relativescale", relative);
    DsMapAddRealV(map, "absolutescale", absolute);
    Queue(kind, map, instances);
  }
  float startDistance = 0;
  float lastDistance = 0;
  FingerNow lastA{}, lastB{};
};

// Uses the inch positions stored in the samples, so unequal densities across and down do not
// distort the distance.
double FingerDistance(const FingerNow& a, const FingerNow& b) {
  return std::hypot(static_cast<double>(b.newest.ix) - a.newest.ix, static_cast<double>(b.newest.iy) - a.newest.iy);
}

void CGesturePinch::Process(int64_t) {
  FingerNow a;
  FingerNow b;
  // b stays unfilled when the first finger is gone, so both may be read only when this is true.
  const bool both = FindFinger(touch1, &a) && FindFinger(touch2, &b);
  if (state == 0) {
    if (!both) {
      state = kFinished;
      return;
    }
    centreX = static_cast<float>((a.newest.x + b.newest.x) / 2.0);
    centreY = static_cast<float>((a.newest.y + b.newest.y) / 2.0);
    const int32_t cx = static_cast<int32_t>(centreX);
    const int32_t cy = static_cast<int32_t>(centreY);
    GestureEvent_CollectInstances(kGesturePinchIn, cx, cy, &instances, false);
    // One list serves the four pinch kinds; appending skips instances already in it.
    for (int32_t k : {kGesturePinchOut, kGesturePinchStart, kGesturePinchEnd}) {
      GestureEvent_CollectInstances(k, cx, cy, &instances, true);
    }
    startDistance = lastDistance = static_cast<float>(FingerDistance(a, b));
    view = ViewPort_Find(cx, cy);
    lastA = a;
    lastB = b;
    QueuePinch(kGesturePinchStart, a, b, 1.0, 1.0);
    state = 1;
    return;
  }
  if (state != 1) return;
  if (!both) {
    // The map names the fingers' last known positions.
    QueuePinch(kGesturePinchEnd, lastA, lastB, 1.0, 1.0);
    state = kFinished;
    return;
  }
  lastA = a;
  lastB = b;
  const bool moved = a.newest.x != a.previous.x || a.newest.y != a.previous.y || b.newest.x != b.previous.x ||
                     b.newest.y != b.previous.y;
  if (!moved) return;
  const double e = FingerDistance(a, b);
  // With a start distance of 2 inches, 2.5 at the last event and 3 now, the absolute scale is 1.5
  // and the relative one 3 / 2.5 = 1.2, which sends a pinch out.
  const double absolute = startDistance == 0.0f ? 1.0 : e / startDistance;
  if (lastDistance == 0.0f) return;
  const double relative = e / lastDistance;
  lastDistance = static_cast<float>(e);
  if (relative > 1.0) {
    QueuePinch(kGesturePinchOut, a, b, relative, absolute);
  } else if (relative < 1.0) {
    QueuePinch(kGesturePinchIn, a, b, relative, absolute);
  }
}

class CGestureRotate : public CTwoFingerGesture {
 public:
  CGestureRotate(int64_t now, int32_t a, int32_t b) : CTwoFingerGesture(kClassRotate, now, a, b) {}
  void Process(int64_t now) override;

 private:
  void QueueRotate(int32_t kind, const FingerNow& a, const FingerNow& b, double relative) {
    const int32_t map = BeginMap(a, b);
    const char* room[2] = {"pivotX", "pivotY"};
    const char* raw[2] = {"rawpivotX", "rawpivotY"};
    const char* gui[2] = {"guipivotX", "guipivotY"};
    AddPoint(map, room, raw, gui, view, centreX, centreY);
    // Angles are kept in radians and leave in degrees. A positive value is an anticlockwise turn
    // on the screen, since the measured angle grows from straight down towards the right.
    DsMapAddRealV(map, "relativeangle", relative * kDegreesPerRadian);
    DsMapAddRealV(map, "absoluteangle", static_cast<double>(accumulated) * kDegreesPerRadian);
    Queue(kind, map, instances);
  }
  float startAngle = 0;
  float lastAngle = 0;
  // The sum of the wrapped steps, so it can pass a full turn in either direction.
  float accumulated = 0;
  FingerNow lastA{}, lastB{};
};

void CGestureRotate::Process(int64_t) {
  FingerNow a;
  FingerNow b;
  const bool both = FindFinger(touch1, &a) && FindFinger(touch2, &b);
  if (state == 0) {
    if (!both) {
      state = kFinished;
      return;
    }
    centreX = static_cast<float>((a.newest.x + b.newest.x) / 2.0);
    centreY = static_cast<float>((a.newest.y + b.newest.y) / 2.0);
    const int32_t cx = static_cast<int32_t>(centreX);
    const int32_t cy = static_cast<int32_t>(centreY);
    GestureEvent_CollectInstances(kGestureRotating, cx, cy, &instances, false);
    for (int32_t k : {kGestureRotateStart, kGestureRotateEnd}) GestureEvent_CollectInstances(k, cx, cy, &instances, true);
    double angle = 0;
    if (PairAngle(a.newest.x, a.newest.y, b.newest.x, b.newest.y, &angle)) {
      startAngle = lastAngle = static_cast<float>(angle);
    }
    view = ViewPort_Find(cx, cy);
    lastA = a;
    lastB = b;
    QueueRotate(kGestureRotateStart, a, b, 0.0);
    state = 1;
    return;
  }
  if (state != 1) return;
  if (!both) {
    QueueRotate(kGestureRotateEnd, lastA, lastB, 0.0);
    state = kFinished;
    return;
  }
  lastA = a;
  lastB = b;
  double angle = 0;
  // Coincident fingers have no direction: the update sends nothing and lastAngle waits for the
  // next usable one.
  if (!PairAngle(a.newest.x, a.newest.y, b.newest.x, b.newest.y, &angle)) return;
  if (static_cast<float>(angle) == lastAngle) return;
  // Wrapped, so crossing the angle 0 is a small step and not most of a turn.
  const double step = Wrap(angle - lastAngle);
  // Going from 355 to 5 degrees adds 10 here, not -350.
  accumulated = static_cast<float>(accumulated + step);
  lastAngle = static_cast<float>(angle);
  QueueRotate(kGestureRotating, a, b, step);
}

// The pairs of live histories (A before B) that a new two-finger gesture of `kind` may take.
template <typename Try>
void ForEachFreePair(int32_t kind, Try tryPair) {
  for (size_t i = 0; i < g_touches.size(); ++i) {
    for (size_t j = i + 1; j < g_touches.size(); ++j) {
      TouchHistory* a = g_touches[i].get();
      TouchHistory* b = g_touches[j].get();
      if (a->released || b->released || a->Empty() || b->Empty()) continue;
      bool taken = false;
      for (const auto& g : g_gestures) {
        if (g->state == kFinished || g->FingerCount() != 2) continue;
        const bool usesA = g->UsesTouch(a->touchId);
        const bool usesB = g->UsesTouch(b->touchId);
        // A pair is refused if a gesture of this kind already has it, or if a two-finger gesture
        // holds just one of its fingers. A pinch and a rotation may therefore share the same two
        // fingers, while a third finger cannot pair with either of them.
        if ((g->kind == kind && usesA && usesB) || usesA != usesB) taken = true;
      }
      // Called after the scan of g_gestures has ended, because tryPair may append to it; the pairs
      // that follow then see the new gesture.
      if (!taken) tryPair(*a, *b);
    }
  }
}

void Gestures_StartPinch(int64_t now) {
  const GestureSettings& s = g_GestureSettings;
  ForEachFreePair(kClassPinch, [&](const TouchHistory& a, const TouchHistory& b) {
    const TouchSample& na = a.ring[a.Newest()];
    const TouchSample& nb = b.ring[b.Newest()];
    // Travel since the finger went down, in inches, not the movement of the latest update.
    const double m1x = static_cast<double>(na.ix) - a.start.ix;
    const double m1y = static_cast<double>(na.iy) - a.start.iy;
    const double m2x = static_cast<double>(nb.ix) - b.start.ix;
    const double m2y = static_cast<double>(nb.iy) - b.start.iy;
    const double m1 = std::hypot(m1x, m1y);
    const double m2 = std::hypot(m2x, m2y);
    // One finger beyond the distance is enough; the other may rest.
    if (!(m1 > s.pinchDistance) && !(m2 > s.pinchDistance)) return;
    double dx = static_cast<double>(nb.ix) - na.ix;
    double dy = static_cast<double>(nb.iy) - na.iy;
    const double d = std::hypot(dx, dy);
    if (d > 0.0) {
      dx /= d;
      dy /= d;
    } else {
      dx = dy = 0.0;
    }
    // The cosine between finger A's travel and the direction to B: 1 is straight towards B, -1
    // straight away. For B the sign is turned round, because its way to A runs against that
    // direction.
    const double pA = m1 > 0.0 ? (m1x * dx + m1y * dy) / m1 : 0.0;
    const double pB = m2 > 0.0 ? -(m2x * dx + m2y * dy) / m2 : 0.0;
    const double towards = std::cos(s.pinchAngleTowards * kRadiansPerDegree);
    const double away = std::cos(s.pinchAngleAway * kRadiansPerDegree);
    // The larger the permitted angle, the smaller its cosine and the easier the test. The two
    // directions have separate limits.
    const bool aActs = pA > towards || pA < -away;
    const bool bActs = pB > towards || pB < -away;
    const bool aMoved = m1 >= kStillInches;
    const bool bMoved = m2 >= kStillInches;
    bool start = false;
    if (aMoved && bMoved) {
      const double opposite = (m1x * m2x + m1y * m2y) / (m1 * m2);
      // When both fingers move, their paths must differ by more than 135 degrees. Two fingers
      // sliding side by side give about 1 and are refused, even if one of them heads towards the
      // other.
      start = opposite < -kOppositeCosine && (aActs || bActs);
    } else if (aMoved) {
      start = aActs;
    } else if (bMoved) {
      start = bActs;
    }
    if (start) Append(std::make_unique<CGesturePinch>(now, a.touchId, b.touchId));
  });
}

// Walks both histories back from the newest samples and adds up how far the line between the
// fingers turned. The sum has the sign of the reversed walk, which is harmless because only its
// size is compared.
void Gestures_StartRotate(int64_t now) {
  const GestureSettings& s = g_GestureSettings;
  const int64_t cutoff = now - s.rotateTime;
  ForEachFreePair(kClassRotate, [&](const TouchHistory& a, const TouchHistory& b) {
    int32_t i1 = a.Newest();
    int32_t i2 = b.Newest();
    double turn = 0.0;
    double direction = 0.0;  // the sign of the turn once it has one
    double previous = 0.0;
    bool havePrevious = false;
    int64_t reached1 = 0;
    int64_t reached2 = 0;
    bool reachedAny = false;
    while (i1 >= 0 && i2 >= 0) {
      const TouchSample& s1 = a.ring[i1];
      const TouchSample& s2 = b.ring[i2];
      reached1 = s1.time;
      reached2 = s2.time;
      reachedAny = true;
      // Stops once both samples are older than the rotation time.
      if (s1.time < cutoff && s2.time < cutoff) break;
      double angle = 0.0;
      if (PairAngle(s1.x, s1.y, s2.x, s2.y, &angle)) {
        if (havePrevious) {
          const double step = Wrap(angle - previous);
          // The turn changes direction: it would cross back over, or return exactly to, where the
          // walk began (fingers retracing their pixels come back to exactly 0).
          if (direction != 0.0 && (turn + step) * direction <= 0.0) break;
          turn += step;
          if (direction == 0.0 && turn != 0.0) direction = turn > 0.0 ? 1.0 : -1.0;
        }
        previous = angle;
        havePrevious = true;
      }
      // Keeps the two walks level in time by stepping back the history with the newer sample; a
      // finger that went down later simply runs out first and ends the loop.
      if (s1.time == s2.time) {
        i1 = a.Previous(i1);
        i2 = b.Previous(i2);
      } else if (s1.time > s2.time) {
        i1 = a.Previous(i1);
      } else {
        i2 = b.Previous(i2);
      }
    }
    // The walk must have reached back at least rotateTime. A touch that is too young, or a turn
    // that reversed within that time, starts nothing.
    if (!reachedAny || std::min(reached1, reached2) > cutoff) return;
    if (!(std::fabs(turn) > s.rotateAngle * kRadiansPerDegree)) return;
    Append(std::make_unique<CGestureRotate>(now, a.touchId, b.touchId));
  });
}

void Gestures_StartSingle(int64_t now) {
  for (int32_t d = 0; d < kMouseDeviceCount; ++d) {
    if (!FingerDown(d)) continue;
    bool used = false;
    // Two-finger gestures count too, so a finger held by a pinch gets no new one-finger gesture;
    // one it already had goes on.
    for (const auto& g : g_gestures) used = used || (g->state != kFinished && g->UsesDevice(d));
    if (!used) Append(std::make_unique<CGestureUnknown>(now, d, RawX(d), RawY(d)));
  }
}

}  // namespace

// Lists the live instances whose object has this gesture event and whose shape contains the window
// point, converted to the room.
void GestureEvent_CollectInstances(int32_t kind, int32_t windowX, int32_t windowY, std::vector<int32_t>* list,
                                   bool append) {
  if (!append) list->clear();
  int32_t rx = windowX;
  int32_t ry = windowY;
  ViewPort_WindowToRoomAny(windowX, windowY, &rx, &ry);
  const int64_t serial = CreationSerial_BeginPass();
  const EventObjectList* objects = EventObjectList_Get(EVENT_GESTURE, kind);
  for (int32_t k = 0; objects != nullptr && k < objects->count; ++k) {
    ObjectType* object = ObjectType_Find(objects->items[k]);
    if (object == nullptr) continue;
    for (InstanceListNode* n = object->m_instances.head; n != nullptr; n = n->next) {
      CInstance* i = n->value;
      if (!Live(i, serial) || !i->CollisionPoint(static_cast<float>(rx), static_cast<float>(ry), true)) continue;
      // Keeps an instance from being entered twice when lists for several kinds are merged, so
      // that it receives an event once.
      if (append && std::find(list->begin(), list->end(), i->m_id) != list->end()) continue;
      list->push_back(i->m_id);
    }
  }
}

// The order matters: the last update's maps are freed, the fingers sampled, the gestures advanced,
// and only then does event code run, so it does not run while g_gestures is being walked.
void Gestures_UpdateAt(int64_t now) {
  ReadDpi();
  ClearQueue();
  Touches_Update(now);
  // Gestures appended while the list is walked (a tap replacing an unknown press) are processed in
  // the same pass.
  for (size_t k = 0; k < g_gestures.size(); ++k) {
    CGesture* g = g_gestures[k].get();
    if (g->state == kFinished) continue;
    g->Process(now);
    g->lastUpdate = now;
  }
  DispatchQueue();
  std::erase_if(g_gestures, [](const std::unique_ptr<CGesture>& g) { return g->state == kFinished; });
  // Comes after the erasing, so a finger whose gesture has just finished but which is still down
  // gets a new one at once.
  Gestures_StartSingle(now);
  Gestures_StartPinch(now);
  Gestures_StartRotate(now);
}

void Gestures_Update() { Gestures_UpdateAt(Timing_Time()); }

// Drops everything without sending end events, and destroys the maps of the last dispatch.
void Gestures_Clear() {
  ClearQueue();
  g_gestures.clear();
  g_touches.clear();
}

void Gestures_PixelsPerInch(float* x, float* y) {
  ReadDpi();
  *x = g_dpiX;
  *y = g_dpiY;
}

int32_t Gestures_HistoryCount() { return static_cast<int32_t>(g_touches.size()); }
int32_t Gestures_GestureCount() { return static_cast<int32_t>(g_gestures.size()); }
