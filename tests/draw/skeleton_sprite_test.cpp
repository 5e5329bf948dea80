// Skeletal sprites on a fake kit: posing turns frame steps into animation time, the frame and
// track queries, the skeleton builtins' results and messages, the instance collision tests against
// the bounding polygons; and the platform kit, which has no skeleton data to give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/ds_list.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/recording_device.h"
#include "gfx/texture_table.h"
#include "runtime/builtin_variables.h"
#include "runtime/memory_manager.h"
#include "draw/skeleton_kit.h"
#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "draw/sprite_instance_masks.h"
#include "draw/sprite_lookup.h"
#include "draw/sprite_table.h"
#include "runtime/builtin.h"
#include "runtime/console.h"
#include "support/builtin_call.h"
#include "world/instance.h"

using vm::Num;
using vm::Str;

// Sits outside the anonymous namespace because the SkeletonKit signatures name this type; moved
// inside, the overrides in FakeKit would no longer match the interface.
struct SkeletonKitData {
  std::vector<std::pair<std::string, float>> animations;
  std::vector<std::string> skins;
  std::vector<SkeletonSlotInfo> slots;
};

// One posed skeleton. The data pointer is borrowed: FreeState deletes the state and leaves the
// data alone, so the data must outlive each state made from it.
struct SkeletonKitState {
  SkeletonKitData* data;
  SkeletonEventSink sink = nullptr;
  void* owner = nullptr;
  // Ordered by track number, which TrackCount relies on: it answers the highest key plus one, so
  // tracks 0 and 2 give 3 although track 1 is empty.
  std::map<int32_t, std::pair<std::string, float>> tracks;  // name, time
  // Running total of the seconds passed to Advance. Setting an animation or a track time does not
  // reset it, so tests compare the value before and after a pose.
  float advanced = 0;
  int32_t worldUpdates = 0;
  std::string skin;
  SkeletonPlacement placement{0, 0, false, false, 1, 1, 0};
  // Stays empty until the first UpdateWorld, and an empty vector is how the queries below
  // recognise a skeleton that has not been posed.
  std::vector<float> square;  // the one bounding polygon
  std::map<std::string, std::string> attachments;
};

