// The action builtins of movement, instances, rooms and game, questions and the legacy score, lives
// and health. They act on self; drawing, saved games, the mouse, the sounds and the question's
// dialog through those libraries' own functions.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "archive/options.h"
#include "audio/audio_system.h"
#include "audio/legacy_sound.h"
#include "data/ds_core.h"
#include "data/line_breaks.h"
#include "input/dialogs.h"
#include "input/highscore.h"
#include "input/keyboard_builtins.h"
#include "actions/action_builtins.h"
#include "actions/action_state.h"
#include "actions/highscore_draw_builtins.h"
#include "room/collision_commands.h"
#include "room/instance_commands.h"
#include "room/room.h"
#include "room/room_commands.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "room/saved_game.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/draw_interface.h"
#include "runtime/error.h"
#include "runtime/gfx_interface.h"
#include "runtime/input_interface.h"
#include "runtime/random.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/value_compare.h"
#include "world/collision_queries.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/motion_commands.h"
#include "world/motion_planning.h"
#include "world/object_type.h"
#include "input/io_state.h"
#include "gfx/frame.h"
#include "draw/draw_state.h"
#include "draw/room_draw.h"
#include "draw/sprite_lookup.h"
#include "draw/text.h"

namespace {

// With the relative flag on, a position argument is an offset from self: 10 with self at x 50
// gives 60. Without self the argument is taken as a room position even when the flag is on, so
// callers that need no instance can still use it.
float RelX(const CInstance* self, float x) { return g_ActionRelative && self != nullptr ? x + self->m_x : x; }
float RelY(const CInstance* self, float y) { return g_ActionRelative && self != nullptr ? y + self->m_y : y; }
// A set-action's new value: added to the current one with the relative flag.
double RelValue(double current, double value) { return g_ActionRelative ? current + value : value; }

// Questions hand back a real 1 or 0, so a result can be tested or used as a number.
void Answer(RValue& result, bool yes) { Result_Real(result, yes ? 1 : 0); }

// The comparison of the score, lives and health questions: 1 less, 2 greater, else equal.
bool Compare(double current, double value, int32_t operation) {
  // The current value stands on the left: with 30 lives and a value of 50, operation 1 answers yes
  // and operation 2 answers no.
  if (operation == 1) return current < value;
  if (operation == 2) return current > value;
  return current == value;
}


void DrawText(const char* text, float x, float y) { Text_Draw(x, y, text, -1, -1); }

// ---- Movement and paths -----------------------------------------------------------------------

RZL_BUILTIN(F_ActionSetMotion) {
  // Without an instance there is nothing to move, so this returns before reading any argument; the
  // other actions here that change self's own fields do the same.
  if (self == nullptr) return;
  const float direction = Arg_GetFloat(args, 0), speed = Arg_GetFloat(args, 1);
  if (g_ActionRelative) {
    // Relative motion adds the given direction and speed to the present motion, where the plain
    // form below replaces both.
    self->AddMotion(direction, speed);
  } else {
    self->SetDirection(direction);
    self->SetSpeed(speed);
  }
}

// The text has nine characters, one per keypad place from the bottom left to the top right, and a
// '1' marks a direction that may be taken. With "100000001" the instance heads either 225 or 45
// degrees, each with the same chance.
RZL_BUILTIN(F_ActionMove) {
  if (self == nullptr) return;
  const char* directions = Arg_GetString(args, 0);
  // The length must be exactly 9, because the draw below indexes the text with 0 to 8 and a
  // shorter one would be read past its end.
  if (directions == nullptr || std::strlen(directions) != 9) {
    Error_Report("Wrong argument to action_move().", false);
    return;
  }
  // With no place marked, the loop below would never find a '1'. Returning here also leaves the
  // speed as it was.
  if (std::strchr(directions, '1') == nullptr) return;
  // The relative flag acts on the speed only, as the direction always comes from the table. This
  // runs before the draw so that the middle place can still set the speed back to 0.
  self->SetSpeed(static_cast<float>(RelValue(self->m_speed, Arg_GetFloat(args, 1))));
  // Position 4 is the middle of the keypad: stop.
  static constexpr float kDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
  uint32_t pick = 0;
  // Unmarked places are drawn again, which gives every marked one an equal chance without first
  // counting them.
  do {
    pick = Random_Mod(9);
  } while (directions[pick] != '1');
  // The middle place stops the instance outright: even a relative speed added just above is
  // dropped.
  if (pick == 4) {
    self->SetDirection(0);
    self->SetSpeed(0);
  } else {
    self->SetDirection(kDirections[pick]);
  }
}

RZL_BUILTIN(F_ActionSetHSpeed) {
  if (self != nullptr) self->SetHSpeed(static_cast<float>(RelValue(self->m_hspeed, Arg_GetFloat(args, 0))));
}

RZL_BUILTIN(F_ActionSetVSpeed) {
  if (self != nullptr) self->SetVSpeed(static_cast<float>(RelValue(self->m_vspeed, Arg_GetFloat(args, 0))));
}

RZL_BUILTIN(F_ActionSetGravity) {
  if (self == nullptr) return;
  // The flag covers both values, so the direction turns by the first argument while the strength
  // grows by the second. A direction of 300 turned by 90 is stored as 390, with no wrapping done
  // here.
  self->m_gravityDirection = static_cast<float>(RelValue(self->m_gravityDirection, Arg_GetFloat(args, 0)));
  self->m_gravity = static_cast<float>(RelValue(self->m_gravity, Arg_GetFloat(args, 1)));
}

RZL_BUILTIN(F_ActionReverseXDir) {
  // The present speed is negated whatever the relative flag says, and doing it twice restores the
  // first motion.
  if (self != nullptr) self->SetHSpeed(-self->m_hspeed);
}

RZL_BUILTIN(F_ActionReverseYDir) {
  if (self != nullptr) self->SetVSpeed(-self->m_vspeed);
}

RZL_BUILTIN(F_ActionSetFriction) {
  if (self != nullptr) self->m_friction = static_cast<float>(RelValue(self->m_friction, Arg_GetFloat(args, 0)));
}

RZL_BUILTIN(F_ActionMoveTo) {
  // A relative move of (10, 0) from (50, 80) ends at (60, 80); without the flag it ends at (10,
  // 0).
  if (self != nullptr) self->SetPosition(RelX(self, Arg_GetFloat(args, 0)), RelY(self, Arg_GetFloat(args, 1)));
}

RZL_BUILTIN(F_ActionMoveStart) {
  if (self != nullptr) self->SetPosition(self->m_xStart, self->m_yStart);
}

RZL_BUILTIN(F_ActionMoveRandom) { Command_MoveRandom(self, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

RZL_BUILTIN(F_ActionSnap) { Command_MoveSnap(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)); }

RZL_BUILTIN(F_ActionWrap) {
  const int32_t direction = Arg_GetInt32(args, 0);
  // Direction 0 sets the first flag, 1 the second and 2 both. Any other number sets neither.
  Command_WrapWithSprite(self, direction == 0 || direction == 2, direction == 1 || direction == 2);
}

RZL_BUILTIN(F_ActionMoveContact) {
  // The action's third argument has the opposite sense to the command's last one, hence the
  // negation.
  Command_MoveContact(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), !Arg_GetBool(args, 2));
}

RZL_BUILTIN(F_ActionBounce) { Command_MoveBounce(self, Arg_GetBool(args, 0), !Arg_GetBool(args, 1)); }

RZL_BUILTIN(F_ActionPath) {
  if (self == nullptr) return;
  // The argument order differs: the action gives its end setting third and its flag fourth, while
  // StartPath takes the flag first, negated, and the end setting last.
  self->StartPath(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), 1, 0, !Arg_GetBool(args, 3), Arg_GetInt32(args, 2));
}

