// Camera scripts: they run on the manager's helper instance (the global object with the collector)
// with event_object reading the camera, and not at all without a helper; an update script takes
// the place of following.
#include <gtest/gtest.h>

#include <vector>

#include "room/camera.h"
#include "room/running_room.h"
#include "room_fixture.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/variables.h"
#include "tools/archive_writer.h"
#include "world/instance.h"
#include "world/object_type.h"

using objfix::Hits;

namespace {

// Scripts 0, 1 and 2 run the game's functions 20, 21 and 22, which record their calls.
class CameraScripts {
 public:
  CameraScripts() {
    lumarc::ArchiveWriter writer;
    writer.Scripts({{true, "scr_begin", 20}, {true, "scr_end", 21}, {true, "scr_update", 22}});
    lumarc::BuiltArchive built;
    std::string error;
    EXPECT_TRUE(writer.Build(&built, &error)) << error;
    image_ = built.bytes;
    EXPECT_TRUE(Script_ReadChunk(image_.data() + built.DataOffset("SCPT"), image_.data(), image_.size()));
    EXPECT_TRUE(Script_Prepare());
    CameraManager::Clear();
  }
  ~CameraScripts() {
    CameraManager::Clear();
    Script_ClearTable();
  }

 private:
  std::vector<uint8_t> image_;
};

}  // namespace

TEST(room_camera_scripts, ScriptsRunOnTheHelperWithTheCameraAsEventObject) {
  roomfix::RoomGame game;
  CameraScripts scripts;
  lumarc::RoomSpec spec;
  ASSERT_TRUE(game.Load({spec}));
  roomfix::Enter(0);
  Camera* c = CameraManager::Create();
  c = CameraManager::Create();  // id 1, so the event object is not a default 0
  c->m_beginScript = 0;
  c->m_endScript = 1;
  c->m_updateScript = 2;
  c->m_target = roomfix::kPlain;
  c->SetViewX(7);

  // Without the helper instance nothing runs.
  c->CallBeginScript();
  EXPECT_TRUE(Hits().empty());

  CameraManager::CreateDummyInstance();
  CInstance* helper = CameraManager::DummyInstance();
  g_EventContext.objectIndex = 55;
  c->CallBeginScript();
  c->RunUpdate();
  c->CallEndScript();
  ASSERT_EQ(objfix::HitCodes(), (std::vector<int32_t>{20, 22, 21}));
  for (const objfix::Hit& h : Hits()) {
    EXPECT_EQ(h.self, helper);
    EXPECT_EQ(h.other, helper);
    EXPECT_EQ(h.context.objectIndex, 1);
  }
  EXPECT_EQ(g_EventContext.objectIndex, 55);  // put back afterwards
  EXPECT_EQ(c->GetViewX(), 7.0f);             // the update script replaced the following

  // With the collector the global object is self and other.
  const bool savedGC = g_GCEnabled;
  KWObjectBase* savedGlobal = g_GlobalObject;
  g_GCEnabled = true;
  g_GlobalObject = Variable_CreateGlobalObject(2, 2);
  Hits().clear();
  c->CallEndScript();
  ASSERT_EQ(Hits().size(), 1u);
  EXPECT_EQ(Hits()[0].self, reinterpret_cast<CInstance*>(g_GlobalObject));
  KWObjectBase::Release(g_GlobalObject);
  g_GlobalObject = savedGlobal;
  g_GCEnabled = savedGC;
  CameraManager::DestroyDummyInstance();
  roomfix::Leave();
}