namespace {

// The first row of an array result.
const ArrayRow& Row(const RValue& v) { return v.arr->rows[0]; }

// A kit whose skeleton has one square bounding polygon of half side 10 x root scale around its position.
class FakeKit : public SkeletonKit {
 public:
  // Texts that begin "page" and "{" make a skeleton with one animation.
  SkeletonKitData* LoadData(const char* atlas, size_t atlasLength, const char* json, size_t jsonLength,
                            const char** error) override {
    // The lengths are checked first so that the comparisons cannot read past a short text. The
    // message is a string literal, so the caller has nothing to free.
    if (atlasLength < 4 || std::strncmp(atlas, "page", 4) != 0 || jsonLength < 1 || json[0] != '{') {
      *error = "bad skeleton";
      return nullptr;
    }
    auto* d = new SkeletonKitData;
    d->animations = {{"idle", 1.0f}};
    return d;
  }
  void FreeData(SkeletonKitData* d) override { delete d; }
  int32_t AnimationCount(const SkeletonKitData* d) override { return static_cast<int32_t>(d->animations.size()); }
  // The index is not checked; callers keep to 0 up to the count less one. The pointer refers to a
  // string inside the data and dies with it.
  const char* AnimationName(const SkeletonKitData* d, int32_t i) override {
    return d->animations[static_cast<size_t>(i)].first.c_str();
  }
  float AnimationDuration(const SkeletonKitData* d, const char* name) override {
    for (const auto& a : d->animations) {
      if (name != nullptr && a.first == name) return a.second;
    }
    // A negative duration marks an unknown or null name, which keeps it apart from an animation of
    // zero length.
    return -1.0f;
  }
  int32_t SkinCount(const SkeletonKitData* d) override { return static_cast<int32_t>(d->skins.size()); }
  const char* SkinName(const SkeletonKitData* d, int32_t i) override { return d->skins[static_cast<size_t>(i)].c_str(); }
  // The first skin serves as the default. Skeletons made by LoadData have no skins, so they answer
  // null here.
  const char* DefaultSkin(const SkeletonKitData* d) override { return d->skins.empty() ? nullptr : d->skins[0].c_str(); }
  int32_t SlotCount(const SkeletonKitData* d) override { return static_cast<int32_t>(d->slots.size()); }
  bool SlotSetup(const SkeletonKitData* d, int32_t i, SkeletonSlotInfo* out) override {
    *out = d->slots[static_cast<size_t>(i)];
    return true;
  }
  // Starts with no animation and no skin, so a track or skin found on a fresh SkeletonInstance was
  // set by that class and not by the kit.
  SkeletonKitState* CreateState(SkeletonKitData* d, SkeletonEventSink sink, void* owner) override {
    auto* s = new SkeletonKitState;
    s->data = d;
    s->sink = sink;
    s->owner = owner;
    return s;
  }
  void FreeState(SkeletonKitState* s) override { delete s; }
  // Accepts a name without looking it up in the data, so refusing unknown animations is left to
  // the caller. The new animation starts at time 0, and the last argument is ignored.
  bool SetAnimation(SkeletonKitState* s, int32_t track, const char* name, bool) override {
    s->tracks[track] = {name, 0.0f};
    return true;
  }
  const char* TrackAnimation(const SkeletonKitState* s, int32_t track) override {
    auto it = s->tracks.find(track);
    return it != s->tracks.end() ? it->second.first.c_str() : nullptr;
  }
  int32_t TrackCount(const SkeletonKitState* s) override {
    return s->tracks.empty() ? 0 : s->tracks.rbegin()->first + 1;
  }
  float TrackTime(const SkeletonKitState* s, int32_t track) override {
    auto it = s->tracks.find(track);
    return it != s->tracks.end() ? it->second.second : 0.0f;
  }
  // Indexing creates the track when it is missing, with an empty name; TrackAnimation then answers
  // "" for it instead of null.
  void SetTrackTime(SkeletonKitState* s, int32_t track, float t) override { s->tracks[track].second = t; }
  void ClearTrack(SkeletonKitState* s, int32_t track) override { s->tracks.erase(track); }
  // Moves all tracks by the same amount without wrapping at the duration; negative seconds run
  // them backward. The event is delivered before this returns, after the tracks have moved, and
  // the map id is read once the sink is back.
  void Advance(SkeletonKitState* s, float seconds) override {
    s->advanced += seconds;
    for (auto& t : s->tracks) t.second.second += seconds;
    if (fireEvent && s->sink != nullptr) {
      s->sink(s->owner, 0, SkeletonEvent{"step", 3, 0.5f, nullptr});
      seenMap = EventDataMapId;
    }
  }
  bool SetSkin(SkeletonKitState* s, const char* name) override {
    s->skin = name;
    return true;
  }
  const char* CurrentSkin(const SkeletonKitState* s) override { return s->skin.empty() ? nullptr : s->skin.c_str(); }
  SkeletonPlacement GetPlacement(const SkeletonKitState* s) override { return s->placement; }
  void SetPlacement(SkeletonKitState* s, const SkeletonPlacement& p) override { s->placement = p; }
  // Corners run left-top, right-top, right-bottom, left-bottom, so elements 0, 1, 2 and 5 are the
  // left, top, right and bottom that ContainsPoint reads. At (100, 50) with scale 1 they are 90,
  // 40, 110 and 60. The root scale must not be negative, or left and right would change places.
  void UpdateWorld(SkeletonKitState* s) override {
    ++s->worldUpdates;
    const float h = 10 * s->placement.rootScaleX, x = s->placement.x, y = s->placement.y;
    s->square = {x - h, y - h, x + h, y - h, x + h, y + h, x - h, y + h};
  }
  int32_t PolygonCount(const SkeletonKitState* s) override { return s->square.empty() ? 0 : 1; }
  // Hands out a pointer into the state's own vector, so the vertices hold only until the next
  // UpdateWorld or FreeState. The 4 counts corners, which is 8 floats.
  bool Polygon(const SkeletonKitState* s, int32_t i, SkeletonPolygon* out) override {
    if (i != 0 || s->square.empty()) return false;
    *out = SkeletonPolygon{"hitbox", 4, s->square.data()};
    return true;
  }
  bool ContainsPoint(const SkeletonKitState* s, float x, float y) override {
    return !s->square.empty() && x >= s->square[0] && x <= s->square[2] && y >= s->square[1] && y <= s->square[5];
  }
  // The meshes belong to the kit and not to a state, so all skeletons share them. They are empty
  // unless a test fills them, and then drawing has no slots to visit.
  int32_t DrawOrderCount(const SkeletonKitState*) override { return static_cast<int32_t>(meshes.size()); }
  bool SlotMesh(SkeletonKitState*, int32_t i, SkeletonMeshView* out) override {
    *out = meshes[static_cast<size_t>(i)];
    return true;
  }
  // Any slot name counts as existing; a null answer means the slot is empty.
  const char* SlotAttachment(const SkeletonKitState* s, const char* slot, bool* exists) override {
    *exists = true;
    auto it = s->attachments.find(slot);
    return it != s->attachments.end() ? it->second.c_str() : nullptr;
  }
  bool SetAttachment(SkeletonKitState* s, const char* slot, const char* attachment) override {
    if (attachment == nullptr) {
      s->attachments.erase(slot);
    } else {
      s->attachments[slot] = attachment;
    }
    return true;
  }
  // Tests the segment against the four edges, the modulo closing the last corner to the first. A
  // segment wholly inside crosses no edge and gives false. The empty check in the loop condition
  // keeps an unposed skeleton from being indexed.
  bool IntersectsSegment(const SkeletonKitState* s, float x1, float y1, float x2, float y2) override {
    for (int32_t k = 0; k < 4 && !s->square.empty(); ++k) {
      const int32_t j = (k + 1) % 4;
      if (Cross(x1, y1, x2, y2, s->square[2 * k], s->square[2 * k + 1], s->square[2 * j], s->square[2 * j + 1])) {
        return true;
      }
    }
    return false;
  }

