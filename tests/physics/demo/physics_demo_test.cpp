// The physics demo archive (tools/fixtures/physics_demo) run by the whole runner in this process:
// its objects' settings make the bodies, its bytecode creation code joins the chain, and after two
// seconds of frames the boxes rest on the floor and the chain hangs below its anchor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "doubles/frame_clock_double.h"
#include "physics/physics_body.h"
#include "physics/physics_joints.h"
#include "physics/physics_world.h"
#include "runner/main_loop.h"
#include "runner/startup.h"
#include "runtime/code.h"
#include "runtime/frame_clock.h"
#include "runtime/game_api.h"
#include "runtime/instance_ids.h"
#include "world/instance.h"

namespace {

namespace fs = std::filesystem;

// Instance ids of the demo's room.
constexpr int32_t kFloor = 100001;
constexpr int32_t kFirstBox = 100002;
constexpr int32_t kBoxCount = 40;
constexpr int32_t kAnchor = 100042;
constexpr int32_t kFirstLink = 100043;
constexpr int32_t kLinkCount = 8;
constexpr float kFloorTop = 452.0f;  // centre 460, 16 pixels high
constexpr float kBoxHalf = 8.0f;
constexpr float kLinkLength = 12.0f;

int64_t g_now = 0;
int64_t FakeNow() { return g_now; }

// The demo has no compiled code: every unit is the archive's bytecode.
void NoCompiledCode(CompiledGameLink* link) { link->stackTraceHead = &g_StackTraceHead; }

struct Env {
  const char* name;
  std::string value;
};

// The runner over a fixture archive (the demo unless another is given) with offscreen video, a
// silent device and a save area of its own.
class DemoRun {
 public:
  explicit DemoRun(const char* archive = LUMENAR_PHYSICS_DEMO_ARCHIVE) {
    root_ = fs::temp_directory_path() / ("physics_demo_" + std::to_string(std::random_device{}()));
    fs::create_directories(root_ / "save");
    for (const Env& e : {Env{"XDG_DATA_HOME", (root_ / "save").string()}, Env{"SDL_VIDEODRIVER", "offscreen"},
                         Env{"SDL_AUDIODRIVER", "dummy"}}) {
      setenv(e.name, e.value.c_str(), 1);
    }
    savedCompiled_ = g_GameCode.compiled;
    g_GameCode.compiled = false;
    FrameClockDouble_Use(&FakeNow);
    g_now = 0;
    words_ = {"lumenar", "-game", archive};
    for (std::string& w : words_) argv_.push_back(w.data());
    argv_.push_back(nullptr);
    Runner_Open(static_cast<int>(words_.size()), argv_.data(), &NoCompiledCode);
    started_ = Runner_Begin();
    g_RunState.frameWaitOn = 0;
  }
  ~DemoRun() {
    Runner_End();
    FrameClockDouble_Use(nullptr);
    g_GameCode.compiled = savedCompiled_;
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  bool Started() const { return started_; }
  void Frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      g_now += 1000000 / 60;
      Runner_Frame();
    }
  }

 private:
  fs::path root_;
  std::vector<std::string> words_;
  std::vector<char*> argv_;
  bool savedCompiled_ = true;
  bool started_ = false;
};

