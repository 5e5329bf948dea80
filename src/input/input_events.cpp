#include "input/input_events.h"

#include <cstring>
#include <initializer_list>

#include "world/event_dispatch.h"
#include "world/instance.h"
#include "input/io_state.h"
#include "input/touch_gestures.h"
#include "world/object_type.h"
#include "input/window_mapping.h"
#include "input/window_record.h"
#include "runtime/console.h"
#include "runtime/devtools_interface.h"

namespace {

int32_t g_mouseX = 0;
int32_t g_mouseY = 0;

constexpr int32_t kMouseNoButton = 3;
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
constexpr int32_t kMouseGlobalPress = 12;
constexpr int32_t kMouseGlobalRelease = 13;
constexpr int32_t kMouseWheelUp = 60;
constexpr int32_t kMouseWheelDown = 61;

// The bytes of keys at to at + 7 as one word: 0 when none of them is set.
uint64_t KeyWord(const uint8_t* keys, int32_t at) {
  uint64_t word = 0;
  std::memcpy(&word, keys + at, sizeof word);
  return word;
}

bool UnderMouse(CInstance* i) {
  return i->CollisionPoint(static_cast<float>(g_mouseX), static_cast<float>(g_mouseY), true);
}

// One dispatch pass of (type, number) over the listed objects' own instances; `accept` may refuse an
// instance. Instances created during the pass are skipped.
template <typename Accept>
void Pass(int32_t type, int32_t number, Accept accept) {
  const int64_t serial = CreationSerial_BeginPass();
  const EventObjectList* list = EventObjectList_Get(type, number);
  if (list == nullptr) return;
  for (int32_t k = 0; k < list->count; ++k) {
    ObjectType* object = ObjectType_Find(list->items[k]);
    if (object == nullptr) continue;
    for (InstanceListNode* n = object->m_instances.head; n != nullptr;) {
      InstanceListNode* next = n->next;
      CInstance* i = n->value;
      if (!i->m_destroyed && !i->m_deactivated && i->m_creationSerial <= serial && accept(i)) {
        Perform_Event_Object(i, i, type, number);
      }
      n = next;
    }
  }
}

void Pass(int32_t type, int32_t number) {
  Pass(type, number, [](CInstance*) { return true; });
}

void ButtonPass() {
  bool any = false;
  for (int32_t b = 1; b <= 3; ++b) {
    if (!Input_GetMouseButtonState(b, 0) && !IO_MousePressed(b, 0)) continue;
    any = true;
    DispatchMouseEventAt(b - 1);
    DispatchMouseEvent(b + 49);
  }
  if (!any) DispatchMouseEventAt(kMouseNoButton);
}

}  // namespace

int32_t InputEvents_MouseX() { return g_mouseX; }
int32_t InputEvents_MouseY() { return g_mouseY; }

void DispatchKeyboardEvent(int32_t number) { Pass(EVENT_KEYBOARD, number); }
void DispatchKeyPressEvent(int32_t number) { Pass(EVENT_KEYPRESS, number); }
void DispatchKeyReleaseEvent(int32_t number) { Pass(EVENT_KEYRELEASE, number); }
void DispatchMouseEvent(int32_t number) { Pass(EVENT_MOUSE, number); }
void DispatchMouseEventAt(int32_t number) { Pass(EVENT_MOUSE, number, &UnderMouse); }

void HandleKeyboard() {
  bool active = false;
  bool pressed = false;
  bool released = false;
  // Eight keys a word, from key 8 on: a step holds few keys, and a word with none of them down,
  // pressed or released runs no event. Inside a word each key is read again, since event code may
  // change the keys still to come.
  const InputFrameState& f = g_IOFrame;
  for (int32_t at = 8; at < 256; at += 8) {
    if ((KeyWord(f.keyDown, at) | KeyWord(f.keyPressed, at) | KeyWord(f.keyReleased, at)) == 0) continue;
    for (int32_t k = at; k < at + 8; ++k) {
      if (IO_KeyDown(k) || IO_KeyPressed(k)) {
        DispatchKeyboardEvent(k);
        active = true;
      }
      if (IO_KeyPressed(k)) {
        DispatchKeyPressEvent(k);
        pressed = true;
      }
      if (IO_KeyReleased(k)) {
        DispatchKeyReleaseEvent(k);
        released = true;
      }
    }
  }
  DispatchKeyboardEvent(active ? 1 : 0);
  DispatchKeyPressEvent(pressed ? 1 : 0);
  DispatchKeyReleaseEvent(released ? 1 : 0);
}

void HandleMouse() {
  const ProfilerSection section(kSectionHandleMouse);
  // Without a window (none is made headless) there is nothing the mouse could be over.
  if (g_ConsoleSettings.headless || !Window_Exists()) return;
  IO_DeviceMouseRoom(0, &g_mouseX, &g_mouseY);
  if (!Version2Mode) ButtonPass();
  for (int32_t b = 1; b <= 3; ++b) {
    if (!IO_MousePressed(b, 0)) continue;
    DispatchMouseEventAt(b + 3);
    DispatchMouseEvent(kMouseGlobalPress);
    DispatchMouseEvent(b + 52);
  }
  if (Version2Mode) ButtonPass();
  for (int32_t b = 1; b <= 3; ++b) {
    if (!IO_MouseReleased(b, 0)) continue;
    DispatchMouseEventAt(b + 6);
    DispatchMouseEvent(kMouseGlobalRelease);
    DispatchMouseEvent(b + 55);
  }
  MouseEnterLeave_Update();
  if (IO_WheelUp(0)) DispatchMouseEvent(kMouseWheelUp);
  if (IO_WheelDown(0)) DispatchMouseEvent(kMouseWheelDown);
  if (Version2Mode) Gestures_Update();
}

void MouseEnterLeave_Update() {
  const int64_t serial = CreationSerial_BeginPass();
  for (int32_t number : {kMouseEnter, kMouseLeave}) {
    const EventObjectList* list = EventObjectList_Get(EVENT_MOUSE, number);
    if (list == nullptr) continue;
    for (int32_t k = 0; k < list->count; ++k) {
      ObjectType* object = ObjectType_Find(list->items[k]);
      if (object == nullptr) continue;
      for (InstanceListNode* n = object->m_instances.head; n != nullptr; n = n->next) {
        CInstance* i = n->value;
        if (i->m_destroyed || i->m_deactivated || i->m_creationSerial >= serial) continue;
        // Stamped so that an instance reached twice is updated once.
        i->m_creationSerial = serial;
        const int32_t now = UnderMouse(i) ? 1 : 2;
        i->m_mouseOverState = ((now ^ (i->m_mouseOverState & 3)) * 4) | now;
      }
    }
  }
  Pass(EVENT_MOUSE, kMouseEnter, [](CInstance* i) { return (i->m_mouseOverState & 5) == 5; });
  Pass(EVENT_MOUSE, kMouseLeave, [](CInstance* i) { return (i->m_mouseOverState & 10) == 10; });
}