  // Knows just the attachments recorded by CreateRegionAttachment, and matches by name whatever
  // the slot.
  bool HasAttachment(const SkeletonKitState*, const char*, const char* name) override {
    for (const Made& m : made) {
      if (m.name == name) return true;
    }
    return false;
  }
  // Records its arguments instead of building anything, so tests can check both the values passed
  // and how often a creation was asked for.
  bool CreateRegionAttachment(SkeletonKitState*, const char* name, int32_t texture, int32_t w, int32_t h, const float*,
                              float x, float y, float xs, float, float) override {
    made.push_back(Made{name, texture, w, h, x, y, xs});
    return true;
  }

 public:
  struct Made {
    std::string name;
    int32_t texture, width, height;
    float x, y, xScale;
  };
  std::vector<Made> made;
  bool fireEvent = false;
  // Starts at -2 so that a test can tell "no event ran" from -1, "an event ran without a map".
  int32_t seenMap = -2;  // event_data while the last event ran
  std::vector<SkeletonMeshView> meshes;

 private:
  // Two segments cross when the ends of each lie on opposite sides of the other. For (85, 95)-(95,
  // 105) against the left edge (90, 110)-(90, 90) the sides are -100 and 100, then 100 and -100,
  // so they cross. Zero is grouped with the negative side: segments on one line do not cross,
  // while an end just touching the other segment can count.
  static bool Cross(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
    auto side = [](float px, float py, float qx, float qy, float rx, float ry) {
      return (qx - px) * (ry - py) - (qy - py) * (rx - px);
    };
    const float d1 = side(cx, cy, dx, dy, ax, ay), d2 = side(cx, cy, dx, dy, bx, by);
    const float d3 = side(ax, ay, bx, by, cx, cy), d4 = side(ax, ay, bx, by, dx, dy);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
  }
};

class SkeletonTest : public testing::Test {
 protected:
  // Builds one skeleton sprite by hand and one plain sprite. The hooks are process-wide, so they
  // are saved before the lines below replace them, and the sprite table is set up before any
  // sprite is created.
  void SetUp() override {
    saved_ = g_InstanceHooks;
    SkeletonKit_Use(&kit_);
    BuiltinFunction_FreeAll();
    Skeleton_RegisterFunctions();
    Sprite_InitTable();
    g_InstanceHooks.spriteExists = &Sprite_Exists;
    g_InstanceHooks.spriteFrameCount = &Sprite_FrameCount;
    // Reads the sprite at each call, so a test that changes m_precise later is reflected. An
    // unknown sprite gives false and leaves the output untouched.
    g_InstanceHooks.spriteGeometry = [](int32_t sprite, SpriteGeometry* g) {
      const CSprite* t = Sprite_Get(sprite);
      if (t == nullptr) return false;
      *g = SpriteGeometry{t->m_bbox.left, t->m_bbox.top, t->m_bbox.right, t->m_bbox.bottom, t->m_xOrigin,
                          t->m_yOrigin, t->m_width, t->m_height, t->m_precise};
      return true;
    };
    Sprite_InstallInstanceMasks();
    skeleton_ = Sprite_CreateEmpty();
    CSprite* s = Sprite_Get(skeleton_);
    s->m_kind = kSpriteSkeleton;
    s->m_frameCount = kSkeletonFrameCount;
    // Allocated with new to match the delete in FakeKit::FreeData.
    auto* data = new SkeletonKitData;
    // At 30 frames a second: walk is 10 frames, run 60.
    data->animations = {{"walk", 1.0f / 3.0f}, {"run", 2.0f}};
    // Order matters: "plain" comes first and so is the default skin. Animations, skins and slots
    // number two each, which the list test adds up to 6.
    data->skins = {"plain", "armour"};
    data->slots = {{"body", "root", "torso"}, {"hand", "arm", nullptr}};
    s->m_skeleton = new SkeletonSprite;
    s->m_skeleton->data = data;
    plain_ = Sprite_CreateEmpty();
    Sprite_Get(plain_)->m_frameCount = 1;
  }
  // The instances go first, because their skeleton states point at data held by the sprites. Both
  // go while the fake kit is still in use, since it allocated them and has to free them; the kit
  // itself ends with the fixture.
  void TearDown() override {
    for (CInstance* i : made_) delete i;
    Sprite_ClearAll();
    SkeletonKit_Use(nullptr);
    g_InstanceHooks = saved_;
  }
  // Makes an instance wearing the sprite, with ids counting up from 200001. The fixture owns it
  // and deletes it in TearDown, so a test must not.
  CInstance* Wear(int32_t sprite, float x = 0, float y = 0) {
    auto* i = new CInstance(x, y, 200001 + static_cast<int32_t>(made_.size()), -1, false);
    i->m_maskIndex = -1;
    i->SetSpriteIndex(sprite);
    made_.push_back(i);
    return i;
  }
  // Returns what fn writes to stdout, with headless mode switched off while it runs and put back
  // afterwards. The text of an EXPECT failing inside fn goes to stdout too, so it ends up in the
  // result.
  static std::string Printed(const std::function<void()>& fn) {
    const bool headless = g_ConsoleSettings.headless;
    g_ConsoleSettings.headless = false;
    testing::internal::CaptureStdout();
    fn();
    g_ConsoleSettings.headless = headless;
    return testing::internal::GetCapturedStdout();
  }

