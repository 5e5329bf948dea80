/*
 * Finds and runs the handlers for events on instances. Most dispatchers walk the objects listed
 * for an event and hand each eligible instance to Perform_Event_Object, which passes through the
 * room-change filter in Perform_Event_Checked to PerformEvent, where the handler is looked up and
 * executed. Timelines walk the room's active list instead and run moments through
 * Perform_Event_TimeLine. The running event is kept in g_EventContext, saved and restored around
 * each handler, and Event_PerformInherited reads it to continue at the parent. Handlers may change
 * nearly everything a walk depends on, so the loops save their next pointer first.
 */
#include "world/event_dispatch.h"

#include <cmath>

#include "world/world_room.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/timeline.h"
#include "world/world_interface.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/devtools_interface.h"

int32_t g_EventRecursionDepth = 0;

namespace {

constexpr float kPiSingle = 3.1415927410125732f;

// The constructor stamps each instance with the serial current at that time. For a pass with
// serial 7, an instance stamped 7 is let in and one stamped 8 waits for a later pass.
bool Eligible(const CInstance* instance, int64_t serial) {
  return !instance->m_destroyed && !instance->m_deactivated && instance->m_creationSerial <= serial;
}

// The walk over the objects listed for (type, number): each listed object's own instances that
// the rule lets in. Every object that has the event, itself or through a parent, is listed, so each
// instance is reached exactly once.
template <typename Rule, typename Fn>
void ForEachListed(int32_t type, int32_t number, Rule eligible, Fn fn) {
  const EventObjectList* list = EventObjectList_Get(type, number);
  if (list == nullptr) return;
  // Indexed reads: a handler may rebuild the lists (object_set_parent).
  for (int32_t k = 0; k < list->count; ++k) {
    ObjectType* object = ObjectType_Find(list->items[k]);
    if (object == nullptr) continue;
    for (InstanceListNode* n = object->m_instances.head; n != nullptr;) {
      // Read before fn runs, because the handler may take this instance out of the object's list.
      InstanceListNode* next = n->next;
      CInstance* instance = n->value;
      if (eligible(instance)) fn(instance);
      n = next;
    }
  }
}

// One dispatch pass: deactivated instances and those made after the pass began are passed over.
template <typename Fn>
void ForEachListedInstance(int32_t type, int32_t number, int64_t serial, Fn fn) {
  ForEachListed(type, number, [serial](const CInstance* i) { return Eligible(i, serial); }, fn);
}

bool HasSpriteOrMask(const CInstance* i) {
  return Instance_SpriteExists(i->m_spriteIndex) || Instance_SpriteExists(i->m_maskIndex);
}

struct Point {
  float x;
  float y;
};

// The upright box is always compared first. The corners and edges matter only when marker is not
// 0, and marker 0 says the box alone describes the view.
struct ViewShape {
  int32_t left, top, right, bottom;
  Point corners[4];
  Point edges[4];
  float marker;
};

// The cross product of edge k with the vector from its corner to p; its sign tells the side. With
// corners (0,100), (100,100), (100,0), (0,0), edge 0 is (100,0): the inner point (50,50) gives 100
// * (50 - 100) = -5000, the outer point (50,150) gives 5000, and a point on the line gives 0.
float EdgeValue(const ViewShape& v, int32_t k, Point p) {
  return v.edges[k].x * (p.y - v.corners[k].y) - v.edges[k].y * (p.x - v.corners[k].x);
}

void BoundCorners(ViewShape* v) {
  float l = v->corners[0].x, r = l, t = v->corners[0].y, b = t;
  for (const Point& c : v->corners) {
    l = std::fmin(l, c.x);
    r = std::fmax(r, c.x);
    t = std::fmin(t, c.y);
    b = std::fmax(b, c.y);
  }
  // The casts drop the fraction toward zero, so 10.7 becomes 10 and -10.7 becomes -10.
  v->left = static_cast<int32_t>(l);
  v->top = static_cast<int32_t>(t);
  v->right = static_cast<int32_t>(r);
  v->bottom = static_cast<int32_t>(b);
  for (int32_t k = 0; k < 4; ++k) {
    const Point& a = v->corners[k];
    // The modulo closes the outline: edge 3 runs from corner 3 back to corner 0.
    const Point& c = v->corners[(k + 1) % 4];
    v->edges[k] = Point{c.x - a.x, c.y - a.y};
  }
}

ViewShape ComputeViewShape(const RoomView& view) {
  ViewShape v{};
  if (Version2Mode) {
    float m[16];
    if (!g_World.viewCameraInverseViewProj(view.cameraId, m)) return v;
    const Point clip[4] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int32_t k = 0; k < 4; ++k) {
      // Multiplies the clip point (x, y, 0, 1) by the matrix and keeps only x and y; there is no
      // divide by w.
      v.corners[k] = Point{clip[k].x * m[0] + clip[k].y * m[4] + m[12], clip[k].x * m[1] + clip[k].y * m[5] + m[13]};
    }
    BoundCorners(&v);
    // Any value but 0 turns on the edge tests, so a camera's view goes through them even when it
    // is not turned.
    v.marker = -1;
    return v;
  }
  if (view.angle <= 0.0001f) {
    // A room's or a script's view may lie past the int range: its edges are held to it.
    v.left = Real_HoldInt32(std::nearbyint(view.xview));
    v.top = Real_HoldInt32(std::nearbyint(view.yview));
    // The far edge is rounded from the sum, not added to the rounded near edge. With the default
    // rounding mode, xview 10.4 and wview 100.4 give left 10 and right 111.
    v.right = Real_HoldInt32(std::nearbyint(view.xview + view.wview));
    v.bottom = Real_HoldInt32(std::nearbyint(view.yview + view.hview));
    return v;
  }
  // Degrees to radians, then the corners turn about the view's centre. A 200 by 100 view at (0,0)
  // turned by 90 has centre (100,50), and its first offset (-100,50) lands at about (50,-50).
  const float t = view.angle * kPiSingle / 180.0f;
  const float hw = view.wview / 2, hh = view.hview / 2;
  const float cx = view.xview + hw, cy = view.yview + hh;
  const float c = std::cos(t), s = std::sin(t);
  const Point offsets[4] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
  for (int32_t k = 0; k < 4; ++k) {
    v.corners[k] = Point{cx + offsets[k].x * c - offsets[k].y * s, cy + offsets[k].x * s + offsets[k].y * c};
  }
  BoundCorners(&v);
  v.marker = view.angle;
  return v;
}

