// Touch gestures: fingers (mouse devices whose left button is down) are sampled into touch
// histories once per step, and recognisers turn them into Gesture events (type 13): taps, double
// taps, drags with flicks, pinches and rotations. Events are queued during a step and dispatched
// together, each with its own instance list and a ds_map that event_data names while it runs.
// Positions are window pixels; distances and speeds are in inches.
#pragma once
#include <cstdint>
#include <vector>

// The recognisers' settings (times in microseconds, distances in inches, angles in degrees).
struct GestureSettings {
  int64_t dragTime = 160000;
  float dragDistance = 0.1f;
  float flickSpeed = 2.0f;
  int64_t doubleTapTime = 100000;
  float doubleTapDistance = 0.1f;
  float pinchDistance = 0.1f;
  float pinchAngleTowards = 45.0f;
  float pinchAngleAway = 45.0f;
  int64_t rotateTime = 160000;
  float rotateAngle = 5.0f;
  bool tapCount = true;
};
extern GestureSettings g_GestureSettings;

// Gesture event kinds; the instance event number is the kind, the global one 64 + kind.
enum GestureKind : int32_t {
  kGestureTap = 0,
  kGestureDoubleTap,
  kGestureDragStart,
  kGestureDragging,
  kGestureDragEnd,
  kGestureFlick,
  kGesturePinchStart,
  kGesturePinchIn,
  kGesturePinchOut,
  kGesturePinchEnd,
  kGestureRotateStart,
  kGestureRotating,
  kGestureRotateEnd,
};
constexpr int32_t kGestureGlobalBase = 64;

// One step of the recognisers at the clock reading `now` (microseconds): the previous step's events
// go, the histories take their samples, every gesture is processed, the queue is dispatched and new
// gestures start. Gestures_Update reads the clock itself.
void Gestures_UpdateAt(int64_t now);
void Gestures_Update();
// Deletes every history, gesture and queued event (with its map).
void Gestures_Clear();

// Appends (or, without append, first empties the list and adds) the live instances of the objects
// that have Gesture event `kind` and hold the window point in their mask.
void GestureEvent_CollectInstances(int32_t kind, int32_t windowX, int32_t windowY, std::vector<int32_t>* list,
                                   bool append);

// The screen's pixels per inch the recognisers measure with (96 when the display does not say).
void Gestures_PixelsPerInch(float* x, float* y);
// How many histories and gestures are alive (for tests of their life cycle).
int32_t Gestures_HistoryCount();
int32_t Gestures_GestureCount();