  FakeKit kit_;
  InstanceHooks saved_;
  int32_t skeleton_ = -1, plain_ = -1;
  std::vector<CInstance*> made_;
};

TEST_F(SkeletonTest, skeleton_PosingTurnsFrameStepsIntoAnimationTime) {
  SkeletonInstance si(Sprite_Get(skeleton_)->m_skeleton);
  ASSERT_TRUE(si.IsValid());
  EXPECT_EQ(si.GetAnimationName(0), "walk");  // the first animation, on track 0
  EXPECT_EQ(si.GetSkinName(), "plain");       // the default skin
  ASSERT_EQ(si.GetFrameCount(0), 10);
  // One frame step in seconds: a third of a second over 10 frames, or 1/30.
  const float frame = (1.0f / 3.0f) / 10.0f;
  // The steps run in order on one skeleton, each starting from the frame the last one left.
  // framesAdvanced is for that step alone, while worldUpdates is the total so far. The final 13
  // wraps to 3, one step back from 4.
  struct Step {
    int32_t frame;
    float xScale;
    int32_t framesAdvanced;
    int32_t worldUpdates;
  } steps[] = {
      {9, 1, 9, 1},    // forward
      {0, 1, 1, 2},    // the last frame round to the first is one step forward
      {0, 1, 0, 2},    // nothing changed: no time, no new world transform
      {0, -2, 0, 3},   // a new scale poses again without time
      {7, -2, 7, 4},
      {4, -2, -3, 5},  // any other step back stays backward
      {13, -2, -1, 6}, // frames wrap into the animation
  };
  float before = 0;
  for (const Step& s : steps) {
    si.Pose(s.frame, 5, 6, s.xScale, 1, 0, nullptr);
    EXPECT_NEAR(si.state->advanced - before, s.framesAdvanced * frame, 1e-6f) << s.frame;
    EXPECT_EQ(si.state->worldUpdates, s.worldUpdates) << s.frame;
    before = si.state->advanced;
  }
  // A negative scale flips and keeps the root scale positive.
  EXPECT_TRUE(si.state->placement.flipX);
  EXPECT_FALSE(si.state->placement.flipY);
  EXPECT_EQ(si.state->placement.rootScaleX, 2.0f);

  // Frames of a track: time x rate wrapped into the animation; setting one marks a new pose.
  si.SetFrame(0, 23);
  // 23 in an animation of 10 frames reads back as 3. The tolerance allows for the rounding in
  // going through seconds.
  EXPECT_NEAR(si.GetFrame(0), 3.0f, 1e-4f);
  EXPECT_TRUE(si.dirty);
  // An empty track and a negative one both give 0 frames.
  EXPECT_EQ(si.GetFrameCount(1), 0);
  EXPECT_EQ(si.GetFrameCount(-1), 0);
  // FakeKit would have taken this name, so the unchanged track shows that SkeletonInstance does
  // the lookup itself.
  si.SetAnimation("nothing", 0);  // unknown: unchanged
  EXPECT_EQ(si.GetAnimationName(0), "walk");
  si.SetAnimation("run", 2);
  // Two seconds at 30 frames a second. Track 1 stays empty, so tracks need not be filled in order.
  EXPECT_EQ(si.GetFrameCount(2), 60);
  si.ClearTrack(2);
  EXPECT_EQ(si.GetAnimationName(2), "");
}

TEST_F(SkeletonTest, skeleton_BuiltinsActOnTheCallingInstancesSkeleton) {
  CInstance* i = Wear(skeleton_, 100, 50);
  ASSERT_NE(i->GetSkeletonInstance(), nullptr);
  EXPECT_EQ(vm::Call("skeleton_animation_get_frames", {Str("run")}, i).Real(), 60);
  EXPECT_EQ(vm::Call("skeleton_animation_get_duration", {Str("run")}, i).Real(), 2);
  // An unknown animation gives 0 and a warning; the comparison covers the whole output, including
  // the line end.
  EXPECT_EQ(Printed([&] { EXPECT_EQ(vm::Call("skeleton_animation_get_frames", {Str("fly")}, i).Real(), 0); }),
            "WARNING: Could not find animation \"fly\"\n");

  // Track 0 resets image_index; another track leaves it.
  i->m_imageIndex = 7;
  EXPECT_EQ(vm::Call("skeleton_animation_set_ext", {Str("run"), Num(1)}, i).Real(), 1);
  EXPECT_EQ(i->m_imageIndex, 7);
  EXPECT_EQ(vm::Call("skeleton_animation_get_ext", {Num(1)}, i).Text(), "run");
  EXPECT_EQ(vm::Call("skeleton_animation_set", {Str("run")}, i).Real(), 1);
  EXPECT_EQ(i->m_imageIndex, 0);
  EXPECT_EQ(vm::Call("skeleton_animation_get", {}, i).Text(), "run");
  vm::Call("skeleton_skin_set", {Str("armour"), Num(0)}, i);
  EXPECT_EQ(vm::Call("skeleton_skin_get", {Num(0), Num(0)}, i).Text(), "armour");

  // Bounds: the posed polygon, and a two-item answer for a bad index.
  EXPECT_EQ(vm::Call("skeleton_get_num_bounds", {}, i).Real(), 0);  // not posed yet
  EXPECT_TRUE(i->CollisionPoint(100, 50, false));                   // poses it
  EXPECT_EQ(vm::Call("skeleton_get_num_bounds", {}, i).Real(), 1);
  const vm::Result bounds = vm::Call("skeleton_get_bounds", {Num(0)}, i);
  // The corner count, the polygon name, then four x, y pairs: 2 + 8 = 10 cells. The first x is 100
  // - 10 = 90.
  ASSERT_EQ(Row(bounds.v).length, 10);
  EXPECT_EQ(Row(bounds.v).cells[0].real, 4);
  EXPECT_STREQ(Value_GetText(&Row(bounds.v).cells[1]), "hitbox");
  EXPECT_EQ(Row(bounds.v).cells[2].real, 90);
  const vm::Result bad = vm::Call("skeleton_get_bounds", {Num(99)}, i);
  ASSERT_EQ(Row(bad.v).length, 2);
  EXPECT_EQ(Row(bad.v).cells[0].real, 0);
  // The kind is checked as well as the text, so that the second cell is known to hold a string and
  // not some other value that reads as empty.
  EXPECT_EQ(Row(bad.v).cells[1].Kind(), VALUE_STRING);
  EXPECT_STREQ(Value_GetText(&Row(bad.v).cells[1]), "");

  // A plain sprite's instance has no skeleton: defaults, nothing changed.
  CInstance* plain = Wear(plain_);
  plain->m_imageIndex = 3;
  EXPECT_EQ(plain->GetSkeletonInstance(), nullptr);
  EXPECT_EQ(vm::Call("skeleton_animation_set", {Str("run")}, plain).Real(), 0);
  EXPECT_EQ(plain->m_imageIndex, 3);
  EXPECT_EQ(vm::Call("skeleton_animation_get", {}, plain).Text(), "");
  // The same two-cell shape as for a bad index, so a script can read cells 0 and 1 without first
  // asking whether there is a skeleton.
  const vm::Result none = vm::Call("skeleton_get_bounds", {Num(99)}, plain);
  EXPECT_EQ(Row(none.v).length, 2);
}

TEST_F(SkeletonTest, skeleton_ListsOfASkeletonSpriteAndTheNotASkeletonReports) {
  const int32_t list = DsListCreate();
  // Discards any error left over from earlier, so that the check below concerns these three calls
  // alone.
  vm::TakeReportedError();
  vm::Call("skeleton_slot_data", {Num(skeleton_), Num(list)});
  vm::Call("skeleton_animation_list", {Num(skeleton_), Num(list)});
  vm::Call("skeleton_skin_list", {Num(skeleton_), Num(list)});
  EXPECT_EQ(vm::TakeReportedError(), "");
  // The builtins append to the list without clearing it, so the slots, animations and skins add
  // up.
  EXPECT_EQ(DsList_Find(list)->GetCount(), 2 + 2 + 2);
  // The report for skeleton_slot_data carries the name skeleton_slot_map, so the expected text is
  // written out for each case and not built from the builtin's name.
  struct Case {
    const char* builtin;
    const char* report;
  } cases[] = {{"skeleton_slot_data", "skeleton_slot_map: Sprite is not a Skeleton"},
               {"skeleton_animation_list", "skeleton_animation_list: Sprite is not a Skeleton"},
               {"skeleton_skin_list", "skeleton_skin_list: Sprite is not a Skeleton"}};
  for (const Case& c : cases) {
    EXPECT_EQ(vm::Call(c.builtin, {Num(plain_), Num(list)}).Real(), -1) << c.builtin;
    EXPECT_NE(vm::TakeReportedError().find(c.report), std::string::npos) << c.builtin;
  }
  // The refused calls added nothing.
  EXPECT_EQ(DsList_Find(list)->GetCount(), 6);
  DsList_DestroyById(list);
}

TEST_F(SkeletonTest, skeleton_InstanceCollisionsUseTheBoundingPolygons) {
  CInstance* i = Wear(skeleton_, 100, 100);  // polygon from (90, 90) to (110, 110)
  struct Case {
    float x1, y1, x2, y2;
    bool rectangle, line;
  } cases[] = {
      {95, 95, 105, 105, false, false},  // wholly inside: no edge crossed
      {85, 95, 95, 105, true, true},     // across the left edge
      {120, 120, 130, 130, false, false},
      {80, 100, 120, 101, true, true},   // through both sides
  };
  for (const Case& c : cases) {
    EXPECT_EQ(i->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, true), c.rectangle) << c.x1 << "," << c.y1;
    EXPECT_EQ(i->CollisionLine(c.x1, c.y1, c.x2, c.y2, true), c.line) << c.x1 << "," << c.y1;
  }
  // The posed bounds replaced the box and made the mask precise.
  EXPECT_EQ(i->m_bboxLeft, 90);
  EXPECT_EQ(i->m_bboxRight, 110);
  EXPECT_TRUE(i->m_preciseMask);
  // Two skeletons of a precise sprite: edges of one crossing the other's polygon.
  Sprite_Get(skeleton_)->m_precise = true;
  // The first instance covers 90 to 110 on both axes. One at 115 starts at 105 and overlaps it;
  // one at 121 starts at 111 and misses by a single unit.
  struct Pair {
    float x, y;
    bool hit;
  } pairs[] = {{115, 100, true}, {100, 115, true}, {200, 100, false}, {121, 100, false}};
  for (const Pair& p : pairs) {
    CInstance* other = Wear(skeleton_, p.x, p.y);
    EXPECT_EQ(Collision_Instance(i, other, true), p.hit) << p.x << "," << p.y;
  }
  // A new sprite drops the skeleton.
  i->SetSpriteIndex(plain_);
  EXPECT_EQ(i->GetSkeletonInstance(), nullptr);
}