RZL_BUILTIN(F_ActionPathEnd) {
  // A path is ended through the same StartPath call, with path index -1 and speed 0.
  if (self != nullptr) self->StartPath(-1, 0, 1, 0, false, 0);
}

RZL_BUILTIN(F_ActionPathPosition) {
  if (self != nullptr) self->SetPathPosition(static_cast<float>(RelValue(self->m_pathPosition, Arg_GetFloat(args, 0))));
}

RZL_BUILTIN(F_ActionPathSpeed) {
  if (self != nullptr) self->SetPathSpeed(static_cast<float>(RelValue(self->m_pathSpeed, Arg_GetFloat(args, 0))));
}

RZL_BUILTIN(F_ActionLinearStep) {
  if (self == nullptr) return;
  // Only the goal follows the relative flag; the step length in argument 2 is used as given.
  Command_LinearStep(self, RelX(self, Arg_GetFloat(args, 0)), RelY(self, Arg_GetFloat(args, 1)), Arg_GetFloat(args, 2),
                     -3, !Arg_GetBool(args, 3));
}

RZL_BUILTIN(F_ActionPotentialStep) {
  if (self == nullptr) return;
  // The fourth argument is read as a whole number here, unlike in the linear step: 0 and negative
  // numbers pass true to the command, and 1 or more pass false.
  Command_PotentialStep(self, RelX(self, Arg_GetFloat(args, 0)), RelY(self, Arg_GetFloat(args, 1)),
                        Arg_GetFloat(args, 2), -3, !(Arg_GetInt32(args, 3) > 0));
}

RZL_BUILTIN(F_ActionMovePoint) {
  if (self == nullptr) return;
  Command_MoveTowardsPoint(self, RelX(self, Arg_GetFloat(args, 0)), RelY(self, Arg_GetFloat(args, 1)),
                           Arg_GetFloat(args, 2));
}

// Registered names that do nothing.
RZL_BUILTIN(F_ActionNothing) {}

// ---- Instances, sprites and objects -----------------------------------------------------------