void BoxCorners(const CInstance* i, Point out[4]) {
  const auto l = static_cast<float>(i->m_bboxLeft), t = static_cast<float>(i->m_bboxTop);
  const auto r = static_cast<float>(i->m_bboxRight), b = static_cast<float>(i->m_bboxBottom);
  out[0] = Point{l, t};
  out[1] = Point{r, t};
  out[2] = Point{r, b};
  out[3] = Point{l, b};
}

// True when nothing of the instance lies in the view. It looks for a separating line: first the
// sides of the two upright boxes, then the view's own four edges. Without a sprite or mask, the
// instance's position stands in for its box.
bool OutsideView(CInstance* i, const ViewShape& v) {
  const bool box = HasSpriteOrMask(i);
  if (box) {
    i->RefreshBoundingBox();
    if (i->m_bboxRight < v.left || i->m_bboxLeft > v.right || i->m_bboxBottom < v.top || i->m_bboxTop > v.bottom) {
      return true;
    }
  } else if (i->m_x < v.left || i->m_x > v.right || i->m_y < v.top || i->m_y > v.bottom) {
    return true;
  }
  if (v.marker == 0) return false;
  Point corners[4];
  BoxCorners(i, corners);
  for (int32_t k = 0; k < 4; ++k) {
    bool beyond = true;
    if (box) {
      // All four corners must lie on or past the same edge. Touching the edge counts as beyond,
      // since 0 passes the test.
      for (const Point& p : corners) beyond = beyond && EdgeValue(v, k, p) >= 0;
    } else {
      beyond = EdgeValue(v, k, Point{i->m_x, i->m_y}) >= 0;
    }
    if (beyond) return true;
  }
  return false;
}

// True when the instance's box overlaps the view and also reaches its border. Boxes wholly apart
// from the view are turned away first.
bool OnViewBoundary(CInstance* i, const ViewShape& v) {
  i->RefreshBoundingBox();
  if (i->m_bboxRight < v.left || i->m_bboxLeft > v.right || i->m_bboxBottom < v.top || i->m_bboxTop > v.bottom) {
    return false;
  }
  if (v.marker == 0) {
    // For a view from 0 to 100 on both axes, a box from 90 to 110 across meets the right side and
    // counts, while one from 10 to 20 on both axes is wholly inside and does not.
    return i->m_bboxRight >= v.right || i->m_bboxLeft <= v.left || i->m_bboxBottom >= v.bottom || i->m_bboxTop <= v.top;
  }
  Point corners[4];
  BoxCorners(i, corners);
  bool someOutside = false;
  for (int32_t k = 0; k < 4; ++k) {
    bool someInside = false;
    for (const Point& p : corners) {
      const float d = EdgeValue(v, k, p);
      someInside = someInside || d < 0;
      someOutside = someOutside || d > 0;
    }
    // No corner strictly inside this edge means the edge separates the box from the view, so they
    // do not overlap. Otherwise one corner strictly beyond some edge is enough for the final
    // answer.
    if (!someInside) return false;
  }
  return someOutside;
}

}  // namespace