TEST(physics_joint_demo, BoxesComeToRestOnTheFloorAndTheChainHangsBelowItsAnchor) {
  DemoRun run;
  ASSERT_TRUE(run.Started());
  CInstance* anchor = Instance_FindById(kAnchor);
  ASSERT_NE(anchor, nullptr);
  ASSERT_NE(anchor->m_physicsBody, nullptr);
  // The creation code made one revolute joint per link, each on its link's body.
  b2World* world = anchor->m_physicsBody->Body()->GetWorld();
  EXPECT_EQ(world->GetJointCount(), kLinkCount);
  for (int32_t i = 0; i < kLinkCount; ++i) {
    CInstance* link = Instance_FindById(kFirstLink + i);
    ASSERT_NE(link, nullptr);
    ASSERT_NE(link->m_physicsBody, nullptr) << i;
    const b2JointEdge* edge = link->m_physicsBody->Body()->GetJointList();
    ASSERT_NE(edge, nullptr) << i;
    EXPECT_EQ(edge->joint->GetType(), e_revoluteJoint) << i;
    EXPECT_NE(PhysicsJoint_FindByJoint(edge->joint), nullptr) << i;
  }

  run.Frames(120);

  CInstance* floor = Instance_FindById(kFloor);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->m_y, 460.0f);  // static
  for (int32_t i = 0; i < kBoxCount; ++i) {
    CInstance* box = Instance_FindById(kFirstBox + i);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->m_physicsBody, nullptr);
    // Resting: on the floor or on a box, never in it, and still.
    EXPECT_LE(box->m_y + kBoxHalf, kFloorTop + 0.5f) << i;
    EXPECT_GT(box->m_y + kBoxHalf, kFloorTop - 4 * 2 * kBoxHalf - 4.0f) << i;
    EXPECT_LT(box->m_physicsBody->Body()->GetLinearVelocity().Length(), 0.2f) << i;
  }
  const CInstance* previous = anchor;
  for (int32_t i = 0; i < kLinkCount; ++i) {
    const CInstance* link = Instance_FindById(kFirstLink + i);
    EXPECT_GT(link->m_y, anchor->m_y) << i;
    // Each link's pin stays on the one before it: its centre lies half a link from the pin the
    // two share, which lies half a link from the previous centre (the anchor's own centre).
    const float reach = i == 0 ? kLinkLength / 2 : kLinkLength;
    EXPECT_NEAR(std::hypot(link->m_x - previous->m_x, link->m_y - previous->m_y), reach, 0.5f) << i;
    previous = link;
  }
  EXPECT_EQ(anchor->m_x, 440.0f);
  EXPECT_EQ(anchor->m_y, 120.0f);
}

// The rooms fixture (tools/fixtures/physics_rooms): a persistent physics ball carried from the
// first room into the second gets a body in the second room's world, made from its object's
// settings where it stands, and falls onto that room's floor.
constexpr int32_t kBall = 100001;
constexpr int32_t kSecondFloor = 100003;

TEST(physics_persistent, AnInstanceCarriedIntoTheNextRoomKeepsItsBody) {
  DemoRun run(LUMENAR_PHYSICS_ROOMS_ARCHIVE);
  ASSERT_TRUE(run.Started());
  run.Frames(2);  // the first room's creation code has asked for the next room
  ASSERT_NE(Instance_FindById(kSecondFloor), nullptr) << "still in the first room";
  CInstance* ball = Instance_FindById(kBall);
  ASSERT_NE(ball, nullptr);
  ASSERT_NE(ball->m_physicsBody, nullptr) << "the carried ball lost its body";
  CInstance* floor = Instance_FindById(kSecondFloor);
  ASSERT_NE(floor->m_physicsBody, nullptr);
  EXPECT_EQ(ball->m_physicsBody->Body()->GetWorld(), floor->m_physicsBody->Body()->GetWorld());
  EXPECT_EQ(ball->m_physicsBody->Body()->GetType(), b2_dynamicBody);
  const float startY = ball->m_y;
  EXPECT_NEAR(ball->m_physicsBody->Body()->GetPosition().y, startY * 0.1f, 0.05f);

  run.Frames(360);
  // Fallen past where the first room's floor was, and resting on the second's (top at 452).
  EXPECT_GT(ball->m_y, startY + 100.0f);
  EXPECT_NEAR(ball->m_y + kBoxHalf, kFloorTop, 1.0f);
  EXPECT_LT(ball->m_physicsBody->Body()->GetLinearVelocity().Length(), 0.2f);
}

}  // namespace