// The creation of the action_create_object family: the motion is set before the events.
void CreateObject(int32_t object, float x, float y, const float* speed, const float* direction) {
  // An unknown object is reported and nothing is created. The caller gets no sign of it, as this
  // returns no value.
  if (!Object_Exists(object)) {
    Error_Report(Command_FormatMessage("Creating instance for non-existing object: ", object), false);
    return;
  }
  // Instances are added to the running room, so before one is running the action has no effect.
  if (g_RunRoom == nullptr) return;
  CInstance* made = g_RunRoom->AddInstance(x, y, object);
  if (made == nullptr) return;
  // A null pointer means that the action gave no motion, which keeps it apart from a given speed
  // of 0.
  if (speed != nullptr) made->SetSpeed(*speed);
  if (direction != nullptr) made->SetDirection(*direction);
  // This must stay last: creation code that reads the speed finds the one given by the action, and
  // creation code that sets its own speed has the final word.
  Instance_PerformCreation(made);
}

RZL_BUILTIN(F_ActionCreateObject) {
  CreateObject(Arg_GetInt32(args, 0), RelX(self, Arg_GetFloat(args, 1)), RelY(self, Arg_GetFloat(args, 2)), nullptr,
               nullptr);
}

RZL_BUILTIN(F_ActionCreateObjectMotion) {
  // Speed comes before direction in this action, the reverse of action_set_motion. Both are used
  // as given, since the relative flag moves only the position.
  const float speed = Arg_GetFloat(args, 3), direction = Arg_GetFloat(args, 4);
  CreateObject(Arg_GetInt32(args, 0), RelX(self, Arg_GetFloat(args, 1)), RelY(self, Arg_GetFloat(args, 2)), &speed,
               &direction);
}

// Picks one of four objects at random and skips those that do not exist. An object listed twice
// has twice the chance: with 3, 3, 7 and -1, where only 3 and 7 exist, object 3 is made two times
// in three.
RZL_BUILTIN(F_ActionCreateObjectRandom) {
  const int32_t objects[4] = {Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                              Arg_GetInt32(args, 3)};
  bool any = false;
  for (int32_t o : objects) any = any || Object_Exists(o);
  // If none of the four exists, the draw below could never end. This case returns without the
  // error that CreateObject would report for a single missing object.
  if (!any) return;
  int32_t object = -1;
  do {
    object = objects[Random_Mod(4)];
  } while (!Object_Exists(object));
  CreateObject(object, RelX(self, Arg_GetFloat(args, 4)), RelY(self, Arg_GetFloat(args, 5)), nullptr, nullptr);
}