int32_t Event_PendingRoomChange() {
  return g_Services.pendingRoomChange();
}

void Perform_Event_Object(CInstance* self, CInstance* other, int32_t type, int32_t number) {
  if (self == nullptr) return;
  Perform_Event_Checked(self, other, self->m_objectIndex, type, number);
}

// Filters events while a room change is pending: they pass only if self or the room is persistent,
// and then only for the five types named below, so a persistent instance still gets its alarm but
// not its step. Cleanup skips that filter and is dropped only on a pending error. The object is
// separate from self so that an inherited call can start the lookup at a parent.
void Perform_Event_Checked(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number) {
  if (type == EVENT_CLEANUP) {
    if (g_ErrorState.pendingError) return;
  } else if (Event_PendingRoomChange() != -1) {
    const bool persistent =
        (self != nullptr && self->m_persistent) || (g_WorldRoom != nullptr && g_WorldRoom->m_persistent);
    if (!persistent) return;
    if (type != EVENT_CREATE && type != EVENT_DESTROY && type != EVENT_ALARM && type != EVENT_OTHER &&
        type != EVENT_PRECREATE) {
      return;
    }
  }
  PerformEvent(self, other, object, type, number);
}

CEvent* Event_Find(int32_t object, int32_t type, int32_t number, int32_t* owner) {
  ObjectType* o = ObjectType_Find(object);
  if (o == nullptr) return nullptr;
  ObjectType* found = nullptr;
  CEvent* e = ObjectType_FindEvent(o, type, number, &found);
  // owner is written only when a handler is found; otherwise the caller's value stays.
  if (e != nullptr && owner != nullptr) *owner = found->m_index;
  return e;
}

// Applies no room-change filter, so callers who need it must come through Perform_Event_Checked.
void PerformEvent(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number) {
  int32_t owner = object;
  CEvent* handler = Event_Find(object, type, number, &owner);
  if (handler == nullptr) return;
  // Counts only nested handlers that exist: 32 may be active at once, and the 33rd is reported and
  // not run. Each way out lowers the count again, or later events would hit the limit too early.
  if (++g_EventRecursionDepth > kEventRecursionLimit) {
    Error_Report("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting", true);
    --g_EventRecursionDepth;
    return;
  }
  // The context holds the object that owns the handler, not the one asked for. If a child without
  // the event uses its parent's handler, event_inherited must go on to the grandparent; starting
  // from the child would run the same handler again.
  const EventContext saved = Event_PushContext(EventContext{owner, type, number});
  handler->Execute(self, other);
  --g_EventRecursionDepth;
  Event_PopContext(saved);
}

void Perform_Event_All(int32_t type, int32_t number) {
  if (Event_PendingRoomChange() != -1 || g_WorldRoom == nullptr) return;
  for (CInstance* i = g_WorldRoom->m_active.head; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    // No serial limits this walk, so an instance made by a handler can be reached too if it is
    // linked further along.
    if (!i->m_destroyed && !i->m_deactivated) Perform_Event_Checked(i, i, i->m_objectIndex, type, number);
    i = next;
  }
}

void Perform_Event_TimeLine(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
  if (Event_PendingRoomChange() != -1) return;
  CTimeLine* tl = TimeLine_Data(timeline);
  if (tl == nullptr) return;
  const TimeLineEntry entry = tl->GetMomentEvent(moment);
  if (entry == 0) return;
  // moment is an index into the timeline, while the context carries that moment's time as the
  // event number and the timeline's index as the object.
  const EventContext saved = Event_PushContext(EventContext{timeline, EVENT_TIMELINE, tl->GetMomentTime(moment)});
  if (TimeLineEntry_IsScript(entry)) {
    RValue result;
    Value_Clear(&result);
    Script_RunWithArgs(TimeLineEntry_Script(entry), self, other, 0, &result, ScriptArguments{0, nullptr});
    Value_Free(&result);
  } else {
    TimeLineEntry_Event(entry)->Execute(self, other);
  }
  Event_PopContext(saved);
}

