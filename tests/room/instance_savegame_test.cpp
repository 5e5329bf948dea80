// An instance's record inside a saved game: its item layout, a round trip, the object binding and
// the variable count that differs from the game's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/buffer.h"
#include "data/value_serialise.h"
#include "layer_fixture.h"
#include "room/instance_copy.h"
#include "room/running_room.h"
#include "room_fixture.h"
#include "runtime/value.h"
#include "world/instance.h"
#include "world/object_type.h"

using layerfix::DebugPrinted;
using roomfix::Enter;
using roomfix::Leave;
using roomfix::RoomGame;

namespace {

// Items are counted in steps of four bytes from the start of the data, so item 37 begins at byte
// 148. The memcpy needs no alignment, and the buffer's own read position is left alone.
int32_t S32At(const IBuffer& b, int32_t item) {
  int32_t v;
  std::memcpy(&v, b.data + 4 * item, 4);
  return v;
}
float F32At(const IBuffer& b, int32_t item) {
  float v;
  std::memcpy(&v, b.data + 4 * item, 4);
  return v;
}

bool InList(const InstanceList& list, const CInstance* i) { return InstanceList_Contains(&list, i); }

// Keeps room 0 entered while the object lives. Sample adds to g_RunRoom, so a test must create one
// of these first. The destructor body runs before game_ is destroyed, so the room is left while
// the game still exists.
class SavedInstanceRoom {
 public:
  SavedInstanceRoom() {
    lumarc::RoomSpec spec;
    spec.name = "rm";
    EXPECT_TRUE(game_.Load({spec}));
    EXPECT_TRUE(Enter(0));
  }
  ~SavedInstanceRoom() { Leave(); }

 private:
  RoomGame game_;
};

// The values differ from one another, so a field written to the wrong item shows up, and the
// fractions are exact in binary, so plain equality works on them.
CInstance* Sample() {
  CInstance* a = g_RunRoom->AddInstanceAtDepth(12.5f, 40, 3, roomfix::kDeep);
  a->m_alarm[3] = 7;
  a->m_imageBlend = 0xFF8040u;
  a->m_vspeed = -2.25f;
  a->m_pathOriginX = 1.5f;
  a->m_pathOriginY = 2.5f;
  a->m_timelineLoop = true;
  a->m_layer = 44;
  Value_SetReal(a->GetSlot(0), 9.5);
  return a;
}

}  // namespace

TEST(room_savegame_instance, ItemsLieFourBytesApartAndReadBackIntoAFreshInstance) {
  SavedInstanceRoom scope;
  CInstance* a = Sample();
  ASSERT_EQ(a->m_slotCount, 2);
  Buffer_Standard b(64, kBufferGrow, 1);
  Instance_Serialise(a, &b);
  // Item 64 is the variable count, and the variable values follow it from byte 260. Both item
  // types widen to double without loss, so one column of expected values serves integers and
  // floats.
  const struct {
    int32_t item;
    bool isFloat;
    double expected;
  } items[] = {
      {0, false, static_cast<double>(a->m_id)}, {1, false, 0}, {2, false, roomfix::kDeep}, {10, false, 0xFF8040},
      {12, true, 3}, {14, true, 12.5}, {15, true, 40}, {26, true, -2.25}, {37, false, 7}, {54, true, 1.5},
      {55, true, 2.5}, {61, false, 1}, {63, false, 44}, {64, false, 2},
  };
  for (const auto& k : items) {
    const double got = k.isFloat ? F32At(b, k.item) : S32At(b, k.item);
    EXPECT_EQ(got, k.expected) << "item " << k.item;
  }
  // The box was refreshed before it was written.
  EXPECT_EQ(S32At(b, 27), a->m_bboxLeft);
  EXPECT_EQ(S32At(b, 30), a->m_bboxBottom);

  CInstance fresh(0, 0, 0, -1, false);
  b.Seek(0, 0);
  EXPECT_TRUE(Instance_Deserialise(&fresh, &b, true));
  // The reader must use up exactly what the writer produced, or a record stored after this one
  // would be read from the wrong place.
  EXPECT_EQ(b.position, b.usedSize);
  EXPECT_EQ(fresh.m_id, a->m_id);
  EXPECT_EQ(fresh.m_x, 12.5f);
  EXPECT_EQ(fresh.m_alarm[3], 7);
  EXPECT_EQ(fresh.m_vspeed, -2.25f);
  EXPECT_EQ(fresh.m_layer, 44);
  EXPECT_TRUE(fresh.m_timelineLoop);
  EXPECT_EQ(fresh.GetSlot(0)->real, 9.5);
  EXPECT_EQ(fresh.m_objectIndex, roomfix::kDeep);
  EXPECT_TRUE(InList(ObjectType_Find(roomfix::kDeep)->m_instances, &fresh));
  // The object's list holds a pointer to this local, so it has to be taken out before the test
  // returns.
  fresh.m_object->RemoveInstance(&fresh);

  // A deactivated record binds the object but joins none of its lists.
  a->m_deactivated = true;
  Buffer_Standard d(64, kBufferGrow, 1);
  Instance_Serialise(a, &d);
  // The flag was raised only for the write; the instance itself never went through deactivation,
  // so its old state is put back.
  a->m_deactivated = false;
  CInstance asleep(0, 0, 0, -1, false);
  d.Seek(0, 0);
  EXPECT_TRUE(Instance_Deserialise(&asleep, &d, true));
  EXPECT_TRUE(asleep.m_deactivated);
  EXPECT_FALSE(InList(ObjectType_Find(roomfix::kDeep)->m_instances, &asleep));
}