RZL_BUILTIN(F_ActionChangeObject) {
  if (self != nullptr) Command_InstanceChange(self, Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}

RZL_BUILTIN(F_ActionKillObject) {
  if (self != nullptr) Instance_Destroy(self, other, 0, nullptr);
}

RZL_BUILTIN(F_ActionKillPosition) {
  // Works without self too, in which case the arguments are plain room positions.
  Command_PositionDestroy(RelX(self, Arg_GetFloat(args, 0)), RelY(self, Arg_GetFloat(args, 1)));
}

RZL_BUILTIN(F_ActionSetSprite) {
  if (self == nullptr) return;
  Command_SetSprite(self, Arg_GetInt32(args, 0));
  const float scale = Arg_GetFloat(args, 1);
  // A scale of 0 or less leaves both present scales alone, so the sprite can be changed without
  // resizing the instance.
  if (scale > 0) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}

RZL_BUILTIN(F_ActionSpriteSet) {
  if (self == nullptr) return;
  Command_SetSprite(self, Arg_GetInt32(args, 0));
  const int32_t subimage = Arg_GetInt32(args, 1);
  // A negative subimage keeps the present frame, while 0 or more jumps to that frame. The
  // animation speed below is set in either case.
  if (subimage >= 0) self->m_imageIndex = static_cast<float>(subimage);
  self->m_imageSpeed = Arg_GetFloat(args, 2);
}

RZL_BUILTIN(F_ActionSpriteTransform) {
  if (self == nullptr) return;
  const int32_t mirror = Arg_GetInt32(args, 3);
  float xscale = Arg_GetFloat(args, 0), yscale = Arg_GetFloat(args, 1);
  // Mirror 1 flips x, 2 flips y and 3 flips both. The flip changes the sign of the given scale, so
  // 2 by 2 with mirror 3 becomes -2 by -2, and a scale that was already negative becomes positive.
  if (mirror == 1 || mirror == 3) xscale = -xscale;
  if (mirror == 2 || mirror == 3) yscale = -yscale;
  self->SetImageXScale(xscale);
  self->SetImageYScale(yscale);
  self->SetImageAngle(Arg_GetFloat(args, 2));
}

RZL_BUILTIN(F_ActionSpriteColour) {
  if (self == nullptr) return;
  self->m_imageBlend = static_cast<uint32_t>(Arg_GetInt32(args, 0));
  self->m_imageAlpha = Arg_GetFloat(args, 1);
}

RZL_BUILTIN(F_ActionInherited) {
  if (self == nullptr) return;
  // The parent is looked up from the object in the event context, not from self's own object.
  // Otherwise an inherited event that itself calls this action would find the same parent again
  // instead of going one level up.
  const ObjectType* object = ObjectType_Find(g_EventContext.objectIndex);
  // An object without a parent has nothing to inherit, so the action ends quietly.
  if (object == nullptr || object->m_parentObject == nullptr) return;
  Perform_Event_Checked(self, other, object->m_parent, g_EventContext.eventType, g_EventContext.eventNumber);
}

// ---- Rooms, game, alarms and timelines --------------------------------------------------------

RZL_BUILTIN(F_ActionPreviousRoom) { Command_RoomGotoPrevious(); }
RZL_BUILTIN(F_ActionNextRoom) { Command_RoomGotoNext(); }
RZL_BUILTIN(F_ActionCurrentRoom) { Command_RoomRestart(); }
RZL_BUILTIN(F_ActionAnotherRoom) { Command_RoomGoto(Arg_GetInt32(args, 0)); }
// This compares the running room with the first one, so the answer is no exactly when that is the
// room being run.
RZL_BUILTIN(F_ActionIfPreviousRoom) { Answer(result, g_RunRoomIndex != Room_First()); }
RZL_BUILTIN(F_ActionIfNextRoom) { Answer(result, g_RunRoomIndex != Room_Last()); }
RZL_BUILTIN(F_ActionEndGame) { Command_GameEnd(); }
RZL_BUILTIN(F_ActionRestartGame) { Command_GameRestart(); }

RZL_BUILTIN(F_ActionSaveGame) { GameSave_ToFile(Arg_GetString(args, 0)); }
RZL_BUILTIN(F_ActionLoadGame) { Game_Load(Arg_GetString(args, 0)); }

RZL_BUILTIN(F_ActionSetAlarm) {
  const int32_t alarm = Arg_GetInt32(args, 1);
  // The alarm number indexes m_alarm directly, so anything outside 0 to kAlarmCount - 1 is dropped
  // here.
  if (self == nullptr || alarm < 0 || alarm >= kAlarmCount) return;
  int32_t steps = Arg_GetInt32(args, 0);
  // Relative steps are added only to an alarm holding 0 or more. One at 10 given 5 goes to 15,
  // while one at -1 is set to 5 and not to 4.
  if (g_ActionRelative && self->m_alarm[alarm] >= 0) steps += self->m_alarm[alarm];
  self->SetAlarm(alarm, steps);
}

RZL_BUILTIN(F_ActionSleep) {
  // With the second argument set, the room is drawn and the frame finished before the wait, so the
  // pause shows the present state. A new frame is then begun so that later drawing has one open
  // again.
  if (Arg_GetBool(args, 1)) {
    DrawRoom();
    Frame_End(true);
    Frame_Begin();
  }
  // Held below what the clock's nanoseconds can count, so the conversion stays defined.
  const double micros = std::min(std::round(Arg_GetReal(args, 0) * 1000), 1e15);
  // The argument is in milliseconds and is rounded to whole microseconds: 2.5 waits 2500. Zero,
  // negative and NaN times fail this test and do not wait. The thread is blocked meanwhile, so
  // nothing else it runs goes on.
  if (micros > 0) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(micros)));
}

RZL_BUILTIN(F_ActionSetTimeline) {
  if (self == nullptr) return;
  self->m_timelineIndex = Arg_GetInt32(args, 0);
  self->m_timelinePosition = Arg_GetFloat(args, 1);
  // Setting a timeline this way always starts it and leaves its loop setting as it was;
  // action_timeline_set controls both.
  self->m_timelineRunning = true;
}

RZL_BUILTIN(F_ActionTimelineSet) {
  if (self == nullptr) return;
  self->m_timelineIndex = Arg_GetInt32(args, 0);
  self->m_timelinePosition = Arg_GetFloat(args, 1);
  // The argument is reversed from what the field suggests: 0 starts the timeline and any other
  // number leaves it stopped. Looping is turned on by exactly 1.
  self->m_timelineRunning = Arg_GetInt32(args, 2) == 0;
  self->m_timelineLoop = Arg_GetInt32(args, 3) == 1;
}

RZL_BUILTIN(F_ActionSetTimelinePosition) {
  if (self != nullptr) {
    self->m_timelinePosition = static_cast<float>(RelValue(self->m_timelinePosition, Arg_GetFloat(args, 0)));
  }
}

RZL_BUILTIN(F_ActionSetTimelineSpeed) {
  if (self != nullptr) self->m_timelineSpeed = static_cast<float>(RelValue(self->m_timelineSpeed, Arg_GetFloat(args, 0)));
}

RZL_BUILTIN(F_ActionTimelineStart) {
  if (self != nullptr) self->m_timelineRunning = true;
}