void Event_PerformInherited(CInstance* self, CInstance* other) {
  const ObjectType* current = ObjectType_Find(g_EventContext.objectIndex);
  if (current == nullptr || current->m_parent < 0 || !Object_Exists(current->m_parent)) return;
  // Goes back through the filter, so a room change requested earlier in the running handler can
  // stop the parent's handler. No parent, or one that does not exist, means nothing happens.
  Perform_Event_Checked(self, other, current->m_parent, g_EventContext.eventType, g_EventContext.eventNumber);
}

void HandleStep(int32_t kind) {
  const ProfilerSection section(kSectionHandleStep);
  const int64_t serial = CreationSerial_BeginPass();
  ForEachListedInstance(EVENT_STEP, kind, serial,
                        [kind](CInstance* i) { Perform_Event_Object(i, i, EVENT_STEP, kind); });
}

void HandleAlarm() {
  const ProfilerSection section(kSectionHandleAlarm);
  // One serial serves all alarms, so an instance created by the alarm 0 handler does not start
  // counting alarm 1 in this same pass.
  const int64_t serial = CreationSerial_BeginPass();
  for (int32_t a = 0; a < kAlarmCount; ++a) {
    ForEachListedInstance(EVENT_ALARM, a, serial, [a](CInstance* i) {
      // An alarm set to 3 goes to 2, 1 and then 0, firing on the third pass. The next pass takes
      // it from 0 to -1, where it rests, so it fires once.
      if (i->m_alarm[a] >= 0) {
        --i->m_alarm[a];
        if (i->m_alarm[a] == 0) Perform_Event_Object(i, i, EVENT_ALARM, a);
      }
    });
  }
}

void HandleTimeLines() {
  const int64_t serial = CreationSerial_BeginPass();
  if (g_WorldRoom == nullptr) return;
  for (CInstance* i = g_WorldRoom->m_active.head; i != nullptr;) {
    CInstance* nextInstance = i->m_roomNext;
    const int32_t index = i->m_timelineIndex;
    CTimeLine* tl = index >= 0 ? TimeLine_Data(index) : nullptr;
    if (!Eligible(i, serial) || !i->m_timelineRunning || tl == nullptr || tl->GetMomentCount() == 0) {
      i = nextInstance;
      continue;
    }
    // Copied before any moment runs, so a handler that changes the position or speed does not
    // alter the range being walked.
    const float position = i->m_timelinePosition;
    const float speed = i->m_timelineSpeed;
    // A moment may delete the timeline; the pass stops running its moments then.
    auto perform = [&](int32_t m) {
      if (TimeLine_Data(index) != tl) return false;
      Perform_Event_TimeLine(i, i, index, m);
      return true;
    };
    float target = position;
    if (speed > 0) {
      target = position + speed;
      // Runs the moments in [position, target). With moments at 0 and 1 and speed 1, the pass from
      // 0 runs only the first and the pass from 1 runs the second, so a moment on the border runs
      // once.
      const int32_t end = tl->FindFirstAtOrAfter(target);
      for (int32_t m = tl->FindFirstAtOrAfter(position); m < end && perform(m); ++m) {
      }
    } else if (speed < 0) {
      // Moments in (target, position], latest first.
      target = position + speed;
      const int32_t end = tl->FindLastAtOrBefore(target);
      for (int32_t m = tl->FindLastAtOrBefore(position); m > end && perform(m); --m) {
      }
    } else {
      // With no speed, only a position set from outside makes progress: moments from the previous
      // position up to the new one run. Once previous has caught up, the range is empty.
      const int32_t end = tl->FindFirstAtOrAfter(position);
      for (int32_t m = tl->FindFirstAtOrAfter(i->m_timelinePrevious); m < end && perform(m); ++m) {
      }
    }
    // Advances only if no moment moved the position, so a handler's own jump wins over the step.
    if (i->m_timelinePosition == position) i->m_timelinePosition = target;
    i->m_timelinePrevious = position;
    if (i->m_timelineLoop) {
      // Looked up again, since a moment may have deleted the timeline or changed its moments.
      CTimeLine* now = TimeLine_Data(index);
      if (now != nullptr && now->GetMomentCount() > 0) {
        const auto last = static_cast<float>(now->GetMomentTime(now->GetMomentCount() - 1));
        // Passing the last moment, not reaching it, wraps. With the last at 10 and speed 1,
        // position 10 is kept, the next pass runs that moment, reaches 11 and returns to 0.
        if (speed >= 0 && i->m_timelinePosition > last) i->m_timelinePosition = 0;
        if (speed < 0 && i->m_timelinePosition < 0) i->m_timelinePosition = last;
      }
    }
    i = nextInstance;
  }
}