TEST(room_savegame_instance, AnotherVariableCountIsWarnedAndTheBufferStaysInStep) {
  SavedInstanceRoom scope;
  CInstance* a = Sample();
  Buffer_Standard b(64, kBufferGrow, 1);
  Instance_Serialise(a, &b);
  // One value more than the game has slots, then the next record's first item.
  const int32_t three = 3;
  // Overwrites the count of 2 at byte 256 without moving the write position, so the extra value
  // lands right after the two real ones.
  std::memcpy(b.data + 4 * 64, &three, 4);
  RValue extra;
  Value_Clear(&extra);
  Value_SetReal(&extra, 123);
  RValue_Serialise(&extra, &b);
  IBuffer_WriteS32(&b, 777);

  CInstance fresh(0, 0, 0, -1, false);
  b.Seek(0, 0);
  bool read = false;
  const std::string warned = DebugPrinted([&] { read = Instance_Deserialise(&fresh, &b, false); });
  EXPECT_TRUE(read);
  EXPECT_EQ(warned, "WARNING! game_load variable mismatch - unpredictable results!\n");
  EXPECT_EQ(fresh.GetSlot(0)->real, 9.5);
  // Reading 777 here proves that the third value was consumed although it had no slot to go to.
  EXPECT_EQ(IBuffer_ReadS32(&b), 777);

  // A record cut short, or with a forged count, answers false instead of reading past the data.
  const int32_t cuts[] = {0, 10, 4 * 64, 4 * 65 + 3};
  // In turn: no data at all, an end inside the third item (bytes 8 to 11), an end just before the
  // count at byte 256, and a count followed by three bytes of the first value (263 bytes).
  for (int32_t cut : cuts) {
    Buffer_Standard whole(64, kBufferGrow, 1);
    Instance_Serialise(a, &whole);
    Buffer_Standard part(64, kBufferGrow, 1);
    part.WriteBytes(whole.data, cut, 1);
    part.Seek(0, 0);
    CInstance target(0, 0, 0, -1, false);
    EXPECT_FALSE(Instance_Deserialise(&target, &part, false)) << cut;
  }
  Buffer_Standard forged(64, kBufferGrow, 1);
  Instance_Serialise(a, &forged);
  // The largest int32 as a count, with only two values behind it: the reader has to run out of
  // data and fail.
  const int32_t huge = 0x7FFFFFFF;
  std::memcpy(forged.data + 4 * 64, &huge, 4);
  forged.Seek(0, 0);
  CInstance target(0, 0, 0, -1, false);
  DebugPrinted([&] { EXPECT_FALSE(Instance_Deserialise(&target, &forged, false)); });
}
