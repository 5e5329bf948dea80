/*
 * Turns numeric event types, event numbers and key codes into readable text. Event_Name picks the
 * wording by type and, where the number matters, formats a helper's answer into it; the mouse,
 * other and async helpers share Lookup over tables of literals, while Key_Name uses a switch and
 * code ranges. A number without an entry gives a fixed text instead of a null pointer, so these
 * helpers' answers can go straight to a %s. Event_Name and Key_Name each have one static buffer,
 * so formatted text lasts only until the same function formats again, and calls from several
 * threads would overwrite each other.
 */
#include "runtime/event_names.h"

#include <cstdio>

#include "runtime/error.h"
#include "runtime/services.h"

namespace {

constexpr const char kUnknown[] = "<unknown>";

// The position in the table is the event number, so the null entries hold gaps open; dropping one
// would shift every later name. Joystick 2 sits 15 above joystick 1: their first buttons are 21
// and 36.
constexpr const char* kMouseNames[] = {
    "Left Button", "Right Button", "Middle Button", "No Button", "Left Pressed", "Right Pressed",  // 0-5
    "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter",        // 6-10
    "Mouse Leave", nullptr, nullptr, nullptr, nullptr,                                            // 11-15
    "Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up", "Joystick 1 Down", nullptr,           // 16-20
    "Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4",   // 21-24
    "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8",   // 25-28
    nullptr, nullptr,                                                                             // 29-30
    "Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up", "Joystick 2 Down", nullptr,           // 31-35
    "Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4",   // 36-39
    "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8",   // 40-43
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                                         // 44-49
    "Glob Left Button", "Glob Right Button", "Glob Middle Button", "Glob Left Pressed",           // 50-53
    "Glob Right Pressed", "Glob Middle Pressed", "Glob Left Released", "Glob Right Released",     // 54-57
    "Glob Middle Released", nullptr, "Mouse Wheel Up", "Mouse Wheel Down",                        // 58-61
};

// Indexed by event number as well: User Defined n is at 10 + n, Outside View n at 40 + n and
// Boundary View n at 50 + n.
constexpr const char* kOtherNames[] = {
    "Outside Room", "Intersect Boundary", "Game Start", "Game End", "Room Start", "Room End",    // 0-5
    "No More Lives", "Animation End", "End Of Path", "No More Health",                           // 6-9
    "User Defined 0", "User Defined 1", "User Defined 2", "User Defined 3", "User Defined 4",     // 10-14
    "User Defined 5", "User Defined 6", "User Defined 7", "User Defined 8", "User Defined 9",     // 15-19
    "User Defined 10", "User Defined 11", "User Defined 12", "User Defined 13",                  // 20-23
    "User Defined 14", "User Defined 15", nullptr, nullptr, nullptr, nullptr,                   // 24-29
    "Close Button", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,      // 30-38
    nullptr,                                                                                     // 39
    "Outside View 0", "Outside View 1", "Outside View 2", "Outside View 3", "Outside View 4",     // 40-44
    "Outside View 5", "Outside View 6", "Outside View 7", nullptr, nullptr,                      // 45-49
    "Boundary View 0", "Boundary View 1", "Boundary View 2", "Boundary View 3",                  // 50-53
    "Boundary View 4", "Boundary View 5", "Boundary View 6", "Boundary View 7",                  // 54-57
    "Animation Update",                                                                          // 58
};

// Entry 0 stands for event number 60, so number 72 is entry 12, "Save-Load". The three nulls keep
// the places of 64 to 66.
constexpr const char* kAsyncNames[] = {
    "Image Loaded", "Sound Loaded", "HTTP", "Dialog", nullptr, nullptr, nullptr,  // 60-66
    "Cloud", "Networking", "Steam", "Social", "Push", "Save-Load",                // 67-72
    "Audio Recording", "Audio Playback", "System Event",                          // 73-75
};

// N is deduced from the table passed in, so adding names to a table needs no change here.
template <size_t N>
const char* Lookup(const char* const (&table)[N], int32_t index) {
  // The range tests come first, so the table is read only within its bounds. A gap such as mouse
  // number 59 is in range but null, and gives the same text as a number past the end.
  if (index < 0 || static_cast<size_t>(index) >= N || table[index] == nullptr) return kUnknown;
  return table[index];
}

}  // namespace

const char* Key_Name(int32_t key) {
  // Static, because the returned pointer must outlive the call. Keys with a fixed name return
  // literals and leave the buffer alone.
  static char buffer[64];
  switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
  }
  // These codes equal the ASCII codes of the digits and capital letters, so %c prints them
  // directly: 65 gives "A-key".
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    std::snprintf(buffer, sizeof buffer, "%c-key", static_cast<char>(key));
  } else if (key >= 96 && key <= 105) {
    // 96 is keypad digit 0, so 101 gives "Keypad-5".
    std::snprintf(buffer, sizeof buffer, "Keypad-%d", key - 96);
  } else if (key >= 112 && key <= 123) {
    // Function keys count from 1, hence 111 and not 112: 112 gives "F1" and 123 gives "F12".
    std::snprintf(buffer, sizeof buffer, "F%d", key - 111);
  } else {
    return kUnknown;
  }
  return buffer;
}

const char* MouseEvent_Name(int32_t number) { return Lookup(kMouseNames, number); }

const char* OtherEvent_Name(int32_t number) { return Lookup(kOtherNames, number); }

// Testing before subtracting also keeps a very negative number from overflowing.
const char* AsyncEvent_Name(int32_t number) { return number < 60 ? kUnknown : Lookup(kAsyncNames, number - 60); }

const char* Event_Name(int32_t type, int32_t number) {
  static char buffer[512];
  switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(buffer, sizeof buffer, "Alarm Event for alarm %d", number); break;
    case 3: std::snprintf(buffer, sizeof buffer, " Step Event%d", number); break;
    case 4: std::snprintf(buffer, sizeof buffer, " Step Event%s", Object_GetName(number)); break;
    // Key_Name answers from a literal or its own buffer, so source and destination do not overlap
    // here.
    case 5: std::snprintf(buffer, sizeof buffer, "Keyboard Event for %s Key", Key_Name(number)); break;
    case 6: std::snprintf(buffer, sizeof buffer, "Mouse Event for %s", MouseEvent_Name(number)); break;
    case 7:
      // Type 7 covers two tables, split at 60: number 10 gives "Other Event: User Defined 0",
      // number 62 gives "Async Event: HTTP".
      if (number < 60)
        std::snprintf(buffer, sizeof buffer, "Other Event: %s", OtherEvent_Name(number));
      else
        std::snprintf(buffer, sizeof buffer, "Async Event: %s", AsyncEvent_Name(number));
      break;
    case 8: return "Draw Event";
    case 9: std::snprintf(buffer, sizeof buffer, "Key Press Event for %s Key", Key_Name(number)); break;
    case 10: std::snprintf(buffer, sizeof buffer, "Key Release Event for %s Key", Key_Name(number)); break;
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
  }
  // Reached only by the cases that formatted something; the fixed names have already returned.
  return buffer;
}