RZL_BUILTIN(F_ActionTimelinePause) {
  // The position is kept, so a later start goes on from the same place; the stop action also
  // returns it to 0.
  if (self != nullptr) self->m_timelineRunning = false;
}

RZL_BUILTIN(F_ActionTimelineStop) {
  if (self == nullptr) return;
  self->m_timelinePosition = 0;
  self->m_timelineRunning = false;
}

// ---- Questions and control --------------------------------------------------------------------

bool PlaceTest(CInstance* self, const RValue* args) {
  // Without self the test fails. With it, a third argument of 0 asks Command_PlaceFree and any
  // other number asks Command_PlaceEmpty.
  if (self == nullptr) return false;
  const float x = RelX(self, Arg_GetFloat(args, 0)), y = RelY(self, Arg_GetFloat(args, 1));
  return Arg_GetInt32(args, 2) == 0 ? Command_PlaceFree(self, x, y) : Command_PlaceEmpty(self, x, y);
}

RZL_BUILTIN(F_ActionIfEmpty) { Answer(result, PlaceTest(self, args)); }
// Self is tested again because PlaceTest answers false without one, and negating that would report
// a collision. Both questions thus answer no when there is no instance.
RZL_BUILTIN(F_ActionIfCollision) { Answer(result, self != nullptr && !PlaceTest(self, args)); }

RZL_BUILTIN(F_ActionIfObject) {
  Answer(result, self != nullptr && Command_PlaceMeeting(self, Arg_GetInt32(args, 0), RelX(self, Arg_GetFloat(args, 1)),
                                                         RelY(self, Arg_GetFloat(args, 2))));
}

RZL_BUILTIN(F_ActionIfNumber) {
  // The count of instances is the left side of the question, as the current value is in Compare:
  // with 3 instances and a number of 5, operation 1 answers yes because 5 > 3.
  const int32_t n = Command_InstanceNumber(Arg_GetInt32(args, 0));
  const double number = Arg_GetReal(args, 1);
  const int32_t operation = Arg_GetInt32(args, 2);
  if (operation == 1) {
    Answer(result, number > n);
  } else if (operation == 2) {
    Answer(result, number < n);
  } else {
    Answer(result, number == n);
  }
}

RZL_BUILTIN(F_ActionIfDice) {
  const double sides = Arg_GetReal(args, 0);
  // One side or fewer always wins. Written as a negation so that NaN also ends here and never
  // reaches the rounding.
  if (!(sides > 1)) {
    Answer(result, true);
    return;
  }
  // The sides are counted in thousandths so that fractions work. Six sides give a range of 6000,
  // of which the draws 0 to 1000 win: 1001 in 6000, close to one in six. With 1.5 sides it is 1001
  // in 1500.
  const double range = std::round(sides * 1000);
  if (range <= INT32_MAX) {
    Answer(result, Random_Mod(static_cast<int32_t>(range)) < 1001);
  } else {
    // Too many sides for one draw: the wider one, and past 4e18 the chance is nil.
    Answer(result, range < 4e18 && Random_Mod64(static_cast<int64_t>(range)) < 1001);
  }
}

// A text shown in a dialog: its "#" marks become line breaks in games of the older style.
std::string ShownText(const char* text) {
  // The conversion below writes into the buffer it is given, so it works on a copy and the
  // argument's own text stays unchanged. A null text becomes an empty one.
  std::string copy = text != nullptr ? text : "";
  String_ConvertHashNewlines(copy.data());
  // Taking the text again up to its first null makes the length right if the conversion shortened
  // it in place.
  return std::string(copy.c_str());
}

// The question carries no caption.
RZL_BUILTIN(F_ActionIfQuestion) {
  const std::string text = ShownText(Arg_GetString(args, 0));
  const bool yes = Dialog_Question("", text.c_str());
  // Input gathered around the dialog is cleared before the game goes on, so that the key or click
  // that answered it is not also taken as play input.
  IO_ClearState();
  Answer(result, yes);
}

RZL_BUILTIN(F_ActionIfMouse) {
  const int32_t button = Arg_GetInt32(args, 0);
  if (button >= 1 && button <= 3) {
    // A release counts as well as a hold, so a click is still noticed in the step where the button
    // comes up.
    Answer(result, MouseButton_Check(MouseArray::kDown, button, 0) || MouseButton_Check(MouseArray::kReleased, button, 0));
  } else {
    // mb_any: some button is held.
    Answer(result, !MouseButton_Check(MouseArray::kDown, -1, 0));
  }
}

// Tells whether a position lies within 0.001 of a multiple of snap, which forgives small float
// errors. With a snap of 32, 96.0004 counts as aligned to 96 while 97 does not. A snap of 0, below
// 0 or NaN leaves the axis out by answering yes.
bool Aligned(float position, double snap) {
  if (!(snap > 0)) return true;
  return std::fabs(position - std::round(position / snap) * snap) < 0.001;
}

RZL_BUILTIN(F_ActionIfAligned) {
  Answer(result, self != nullptr && Aligned(self->m_x, Arg_GetReal(args, 0)) && Aligned(self->m_y, Arg_GetReal(args, 1)));
}

