// The variable target forms: which instance a target reads, which it writes, and the texts when
// there is none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/objects_fixture.h"
#include "room/room.h"
#include "room/running_room.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "runtime/containers.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "runner/variable_targets.h"

using namespace objfix;

namespace {

constexpr int32_t kSlot0 = kVariableSlotBase;  // user variable of slot 0

// 0 obj_base, 1 obj_kid (parent 0), 2 obj_other
std::vector<ObjectSpec> Objects() { return {Object("obj_base"), Object("obj_kid", 0), Object("obj_other")}; }

double Slot0(CInstance* i) {
  RValue v;
  Value_Clear(&v);
  Variable_GetById(reinterpret_cast<KWObjectBase*>(i), kSlot0, static_cast<int32_t>(0x80000000), &v);
  const double d = v.Kind() == VALUE_REAL ? v.real : -1;
  Value_Free(&v);
  return d;
}

void SetSlot0(CInstance* i, double d) {
  RValue v;
  Value_Clear(&v);
  Value_SetReal(&v, d);
  Variable_SetById(reinterpret_cast<KWObjectBase*>(i), kSlot0, static_cast<int32_t>(0x80000000), &v);
}

// What a read of the target gives: the value, or "none" with the not-found flag.
std::string ReadById(int32_t target) {
  RValue v;
  Value_Clear(&v);
  VariableNotFoundFlag = 0;
  const bool ok = Variable_GetByIdOnTarget(target, kSlot0, static_cast<int32_t>(0x80000000), &v);
  std::string out = ok && v.Kind() == VALUE_REAL ? std::to_string(static_cast<int>(v.real)) : "none";
  if (VariableNotFoundFlag != 0) out += "!";
  Value_Free(&v);
  return out;
}

std::string ReadSlot(int32_t target) {
  RValue v;
  Value_Clear(&v);
  VariableNotFoundFlag = 0;
  const bool ok = Variable_GetSlotOnTarget(target, 0, static_cast<int32_t>(0x80000000), &v);
  std::string out = ok && v.Kind() == VALUE_REAL ? std::to_string(static_cast<int>(v.real)) : "none";
  if (VariableNotFoundFlag != 0) out += "!";
  Value_Free(&v);
  return out;
}

TEST(VariableTargets, ReadsTakeTheFirstInstanceTheTargetSelects) {
  GameScope game;
  VariableTargets_Install();
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  game.StartRoom();
  CInstance* base = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* kid = g_RunRoom->AddInstance(0, 0, 1);
  CInstance* other = g_RunRoom->AddInstance(0, 0, 2);
  SetSlot0(base, 10);
  SetSlot0(kid, 20);
  SetSlot0(other, 30);

  struct Case {
    int32_t target;
    const char* byId;
    const char* bySlot;
  };
  const Case cases[] = {
      {kVariableTargetAll, "10", "10"},
      {0, "10", "10"},  // the object's own instances, not its children's
      {1, "20", "20"},
      {2, "30", "30"},
      {3, "none!", "none"},  // no such object
      {base->m_id, "10", "10"},
      {other->m_id, "30", "30"},
      {999999, "none!", "none"},
      {-1, "none!", "none"},
      {-7, "none!", "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadById(c.target), c.byId) << c.target;
    EXPECT_EQ(ReadSlot(c.target), c.bySlot) << c.target;
  }

  // A deactivated instance is read by its id but not through its object or the room.
  SetActive(base, false);
  EXPECT_EQ(ReadById(base->m_id), "10");
  EXPECT_EQ(ReadById(0), "none!");
  EXPECT_EQ(ReadById(kVariableTargetAll), "20");
  SetActive(base, true);
  // A destroyed-marked one is read by nothing.
  other->m_destroyed = true;
  EXPECT_EQ(ReadById(other->m_id), "none!");
  EXPECT_EQ(ReadById(2), "none!");
  other->m_destroyed = false;

  // Instances that changed object this step: by id through their new object or an ancestor of it,
  // the slot forms only through the exact object.
  CInstance* moving = g_RunRoom->AddInstance(0, 0, 2);
  SetSlot0(moving, 40);
  moving->ChangeObject(1);
  SetActive(kid, false);
  EXPECT_EQ(ReadById(1), "40");
  EXPECT_EQ(ReadSlot(1), "40");
  SetActive(base, false);
  EXPECT_EQ(ReadById(0), "40");  // obj_kid's parent
  EXPECT_EQ(ReadSlot(0), "none");
  EXPECT_EQ(Variable_GetByIdOnObject(base->m_id, kSlot0, 0, nullptr), false);  // not an object index
  EXPECT_EQ(VariableNotFoundFlag, 1);
}

TEST(VariableTargets, WritesReachEveryInstanceAndReportWhenThereIsNone) {
  GameScope game;
  VariableTargets_Install();
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  game.StartRoom();
  CInstance* a = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* b = g_RunRoom->AddInstance(0, 0, 0);
  CInstance* kid = g_RunRoom->AddInstance(0, 0, 1);
  CInstance* other = g_RunRoom->AddInstance(0, 0, 2);
  RValue v;
  Value_Clear(&v);

  Value_SetReal(&v, 5);
  EXPECT_TRUE(Variable_SetByIdOnTarget(0, kSlot0, static_cast<int32_t>(0x80000000), &v));
  EXPECT_EQ(Slot0(a), 5);
  EXPECT_EQ(Slot0(b), 5);
  EXPECT_NE(Slot0(kid), 5);  // the object's own list
  Value_SetReal(&v, 6);
  Variable_SetSlotOnTarget(kVariableTargetAll, 0, static_cast<int32_t>(0x80000000), &v);
  for (CInstance* i : {a, b, kid, other}) EXPECT_EQ(Slot0(i), 6);
  Value_SetReal(&v, 7);
  EXPECT_TRUE(Variable_SetByIdOnTarget(other->m_id, kSlot0, static_cast<int32_t>(0x80000000), &v));
  EXPECT_EQ(Slot0(other), 7);
  EXPECT_EQ(game.TakeError(), "");

  struct Case {
    int32_t target;
    std::string text;  // "" when no error
  };
  SetActive(kid, false);  // obj_kid's only instance is deactivated
  const Case cases[] = {
      {1, "Unable to find any instance for object index '1' name 'obj_kid'"},
      {42, "Unable to find any instance for object index '42' name '(null)'"},
      {999999, "Unable to find any instance for object index '999999'"},
      {-5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Variable_SetByIdOnTarget(c.target, kSlot0, static_cast<int32_t>(0x80000000), &v)) << c.target;
    const std::string error = game.TakeError();
    if (c.text.empty()) {
      EXPECT_EQ(error, "") << c.target;
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
  // The slot form reports nothing.
  Variable_SetSlotOnTarget(1, 0, static_cast<int32_t>(0x80000000), &v);
  EXPECT_EQ(game.TakeError(), "");
  Value_Free(&v);
}

TEST(VariableTargets, ObjectNamesOfTargets) {
  GameScope game;
  VariableTargets_Install();
  ArchiveImage image;
  ASSERT_TRUE(LoadObjects(image, Objects()));
  EXPECT_STREQ(Variable_TargetObjectName(kVariableTargetAll), "<unknown_object>");  // no room
  game.StartRoom();
  CInstance* kid = g_RunRoom->AddInstance(0, 0, 1);
  VariableNotFoundFlag = 0;
  EXPECT_STREQ(Variable_TargetObjectName(kVariableTargetAll), "obj_kid");
  EXPECT_STREQ(Variable_TargetObjectName(2), "obj_other");
  EXPECT_STREQ(Variable_TargetObjectName(kid->m_id), "obj_kid");
  EXPECT_STREQ(Variable_TargetObjectName(kid->m_id + 1000), "<unknown_object>");
  EXPECT_STREQ(Variable_TargetObjectName(-1), "<unknown_object>");
  kid->m_destroyed = true;
  EXPECT_STREQ(Variable_TargetObjectName(kid->m_id), "<unknown_object>");
  EXPECT_STREQ(Variable_TargetObjectName(kVariableTargetAll), "<unknown_object>");
  EXPECT_EQ(VariableNotFoundFlag, 1);
  kid->m_destroyed = false;
}

}  // namespace