TEST_F(SkeletonTest, skeleton_EventsReachOnlyAnInstanceBeingDrawnOrTested) {
  SkeletonInstance si(Sprite_Get(skeleton_)->m_skeleton);
  kit_.fireEvent = true;
  EventDataMapId = -1;
  si.Pose(3, 0, 0, 1, 1, 0, nullptr);
  // The value moved from -2 to -1, so the event did run.
  EXPECT_EQ(kit_.seenMap, -1);  // no instance: no map made
  CInstance* i = Wear(skeleton_);
  // A global that names the instance receiving events. It is set just for this pose and cleared
  // straight after, so that later poses do not send events to it.
  SkeletonDrawInstance = i;
  si.Pose(5, 0, 0, 1, 1, 0, nullptr);
  SkeletonDrawInstance = nullptr;
  EXPECT_EQ(EventDataMapId, -1);  // the event's map is gone once the event ran
}

TEST_F(SkeletonTest, skeleton_SlotsDrawInOrderWithSlotAndDrawColours) {
  RecordingDevice device;
  g_Device = &device;
  // Drops batches left from earlier, so that the device receives vertices from this test alone.
  Graphics_Batch_FreeAll();
  const float square[8] = {0, 0, 4, 0, 4, 4, 0, 4}, uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  // Starts at corner 1 and not 0, so drawing the corners in plain order would give different
  // vertices from following the indices.
  const uint16_t quad[6] = {1, 2, 3, 3, 0, 1};
  // Both meshes share the corners and the index list, but the second uses just its first three
  // indices: 6 + 3 = 9 vertices.
  kit_.meshes = {{-1, 4, square, uvs, 6, quad, 1.0f, 0.5f, 0.0f, 1.0f},
                 {-1, 4, square, uvs, 3, quad, 0.0f, 1.0f, 1.0f, 0.5f}};
  SkeletonInstance si(Sprite_Get(skeleton_)->m_skeleton);
  si.DrawSlots(0x00FF80, 0.5f);  // red 0x80, green 0xFF, blue 0
  // The vertices wait in the batch until the flush, so the device has nothing to inspect before
  // it.
  GraphicsFlush();
  // Has to match the layout of the batch's vertices byte for byte, as the recorded bytes are
  // copied straight into it.
  struct V {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  std::vector<V> v(device.lastVertices.size() / sizeof(V));
  std::memcpy(v.data(), device.lastVertices.data(), v.size() * sizeof(V));
  ASSERT_EQ(v.size(), 9u);
  // Alpha = slot alpha x alpha, red = slot red x the draw colour's red, truncated.
  const uint32_t first = (127u << 24) | (128u << 16) | (127u << 8) | 0u;
  const uint32_t second = (63u << 24) | (0u << 16) | (255u << 8) | 0u;
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(v[k].colour, first) << k;
  for (size_t k = 6; k < 9; ++k) EXPECT_EQ(v[k].colour, second) << k;
  EXPECT_EQ(v[0].x, 4);  // the triangle list follows the index list
  // The fifth index is 0, the corner with u = 0.
  EXPECT_EQ(v[4].u, 0);
  // The batches are freed while the device is still set, and the global is cleared before the
  // local device goes out of scope.
  Graphics_Batch_FreeAll();
  g_Device = nullptr;
}

TEST_F(SkeletonTest, skeleton_DrawingAnotherInstanceLeavesItsSkeletonAsItWas) {
  CInstance* other = Wear(skeleton_, 10, 10);
  SkeletonInstance* os = other->GetSkeletonInstance();
  os->SetAnimation("run", 0);
  os->SetAttachment("hand", "sword");
  os->Pose(4, 10, 10, 1, 1, 0, nullptr);
  // Kept for an exact comparison: drawing must leave the track's time untouched, so no tolerance
  // is allowed. The call below asks for another animation, frame and position than the instance
  // has.
  const float time = os->state->tracks[0].second;
  vm::Call("draw_skeleton_instance", {Num(other->m_id), Str("walk"), Num(0), Num(9), Num(50), Num(50), Num(1), Num(1),
                                      Num(0), Num(0xFFFFFF), Num(1)});
  EXPECT_EQ(os->GetAnimationName(0), "run");
  EXPECT_EQ(os->currentFrame, 4);
  EXPECT_EQ(os->state->tracks[0].second, time);
  // The copy carries the other's attachments.
  SkeletonInstance copy(os->sprite);
  copy.CopyFrom(*os);
  EXPECT_EQ(copy.GetAttachmentName("hand"), "sword");
  EXPECT_EQ(copy.GetAnimationName(0), "run");
  EXPECT_EQ(copy.currentFrame, 4);
  // Ids from Wear start at 200001, so 999 matches none of them. The message has its own wording,
  // skeleton_draw_instance, which differs from the builtin's name.
  EXPECT_EQ(Printed([&] {
              vm::Call("draw_skeleton_instance", {Num(999), Str("walk"), Num(0), Num(9), Num(50), Num(50), Num(1),
                                                  Num(1), Num(0), Num(0xFFFFFF), Num(1)});
            }),
            "skeleton_draw_instance: could not find specified instance 999\n");
}

TEST_F(SkeletonTest, skeleton_FilesBesideAJsonPathMakeASkeletonSprite) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(testing::TempDir()) / "lumenar_skeleton_files";
  fs::create_directories(root);
  // Binary mode keeps the bytes as given on platforms that translate line ends.
  auto write = [&](const char* name, const char* text) { std::ofstream(root / name, std::ios::binary) << text; };
  write("hero.json", "{}");
  // FakeKit accepts an atlas text that begins with "page"; "nothing" makes it report "bad
  // skeleton". Both json files pass its check, so the atlas alone decides.
  write("hero.atlas", "page.png");
  write("broken.json", "{}");
  write("broken.atlas", "nothing");
  CSprite s;
  std::string printed = Printed([&] {
    EXPECT_TRUE(s.LoadFromFile((root / "hero.json").string().c_str(), 1, false, true, false, 3, 4, false));
  });
  EXPECT_EQ(s.m_kind, kSpriteSkeleton);
  EXPECT_EQ(s.m_frameCount, kSkeletonFrameCount);
  EXPECT_EQ(s.m_xOrigin, 3);
  ASSERT_NE(s.m_skeleton, nullptr);
  // The one-second "idle" that FakeKit::LoadData makes, at 30 frames a second.
  EXPECT_EQ(s.m_skeleton->AnimationFrames("idle"), 30);
  // Unreadable by the kit, or missing its atlas: not a skeleton, and "{}" is no image either.
  CSprite other;
  printed = Printed([&] {
    EXPECT_FALSE(other.LoadFromFile((root / "broken.json").string().c_str(), 1, false, true, false, 0, 0, false));
  });
  // Searching backward from position 0 tests for a prefix, so further messages may follow the
  // kit's error.
  EXPECT_EQ(printed.rfind("Error: bad skeleton\n", 0), 0u) << printed;
  // This json loaded a moment ago, so the failure below comes from the missing atlas.
  fs::remove(root / "hero.atlas");
  EXPECT_FALSE(other.LoadFromFile((root / "hero.json").string().c_str(), 1, false, true, false, 0, 0, false));
  EXPECT_EQ(other.m_skeleton, nullptr);
  EXPECT_EQ(other.m_kind, kSpriteBitmap);
  fs::remove_all(root);
}