RZL_BUILTIN(F_ActionIfVariable) {
  // The two values are compared once and the operation only reads the sign of the outcome: for 3
  // and 5 it is negative, so operations 1 and 3 answer yes. An unknown operation tests for
  // equality.
  const int32_t c = Value_Compare(&args[0], &args[1], DsPrecision);
  switch (Arg_GetInt32(args, 2)) {
    case 1: Answer(result, c < 0); break;
    case 2: Answer(result, c > 0); break;
    case 3: Answer(result, c <= 0); break;
    case 4: Answer(result, c >= 0); break;
    default: Answer(result, c == 0); break;
  }
}

// The value is passed on as it is, text or number, and not turned into 1 or 0 as Answer would.
RZL_BUILTIN(F_ActionIf) { Result_Copy(result, &args[0]); }

RZL_BUILTIN(F_ActionIfSound) {
  const int32_t sound = Arg_GetInt32(args, 0);
  // With audio off the answer is no and neither sound system is asked. Otherwise the option
  // decides which of the two the sound index belongs to.
  Answer(result, !Audio_NoAudio() && (Options_NewAudioSystem() ? Audio_IsPlaying(sound) : Sound_IndexIsPlaying(sound)));
}

// Argument 0 is the script and arguments 1 to 5 are passed to it. The script works on copies held
// in this function, which must live until it has returned.
RZL_BUILTIN(F_ActionExecuteScript) {
  constexpr int32_t kCount = 5;
  RValue values[kCount];
  for (int32_t i = 0; i < kCount; ++i) {
    Value_Clear(&values[i]);
    Value_Copy(&values[i], &args[i + 1]);
  }
  RValue answer;
  Value_Clear(&answer);
  Script_RunWithArgs(Arg_GetInt32(args, 0), self, other, kCount, &answer, ScriptArguments{kCount, values});
  // An error left pending by the script is reported here, with an empty text if it has none. The
  // function then carries on, so the copies below are still freed.
  if (g_ErrorState.pendingError) {
    const SharedString* text = g_ErrorState.pendingErrorText;
    Error_Report(text != nullptr && text->m_text != nullptr ? text->m_text : "", false);
  }
  // The answer must reach the result before it is freed on the next line.
  Result_Copy(result, &answer);
  Value_Free(&answer);
  for (RValue& v : values) Value_Free(&v);
}

// The flag is shared by all the actions here and not tied to one instance. It decides how the
// actions run after this one read their values, so it has to be set before them.
RZL_BUILTIN(F_ActionSetRelative) { g_ActionRelative = Arg_GetBool(args, 0); }

// ---- Score, lives, health and caption ---------------------------------------------------------

RZL_BUILTIN(F_ActionSetScore) {
  // The score is read and written by name through the ActionRun functions, as lives and health
  // are. With the relative flag, 10 added to a score of 50 gives 60; a negative value takes points
  // away.
  ActionRun_SetReal("score", RelValue(ActionRun_GetReal("score"), Arg_GetReal(args, 0)));
}

RZL_BUILTIN(F_ActionIfScore) {
  Answer(result, Compare(ActionRun_GetReal("score"), Arg_GetReal(args, 0), Arg_GetInt32(args, 1)));
}

void DrawCounter(CInstance* self, const RValue* args, const char* variable) {
  const float x = RelX(self, Arg_GetFloat(args, 0)), y = RelY(self, Arg_GetFloat(args, 1));
  const char* caption = Arg_GetString(args, 2);
  std::string text = caption != nullptr ? caption : "";
  // The number follows the caption directly and loses its fraction, so the caption must bring its
  // own space: "Score: " with 12.9 shows "Score: 12". A null caption shows the number alone.
  text += std::to_string(static_cast<int32_t>(ActionRun_GetReal(variable)));
  DrawText(text.c_str(), x, y);
}

RZL_BUILTIN(F_ActionDrawScore) { DrawCounter(self, args, "score"); }

RZL_BUILTIN(F_ActionHighscoreShow) {
  const double w = g_RunRoom != nullptr ? g_RunRoom->m_width : 0, h = g_RunRoom != nullptr ? g_RunRoom->m_height : 0;
  // The table fills a square of 200 by 200 around the middle of the room: in a room of 640 by 480
  // it runs from (220, 140) to (420, 340). The action's arguments are not read.
  Highscore_DrawTable(Real_TruncInt32(w / 2 - 100), Real_TruncInt32(h / 2 - 100), Real_TruncInt32(w / 2 + 100),
                      Real_TruncInt32(h / 2 + 100));
}

RZL_BUILTIN(F_ActionHighscoreClear) { Highscore_Clear(); }

RZL_BUILTIN(F_ActionSetLife) { ActionRun_SetReal("lives", RelValue(ActionRun_GetReal("lives"), Arg_GetReal(args, 0))); }