void HandleOther() {
  const ProfilerSection section(kSectionHandleOther);
  WorldRoom* room = g_WorldRoom;
  if (room == nullptr) return;
  const auto width = static_cast<float>(room->m_width), height = static_cast<float>(room->m_height);

  int64_t serial = CreationSerial_BeginPass();
  ForEachListedInstance(EVENT_OTHER, 0, serial, [&](CInstance* i) {
    bool outside;
    if (HasSpriteOrMask(i)) {
      i->RefreshBoundingBox();
      outside = i->m_bboxRight < 0 || i->m_bboxLeft > width || i->m_bboxBottom < 0 || i->m_bboxTop > height;
    } else {
      outside = i->m_x < 0 || i->m_x > width || i->m_y < 0 || i->m_y > height;
    }
    if (!outside) {
      i->m_outsideRoomReported = false;
      return;
    }
    // Fires once per departure: the flag holds the event back until the instance has been seen
    // inside again. A box that only touches the room's border still counts as inside.
    if (!i->m_outsideRoomReported) Perform_Event_Object(i, i, EVENT_OTHER, 0);
    i->m_outsideRoomReported = true;
  });

  serial = CreationSerial_BeginPass();
  ForEachListedInstance(EVENT_OTHER, 1, serial, [&](CInstance* i) {
    bool crossing;
    if (HasSpriteOrMask(i)) {
      i->RefreshBoundingBox();
      // There is no flag here, so the event repeats on every pass while any side is past the
      // border.
      crossing = i->m_bboxLeft < 0 || i->m_bboxRight > width || i->m_bboxTop < 0 || i->m_bboxBottom > height;
    } else {
      crossing = i->m_x < 0 || i->m_x > width || i->m_y < 0 || i->m_y > height;
    }
    if (crossing) Perform_Event_Object(i, i, EVENT_OTHER, 1);
  });

  if (!room->m_enableViews) return;
  // Shapes are computed before any view handler runs, so a handler that moves a view does not
  // affect the tests of this pass.
  ViewShape shapes[kRoomViewCount];
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    if (room->m_views[v].visible) shapes[v] = ComputeViewShape(room->m_views[v]);
  }
  // Each view group reads the serial once for all eight views.
  serial = CreationSerial_BeginPass();
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    // Checked again for each view, because a handler may have switched rooms or hidden the view.
    // The room comparison comes first so that the old room is not read after a switch.
    if (g_WorldRoom != room || !room->m_views[v].visible) continue;
    const ViewShape& shape = shapes[v];
    // The view's index is added to the group's base: view 3 uses event 43 here and 53 in the
    // boundary group.
    ForEachListedInstance(EVENT_OTHER, 40 + v, serial, [&](CInstance* i) {
      if (OutsideView(i, shape)) Perform_Event_Object(i, i, EVENT_OTHER, 40 + v);
    });
  }
  serial = CreationSerial_BeginPass();
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    if (g_WorldRoom != room || !room->m_views[v].visible) continue;
    const ViewShape& shape = shapes[v];
    ForEachListedInstance(EVENT_OTHER, 50 + v, serial, [&](CInstance* i) {
      if (HasSpriteOrMask(i) && OnViewBoundary(i, shape)) Perform_Event_Object(i, i, EVENT_OTHER, 50 + v);
    });
  }
}

void Async_FireEvent(int32_t number) {
  // 65, 66 and 68 fall in the gaps between these ranges and are ignored, as is everything outside
  // 60 to 75.
  const bool handled = (number >= 60 && number <= 64) || number == 67 || (number >= 69 && number <= 75);
  if (!handled) return;
  // Unfiltered, so these events reach their handlers even while a room change is pending.
  Event_PerformListed(EVENT_OTHER, number, EventReach::kDispatchPass, false);
}

void Event_PerformListed(int32_t type, int32_t number, EventReach reach, bool roomChangeFilter) {
  auto perform = [type, number, roomChangeFilter](CInstance* i) {
    if (roomChangeFilter) {
      Perform_Event_Object(i, i, type, number);
    } else {
      PerformEvent(i, i, i->m_objectIndex, type, number);
    }
  };
  if (reach == EventReach::kDispatchPass) {
    ForEachListedInstance(type, number, CreationSerial_BeginPass(), perform);
  } else {
    // Takes no serial, so instances stamped during the walk are not held back.
    ForEachListed(type, number, [](const CInstance* i) { return !i->m_destroyed; }, perform);
  }
}