TEST_F(SkeletonTest, skeleton_AttachmentsMadeFromSpriteFramesNeedRegions) {
  CInstance* i = Wear(skeleton_);
  // A sprite drawing from a region 6 x 5 on page 3, trimmed by (1, 2) inside its frame.
  static TextureRegion region{0, 0, 6, 5, 1, 2, 6, 5, 8, 8, 3};
  const int32_t framed = Sprite_CreateEmpty();
  CSprite* f = Sprite_Get(framed);
  f->m_frameCount = 1;
  f->m_xOrigin = 4;
  f->m_yOrigin = 4;
  f->m_regions = static_cast<TextureRegion**>(MEMORY_ALLOC(sizeof(TextureRegion*), true));
  f->m_regions[0] = &region;
  const std::string printed = Printed([&] {
    EXPECT_EQ(vm::Call("skeleton_attachment_create", {Str("cape"), Num(framed), Num(0), Num(10), Num(20), Num(2),
                                                      Num(1), Num(0)},
                       i)
                  .Real(),
              1);
    // The plain sprite has a frame but no region, so it prints the error and creates nothing.
    vm::Call("skeleton_attachment_create", {Str("none"), Num(plain_), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0)},
             i);
  });
  ASSERT_EQ(kit_.made.size(), 1u);
  EXPECT_EQ(kit_.made[0].name, "cape");
  EXPECT_EQ(kit_.made[0].texture, 3);
  EXPECT_EQ(kit_.made[0].width, 6);
  EXPECT_EQ(kit_.made[0].x, 9);   // less the trim
  EXPECT_EQ(kit_.made[0].y, 18);
  EXPECT_EQ(kit_.made[0].xScale, 2);
  // The sprite's name stands between the two halves of the message, so they are looked for
  // separately.
  EXPECT_NE(printed.find("ERROR: Sprite '"), std::string::npos) << printed;
  EXPECT_NE(printed.find("' is not valid for use as an attachment\n"), std::string::npos) << printed;
  // attachment_set with a sprite index makes the attachment first when the skeleton has none of its name.
  vm::Call("skeleton_attachment_set", {Str("hand"), Num(framed)}, i);
  // The second call finds the attachment through HasAttachment and does not make it again, so the
  // count goes from 1 to 2 and no further.
  vm::Call("skeleton_attachment_set", {Str("hand"), Num(framed)}, i);
  ASSERT_EQ(kit_.made.size(), 2u);
  // 4 - 1 = 3.
  EXPECT_EQ(kit_.made[1].x, 3);  // the sprite's origin less the trim
  EXPECT_EQ(vm::Call("skeleton_attachment_get", {Str("hand"), Num(0)}, i).Text(), Sprite_Get(framed)->m_name);
  f->m_regions[0] = nullptr;
}