RZL_BUILTIN(F_ActionIfLife) {
  Answer(result, Compare(ActionRun_GetReal("lives"), Arg_GetReal(args, 0), Arg_GetInt32(args, 1)));
}

RZL_BUILTIN(F_ActionDrawLife) { DrawCounter(self, args, "lives"); }

// Lives beyond this many images draw nothing more: a huge count must not stall the frame.
constexpr int32_t kMaxLifeImages = 1000;

RZL_BUILTIN(F_ActionDrawLifeImages) {
  const float x = RelX(self, Arg_GetFloat(args, 0)), y = RelY(self, Arg_GetFloat(args, 1));
  const int32_t sprite = Arg_GetInt32(args, 2);
  // The sprite must exist before its width is asked for, as the width sets the spacing of the
  // images.
  if (!Sprite_Exists(sprite)) return;
  const double width = Sprite_Width(sprite);
  const double lives = ActionRun_GetReal("lives");
  // The count is compared as a real, so a part of a life draws a whole image: 2.5 lives draw
  // three. Zero or fewer draw none. With x 10 and a width of 16 the images start at 10, 26 and 42.
  for (int32_t i = 0; i < lives && i < kMaxLifeImages; ++i) {
    Sprite_DrawFrame(sprite, 0, static_cast<float>(x + i * width), y, 1, 1, 0, 0xFFFFFF, 1);
  }
}

RZL_BUILTIN(F_ActionSetHealth) {
  ActionRun_SetReal("health", RelValue(ActionRun_GetReal("health"), Arg_GetReal(args, 0)));
}

RZL_BUILTIN(F_ActionIfHealth) {
  Answer(result, Compare(ActionRun_GetReal("health"), Arg_GetReal(args, 0), Arg_GetInt32(args, 1)));
}

RZL_BUILTIN(F_ActionDrawHealth) {
  // Both corners follow the relative flag, so a relative bar keeps its size and moves along with
  // self.
  const float x1 = RelX(self, Arg_GetFloat(args, 0)), y1 = RelY(self, Arg_GetFloat(args, 1));
  const float x2 = RelX(self, Arg_GetFloat(args, 2)), y2 = RelY(self, Arg_GetFloat(args, 3));
  // This argument is used twice below: as a number it picks the back colour, and as a truth value
  // it is passed on as one of the bar's flags.
  const int32_t back = Arg_GetInt32(args, 4);
  int32_t bar[3];
  // Fills all three entries of bar from the one colour argument, so it has to run before the
  // drawing call that reads them.
  ActionHealth_BarColours(Arg_GetInt32(args, 5), bar);
  Draw_Healthbar(x1, y1, x2, y2, static_cast<float>(ActionRun_GetReal("health")), ActionHealth_BackColour(back),
                 bar[0], bar[1], bar[2], 0, Arg_GetBool(args, 4), true);
}

RZL_BUILTIN(F_ActionSetCaption) {
  static const char* const kFlags[3] = {"show_score", "show_lives", "show_health"};
  static const char* const kCaptions[3] = {"caption_score", "caption_lives", "caption_health"};
  for (int32_t i = 0; i < 3; ++i) {
    // The arguments come in pairs of flag and caption: 0 and 1 for the score, 2 and 3 for lives, 4
    // and 5 for health. The two name tables above must keep that same order.
    ActionRun_SetReal(kFlags[i], Arg_GetBool(args, 2 * i) ? 1 : 0);
    const char* text = Arg_GetString(args, 2 * i + 1);
    RValue caption;
    Value_Clear(&caption);
    Value_SetString(&caption, text != nullptr ? text : "");
    ActionRun_Set(kCaptions[i], &caption);
    // Each pass frees the caption it made, so no text is left over from one pair to the next.
    Value_Free(&caption);
  }
}

}  // namespace