// Runs without the fixture, so no fake kit is in place; passing null selects the platform's own
// kit.
TEST(skeleton_PlatformKit, HasNoSkeletonDataSoEntriesLoadWithoutOne) {
  SkeletonKit_Use(nullptr);
  std::vector<uint8_t> texts(64, 'x');
  // 16 + 16 bytes fit in the 64, so the null answer here is down to the kit. Below, 60 + 16 = 76
  // do not fit.
  EXPECT_EQ(SkeletonSprite_LoadFromArchive(texts.data(), texts.size(), 16, 16, 0, 0, 0), nullptr);
  // Lengths past the data are refused before anything is read.
  EXPECT_EQ(SkeletonSprite_LoadFromArchive(texts.data(), texts.size(), 60, 16, 0, 0, 0), nullptr);
  // The key stream restores what a writer added.
  std::vector<uint8_t> text = {'{', '"', 'a', '"', '}'};
  std::vector<uint8_t> scrambled = text;
  // The start value and the step have to agree with SkeletonText_Unscramble. The key depends on
  // position alone, not on the text, and both sums wrap at 256, so subtracting the same keys
  // restores the bytes: after 0x5A (90) comes 90 x 13 + 7 = 1177, which wraps to 153.
  uint8_t key = 0x5A;
  for (uint8_t& b : scrambled) {
    b = static_cast<uint8_t>(b + key);
    key = static_cast<uint8_t>(key * 13 + 7);
  }
  SkeletonText_Unscramble(scrambled.data(), scrambled.size());
  EXPECT_EQ(scrambled, text);
}

}  // namespace