// Ties each script name to its function. The first number in a row is the argument count and has
// to cover the highest index the function reads: action_execute_script reads arguments 0 to 5 and
// is listed with 6. Two names may share a function, as the two spellings of colour do, and names
// without an effect point to F_ActionNothing.
void Action_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"action_set_motion", F_ActionSetMotion, 2, 0},
      {"action_move", F_ActionMove, 2, 0},
      {"action_set_hspeed", F_ActionSetHSpeed, 1, 0},
      {"action_set_vspeed", F_ActionSetVSpeed, 1, 0},
      {"action_set_gravity", F_ActionSetGravity, 2, 0},
      {"action_reverse_xdir", F_ActionReverseXDir, 0, 0},
      {"action_reverse_ydir", F_ActionReverseYDir, 0, 0},
      {"action_set_friction", F_ActionSetFriction, 1, 0},
      {"action_move_to", F_ActionMoveTo, 2, 0},
      {"action_move_start", F_ActionMoveStart, 0, 0},
      {"action_move_random", F_ActionMoveRandom, 2, 0},
      {"action_snap", F_ActionSnap, 2, 0},
      {"action_wrap", F_ActionWrap, 1, 0},
      {"action_move_contact", F_ActionMoveContact, 3, 0},
      {"action_bounce", F_ActionBounce, 2, 0},
      {"action_path", F_ActionPath, 4, 0},
      {"action_path_end", F_ActionPathEnd, 0, 0},
      {"action_path_position", F_ActionPathPosition, 1, 0},
      {"action_path_speed", F_ActionPathSpeed, 1, 0},
      {"action_linear_step", F_ActionLinearStep, 4, 0},
      {"action_potential_step", F_ActionPotentialStep, 4, 0},
      {"action_move_point", F_ActionMovePoint, 3, 0},
      {"action_path_old", F_ActionNothing, -1, 0},
      {"action_create_object", F_ActionCreateObject, 3, 0},
      {"action_create_object_motion", F_ActionCreateObjectMotion, 5, 0},
      {"action_create_object_random", F_ActionCreateObjectRandom, 6, 0},
      {"action_change_object", F_ActionChangeObject, 2, 0},
      {"action_kill_object", F_ActionKillObject, 0, 0},
      {"action_kill_position", F_ActionKillPosition, 2, 0},
      {"action_set_sprite", F_ActionSetSprite, 2, 0},
      {"action_sprite_set", F_ActionSpriteSet, 3, 0},
      {"action_sprite_transform", F_ActionSpriteTransform, 4, 1},
      {"action_sprite_color", F_ActionSpriteColour, 2, 1},
      {"action_sprite_colour", F_ActionSpriteColour, 2, 1},
      {"action_inherited", F_ActionInherited, 0, 0},
      {"action_previous_room", F_ActionPreviousRoom, 0, 0},
      {"action_next_room", F_ActionNextRoom, 0, 0},
      {"action_current_room", F_ActionCurrentRoom, 0, 0},
      {"action_another_room", F_ActionAnotherRoom, 1, 0},
      {"action_if_previous_room", F_ActionIfPreviousRoom, 0, 0},
      {"action_if_next_room", F_ActionIfNextRoom, 0, 0},
      {"action_end_game", F_ActionEndGame, 0, 0},
      {"action_restart_game", F_ActionRestartGame, 0, 0},
      {"action_save_game", F_ActionSaveGame, 1, 0},
      {"action_load_game", F_ActionLoadGame, 1, 0},
      {"action_set_alarm", F_ActionSetAlarm, 2, 0},
      {"action_sleep", F_ActionSleep, 2, 0},
      {"action_set_timeline", F_ActionSetTimeline, 2, 0},
      {"action_timeline_set", F_ActionTimelineSet, 4, 0},
      {"action_set_timeline_position", F_ActionSetTimelinePosition, 1, 0},
      {"action_set_timeline_speed", F_ActionSetTimelineSpeed, 1, 0},
      {"action_timeline_start", F_ActionTimelineStart, 0, 0},
      {"action_timeline_pause", F_ActionTimelinePause, 0, 0},
      {"action_timeline_stop", F_ActionTimelineStop, 0, 0},
      {"action_if_empty", F_ActionIfEmpty, 3, 0},
      {"action_if_collision", F_ActionIfCollision, 3, 0},
      {"action_if_object", F_ActionIfObject, 3, 0},
      {"action_if_number", F_ActionIfNumber, 3, 0},
      {"action_if_dice", F_ActionIfDice, 1, 0},
      {"action_if_question", F_ActionIfQuestion, 1, 0},
      {"action_if_mouse", F_ActionIfMouse, 1, 0},
      {"action_if_aligned", F_ActionIfAligned, 2, 0},
      {"action_if_variable", F_ActionIfVariable, 3, 0},
      {"action_if", F_ActionIf, 1, 0},
      {"action_if_sound", F_ActionIfSound, 1, 0},
      {"action_execute_script", F_ActionExecuteScript, 6, 0},
      {"action_set_relative", F_ActionSetRelative, 1, 0},
      {"action_set_score", F_ActionSetScore, 1, 0},
      {"action_if_score", F_ActionIfScore, 2, 0},
      {"action_draw_score", F_ActionDrawScore, 3, 0},
      {"action_highscore", F_ActionNothing, -1, 0},
      {"action_highscore_show", F_ActionHighscoreShow, 11, 0},
      {"action_highscore_clear", F_ActionHighscoreClear, 0, 0},
      {"action_set_life", F_ActionSetLife, 1, 0},
      {"action_if_life", F_ActionIfLife, 2, 0},
      {"action_draw_life", F_ActionDrawLife, 3, 0},
      {"action_draw_life_images", F_ActionDrawLifeImages, 3, 0},
      {"action_set_health", F_ActionSetHealth, 1, 0},
      {"action_if_health", F_ActionIfHealth, 2, 0},
      {"action_draw_health", F_ActionDrawHealth, 6, 0},
      {"action_set_caption", F_ActionSetCaption, 6, 0},
  };
  Builtin_AddRows(kRows);
  Action_AddDrawingToWebRows(&F_ActionNothing);
}
