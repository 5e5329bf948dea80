/*
 * Loads skeleton sprites, poses instances of them through the current kit, and tests or draws the
 * result. A SkeletonSprite owns the kit's data, while a SkeletonInstance owns one state made from
 * that data and so needs its sprite to stay alive. Control passes through Pose: it moves the
 * animation to a frame, sets the placement and updates the world transform, after which the
 * polygons and slot meshes can be read. The collision tests and GetBounds pose by themselves, but
 * DrawSlots and DrawBounds use the pose already there. SkeletonDrawInstance is shared state that
 * tells the event callback which instance is to receive animation events.
 */
#include "draw/skeleton_sprite.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/ds_builders.h"
#include "data/file_layer.h"
#include "data/line_breaks.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/texture_table.h"
#include "room/running_room.h"
#include "room/room.h"
#include "runtime/builtin_variables.h"
#include "runtime/console.h"
#include "runtime/frame_clock.h"
#include "runtime/memory_manager.h"
#include "runtime/variable_names.h"
#include "world/event_dispatch.h"
#include "world/instance.h"

// Set by SkeletonSprite_DrawForInstance around posing and drawing; while it is null, animation
// events are dropped.
CInstance* SkeletonDrawInstance = nullptr;

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherAnimationUpdate = 58;
constexpr int32_t kOtherAnimationEvent = 59;
// The archive texts' key stream: a fixed seed, then key = key x 13 + 7 after every byte.
constexpr uint8_t kScrambleSeed = 0x5A;

// Looks the kit up at each call, so a kit installed through SkeletonKit_Use takes effect at once.
SkeletonKit& Kit() { return *SkeletonKit_Get(); }

// Brings v into the range from 0 up to m, also for negative v, where fmod keeps the sign: -1 with
// m 10 gives -1, then 9. A zero, negative or NaN m gives 0.
float Wrap(float v, float m) {
  if (!(m > 0.0f)) return 0.0f;
  float r = std::fmod(v, m);
  if (r < 0.0f) r += m;
  return r;
}

// The remainder takes the sign of v, so a negative one is lifted by m: frame -1 of 30 becomes 29.
// The caller must pass m above 0, as Advance does by returning early for an empty animation.
int32_t Mod(int32_t v, int32_t m) {
  const int32_t r = v % m;
  return r < 0 ? r + m : r;
}

// A user event of the kit's animation state: while an instance is drawn or tested, its Other
// event runs with event_data holding the event's values; nothing happens otherwise.
void OnAnimationEvent(void*, int32_t track, const SkeletonEvent& e) {
  // The owner pointer given to CreateState is ignored; the target is the instance being drawn,
  // because a SkeletonInstance may be a temporary that belongs to no world instance.
  CInstance* instance = SkeletonDrawInstance;
  if (instance == nullptr) return;
  const int32_t map = DsMapCreate();
  DsMapAddString(map, "name", e.name != nullptr ? e.name : "");
  DsMapAddReal(map, "track", track);
  DsMapAddReal(map, "integer", e.intValue);
  DsMapAddReal(map, "float", e.floatValue);
  DsMapAddString(map, "string", e.stringValue != nullptr ? e.stringValue : "");
  BuiltinVariables_SetEventDataMap(map);
  Perform_Event_Object(instance, instance, kEventOther, kOtherAnimationEvent);
  // The map lives only for the length of the event, so handler code must copy what it wants to
  // keep. Setting the id to -1 afterwards stops later code from finding the destroyed map.
  DsMap_DestroyById(map);
  BuiltinVariables_SetEventDataMap(-1);
}

}  // namespace

// Converts between seconds and frames throughout the skeleton code. Since it is read afresh each
// time, a change of game or room speed also changes the frame count of an animation.
double Skeleton_FrameRate() {
  if (LayerGame) return g_GameClock.GetSpeed();
  if (g_RunRoom != nullptr) return g_RunRoom->m_speed;
  return 30.0;
}

// Works in place and must run exactly once per text, as a second pass would subtract the keys
// again. The key depends only on the position, so each text has to be passed from its own first
// byte: the keys start 90, then 90 x 13 + 7 = 1177, which is 153 in a byte.
void SkeletonText_Unscramble(uint8_t* text, size_t length) {
  uint8_t key = kScrambleSeed;
  for (size_t i = 0; i < length; ++i) {
    text[i] = static_cast<uint8_t>(text[i] - key);
    key = static_cast<uint8_t>(key * 13 + 7);
  }
}

// ---------------------------------------------------------------------------------------------
// Skeleton sprites

SkeletonSprite::~SkeletonSprite() {
  // The data goes back to the kit that is current now, so that must still be the kit that loaded
  // it. Instances made from this sprite have to be gone first.
  if (data != nullptr) Kit().FreeData(data);
}

// Turns the kit's negative answer for an unknown name into a warning and 0, so callers can
// multiply the result without a check. A null name or missing data takes the same way out.
float SkeletonSprite::AnimationDuration(const char* name) const {
  const float d = data != nullptr && name != nullptr ? Kit().AnimationDuration(data, name) : -1.0f;
  if (d < 0.0f) {
    DebugConsole.Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
    return 0.0f;
  }
  return d;
}

int32_t SkeletonSprite::AnimationFrames(const char* name) const {
  const float d = AnimationDuration(name);
  // Adding 0.5 before the cast rounds to the nearest frame: 1.49 seconds at 30 frames a second is
  // 44.7, which gives 45.
  return static_cast<int32_t>(d * Skeleton_FrameRate() + 0.5);
}

SkeletonSprite* SkeletonSprite_LoadFromArchive(const uint8_t* data, size_t size, int32_t jsonLength,
                                               int32_t atlasLength, int32_t imageSize, int32_t imageWidth,
                                               int32_t imageHeight) {
  (void)imageWidth;
  (void)imageHeight;
  // The block holds the JSON, the atlas and the image, in that order. Negative lengths are refused
  // first, because the casts would turn them into huge values; the sum is then made in 64 bits so
  // that three large lengths can't wrap round and pass the test.
  if (data == nullptr || jsonLength < 0 || atlasLength < 0 || imageSize < 0 ||
      uint64_t{static_cast<uint32_t>(jsonLength)} + static_cast<uint32_t>(atlasLength) +
              static_cast<uint32_t>(imageSize) > size) {
    return nullptr;
  }
  // The texts are restored in a copy: the archive image stays as it was read.
  std::vector<uint8_t> json(data, data + jsonLength), atlas(data + jsonLength, data + jsonLength + atlasLength);
  // Each text is restored on its own, since the key starts again from the seed for each.
  SkeletonText_Unscramble(json.data(), json.size());
  SkeletonText_Unscramble(atlas.data(), atlas.size());
  const char* error = nullptr;
  // The kit takes the atlas first although the JSON comes first in the archive. Both copies die
  // when this function returns, so the kit must not keep pointers into them.
  SkeletonKitData* d = Kit().LoadData(reinterpret_cast<const char*>(atlas.data()), atlas.size(),
                                      reinterpret_cast<const char*>(json.data()), json.size(), &error);
  if (d == nullptr) {
    DebugConsole.Output("Error: %s\n", error != nullptr ? error : "");
    return nullptr;
  }
  auto* s = new SkeletonSprite;
  s->data = d;
  return s;
}

void SkeletonSprite_Delete(SkeletonSprite* s) { delete s; }

// Accepts only a path that ends in ".json", in lower case, and expects the atlas beside it under
// the same name. For "a/hero.json" the folder is "a/" and the name "hero", so "a/hero.atlas" is
// read as well. The result is null if either file can't be read or the kit refuses them.
SkeletonSprite* SkeletonSprite_LoadFromPath(const char* path) {
  if (path == nullptr) return nullptr;
  const std::string p = path;
  const size_t dot = p.rfind('.');
  if (dot == std::string::npos || p.compare(dot, std::string::npos, ".json") != 0) return nullptr;
  const size_t slash = p.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  const std::string name = p.substr(folder.size(), dot - folder.size());
  int64_t atlasSize = 0, jsonSize = 0;
  uint8_t* atlas = LoadSave_ReadWholeFile((folder + name + ".atlas").c_str(), &atlasSize);
  uint8_t* json = LoadSave_ReadWholeFile((folder + name + ".json").c_str(), &jsonSize);
  SkeletonKitData* d = nullptr;
  if (atlas != nullptr && json != nullptr) {
    const char* error = nullptr;
    d = Kit().LoadData(reinterpret_cast<const char*>(atlas), static_cast<size_t>(atlasSize),
                       reinterpret_cast<const char*>(json), static_cast<size_t>(jsonSize), &error);
    if (d != nullptr) {
      const char* skin = Kit().DefaultSkin(d);
      DebugConsole.Output("Default skin name: %s\n", skin != nullptr ? skin : "");
    } else {
      DebugConsole.Output("Error: %s\n", error != nullptr ? error : "");
    }
  }
  // The kit has finished with the texts by now, so both buffers are released whether loading
  // worked or not.
  Memory_Free(atlas);
  Memory_Free(json);
  if (d == nullptr) return nullptr;
  auto* s = new SkeletonSprite;
  s->data = d;
  return s;
}

// ---------------------------------------------------------------------------------------------
// Skeleton instances

SkeletonInstance::SkeletonInstance(SkeletonSprite* owner) : sprite(owner) {
  // Without valid data, or if the kit makes no state, the instance stays empty; the other methods
  // test state and then do nothing or return an empty result.
  if (sprite == nullptr || !sprite->IsValid()) return;
  state = Kit().CreateState(sprite->data, &OnAnimationEvent, this);
  if (state == nullptr) return;
  const SkeletonPlacement p = Kit().GetPlacement(state);
  // The skeleton's own root scales are saved before the first Pose, which overwrites them in the
  // placement. Reading them back later would multiply the draw scale in again at each pose.
  rootScaleX = p.rootScaleX;
  rootScaleY = p.rootScaleY;
  if (Kit().AnimationCount(sprite->data) > 0) {
    Kit().SetAnimation(state, 0, Kit().AnimationName(sprite->data, 0), true);
    currentFrame = 0;
  }
  const char* skin = Kit().DefaultSkin(sprite->data);
  if (skin != nullptr) Kit().SetSkin(state, skin);
  Kit().SetupPoseSlots(state);
}

SkeletonInstance::~SkeletonInstance() {
  if (state != nullptr) Kit().FreeState(state);
}

// Copies the animation and time of track 0, the skin, the slot attachments and the placement;
// other tracks are left out. The order matters: SetAnimation sets currentFrame to 0, so time and
// frame follow it, and SetSkin runs SetupPoseSlots, so attachments follow the skin.
void SkeletonInstance::CopyFrom(const SkeletonInstance& other) {
  if (state == nullptr || other.state == nullptr) return;
  const std::string animation = other.GetAnimationName(0);
  if (!animation.empty()) SetAnimation(animation.c_str(), 0);
  const std::string skin = other.GetSkinName();
  SetSkin(skin.empty() ? nullptr : skin.c_str());
  for (int32_t i = 0; i < Kit().SlotCount(sprite->data); ++i) {
    SkeletonSlotInfo slot{};
    if (!Kit().SlotSetup(sprite->data, i, &slot) || slot.name == nullptr) continue;
    bool exists = false;
    const char* attachment = Kit().SlotAttachment(other.state, slot.name, &exists);
    // A null attachment is passed on as well, so that a slot emptied in the other instance is
    // emptied here too; a slot the other state doesn't know is left alone.
    if (exists) Kit().SetAttachment(state, slot.name, attachment);
  }
  drawCollision = other.drawCollision;
  Kit().SetTrackTime(state, 0, Kit().TrackTime(other.state, 0));
  Kit().SetPlacement(state, Kit().GetPlacement(other.state));
  currentFrame = other.currentFrame;
  Kit().UpdateWorld(state);
  // The world transform has just been updated, so a Pose with the same frame and placement has
  // nothing left to do.
  dirty = false;
}

// Returns 0 for a missing state, an empty track or an unknown animation, without the warning that
// SkeletonSprite::AnimationDuration prints. Advance relies on that 0 to stop before it divides.
int32_t SkeletonInstance::GetFrameCount(int32_t track) const {
  if (state == nullptr || track < 0) return 0;
  const char* name = Kit().TrackAnimation(state, track);
  if (name == nullptr) return 0;
  const float d = Kit().AnimationDuration(sprite->data, name);
  return d < 0.0f ? 0 : static_cast<int32_t>(d * Skeleton_FrameRate() + 0.5);
}

float SkeletonInstance::GetFrame(int32_t track) const {
  const double rate = Skeleton_FrameRate();
  if (state == nullptr || track < 0 || rate <= 0.0) return 0.0f;
  const char* name = Kit().TrackAnimation(state, track);
  if (name == nullptr) return 0.0f;
  const float d = Kit().AnimationDuration(sprite->data, name);
  // Track time may run past the end of a looping animation, so it is wrapped: at 30 frames a
  // second, 2.5 seconds into a 2 second animation is frame 75 of 60, which gives 15.
  return Wrap(static_cast<float>(Kit().TrackTime(state, track) * rate), static_cast<float>(d * rate));
}

void SkeletonInstance::SetFrame(int32_t track, float frame) {
  const double rate = Skeleton_FrameRate();
  // Rates below 1 are refused because the frame is divided by the rate further down.
  if (state == nullptr || track < 0 || rate < 1.0) return;
  const char* name = Kit().TrackAnimation(state, track);
  if (name == nullptr) return;
  const float d = Kit().AnimationDuration(sprite->data, name);
  // The frame is wrapped before it becomes seconds: frame 70 of a 60 frame animation at 30 frames
  // a second is frame 10, or about 0.33 seconds.
  Kit().SetTrackTime(state, track, static_cast<float>(Wrap(frame, static_cast<float>(d * rate)) / rate));
  // Only the track time has changed so far; the flag makes the next Pose apply it even when frame
  // and placement are the same as before.
  dirty = true;
}

// Moves the tracks by the distance from currentFrame to the given frame, so Pose must store the
// new frame only after this call. Both are wrapped to the length of track 0, and a step back gives
// a negative time.
void SkeletonInstance::Advance(int32_t frame) {
  const int32_t length = GetFrameCount(0);
  if (length <= 0) return;
  const int32_t to = Mod(frame, length), from = Mod(currentFrame, length);
  int32_t d = to - from;
  // Stepping from the last frame round to the first counts as one frame forward.
  if (from - to >= length - 1) d += length;
  const float duration = Kit().AnimationDuration(sprite->data, Kit().TrackAnimation(state, 0));
  // The step is a share of the duration: 1 frame of 30 in a 1.5 second animation is 0.05 seconds.
  // The kit applies it to its other tracks too.
  Kit().Advance(state, static_cast<float>(d) / static_cast<float>(length) * duration);
}

void SkeletonInstance::Pose(int32_t frame, float x, float y, float xScale, float yScale, float angle,
                            CInstance* instance) {
  if (state == nullptr) return;
  // The placement keeps size and mirroring apart, so the scales are compared and stored without
  // their sign. A root scale of 0.5 drawn at -2 gives a size of 1 with flipX set.
  const float ax = std::fabs(xScale * rootScaleX), ay = std::fabs(yScale * rootScaleY);
  SkeletonPlacement p = Kit().GetPlacement(state);
  // Compares with the placement held by the kit, so repeated draws or tests at the same frame and
  // place neither advance the animation nor rebuild the polygons.
  const bool changed = dirty || frame != currentFrame || x != p.x || y != p.y || ax != p.rootScaleX ||
                       ay != p.rootScaleY || angle != p.rootRotation;
  if (changed) {
    Advance(frame);
    currentFrame = frame;
    p.x = x;
    p.y = y;
    p.flipX = xScale * rootScaleX < 0.0f;
    p.flipY = yScale * rootScaleY < 0.0f;
    p.rootScaleX = ax;
    p.rootScaleY = ay;
    p.rootRotation = angle;
    Kit().SetPlacement(state, p);
    dirty = false;
  }
  // With an instance the work goes on even if nothing has changed, as its update event runs on
  // each call and may move bones.
  if (!changed && instance == nullptr) return;
  // The instance's code may move bones before the world transform.
  if (instance != nullptr) Perform_Event_Object(instance, instance, kEventOther, kOtherAnimationUpdate);
  Kit().UpdateWorld(state);
}

// Fills out with the least x, least y, greatest x and greatest y over the bounding polygons, in
// world units. When there is no point it returns false and leaves out untouched, so callers must
// check the result first.
bool SkeletonInstance::GetMinMax(float out[4]) {
  if (state == nullptr) return false;
  const int32_t n = Kit().PolygonCount(state);
  bool any = false;
  for (int32_t i = 0; i < n; ++i) {
    SkeletonPolygon poly{};
    if (!Kit().Polygon(state, i, &poly)) continue;
    for (int32_t k = 0; k < poly.pointCount; ++k) {
      const float px = poly.points[2 * k], py = poly.points[2 * k + 1];
      // The first point sets both corners; starting from zeros would stretch the box to the
      // origin.
      if (!any) {
        out[0] = out[2] = px;
        out[1] = out[3] = py;
        any = true;
      }
      out[0] = std::min(out[0], px);
      out[1] = std::min(out[1], py);
      out[2] = std::max(out[2], px);
      out[3] = std::max(out[3], py);
    }
  }
  return any;
}

bool SkeletonInstance::GetBounds(SpriteBox* out, int32_t frame, float x, float y, float xScale, float yScale,
                                 float angle) {
  // Posed first: a skeleton never posed yet has polygons all the same.
  Pose(frame, x, y, xScale, yScale, angle, nullptr);
  float box[4] = {};
  if (!GetMinMax(box)) return false;
  *out = SpriteBox{static_cast<int32_t>(box[0] + 0.5f), static_cast<int32_t>(box[1] + 0.5f),
                   static_cast<int32_t>(box[2] + 0.5f), static_cast<int32_t>(box[3] + 0.5f)};
  return true;
}

int32_t SkeletonInstance::GetBoundsCount() { return state != nullptr ? Kit().PolygonCount(state) : 0; }

// Fills the outputs only on success. The name and points are the kit's own pointers, handed on
// without a copy, so the caller must not free them.
bool SkeletonInstance::GetBoundsPolygon(int32_t index, const char** name, int32_t* pointCount, const float** points) {
  SkeletonPolygon poly{};
  if (state == nullptr || index < 0 || index >= Kit().PolygonCount(state) || !Kit().Polygon(state, index, &poly)) {
    return false;
  }
  *name = poly.name;
  *pointCount = poly.pointCount;
  *points = poly.points;
  return true;
}

// A null name means the first animation, but only on track 0; on other tracks it is ignored. An
// unknown name leaves the current animation running. Animations set here always loop.
void SkeletonInstance::SetAnimation(const char* name, int32_t track) {
  if (state == nullptr || track < 0) return;
  if (name == nullptr) {
    if (track != 0 || Kit().AnimationCount(sprite->data) < 1) return;
    name = Kit().AnimationName(sprite->data, 0);
  }
  if (Kit().AnimationDuration(sprite->data, name) < 0.0f) return;
  // Frames are counted on track 0 alone, so only a change there starts the count again.
  if (track == 0) currentFrame = 0;
  Kit().SetAnimation(state, track, name, true);
}

void SkeletonInstance::ClearTrack(int32_t track) {
  if (state != nullptr && track >= 0 && track < Kit().TrackCount(state)) Kit().ClearTrack(state, track);
}

void SkeletonInstance::SetMix(const char* from, const char* to, float seconds) {
  if (state != nullptr) Kit().SetMix(state, from, to, seconds);
}

// A null name picks the default skin. The slots are set up again even when no skin was found or
// the name was unknown, so attachments chosen earlier have to be set after this call.
void SkeletonInstance::SetSkin(const char* name) {
  if (state == nullptr) return;
  if (name == nullptr) name = Kit().DefaultSkin(sprite->data);
  if (name != nullptr) Kit().SetSkin(state, name);
  Kit().SetupPoseSlots(state);
}

void SkeletonInstance::SetAttachment(const char* slot, const char* attachment) {
  if (state != nullptr && slot != nullptr) Kit().SetAttachment(state, slot, attachment);
}

// Makes an attachment from one sprite frame and leaves the slots as they are; SetAttachment with
// the same name puts it into one. A sprite without frames, or without a region for the frame, is
// reported and skipped.
void SkeletonInstance::AttachmentFromSprite(const char* name, const CSprite* s, int32_t frame, float x, float y,
                                            float xScale, float yScale, float rotation) {
  if (state == nullptr || s == nullptr || name == nullptr) return;
  const TextureRegion* r = s->m_frameCount > 0 ? s->FrameRegion(s->WrapFrame(frame)) : nullptr;
  if (r == nullptr) {
    OutputConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", s->m_name != nullptr ? s->m_name : "");
    return;
  }
  const TextureEntry* page = Texture_Entry(r->page);
  const float tw = page != nullptr ? page->texelWidth : 0.0f, th = page != nullptr ? page->texelHeight : 0.0f;
  // Left, top, right and bottom of the region as fractions of its page: with a texelWidth of
  // 1/1024, a source x of 256 and a width of 128 give 0.25 and 0.375. Without a page entry all
  // four are 0.
  const float uvs[4] = {r->sourceX * tw, r->sourceY * th, (r->sourceX + r->sourceWidth) * tw,
                        (r->sourceY + r->sourceHeight) * th};
  Kit().CreateRegionAttachment(state, name, r->page, r->sourceWidth, r->sourceHeight, uvs, x - r->targetX,
                               y - r->targetY, xScale, yScale, rotation);
}

std::string SkeletonInstance::GetSkinName() const {
  const char* n = state != nullptr ? Kit().CurrentSkin(state) : nullptr;
  return n != nullptr ? n : "";
}

std::string SkeletonInstance::GetAnimationName(int32_t track) const {
  const char* n = state != nullptr && track >= 0 ? Kit().TrackAnimation(state, track) : nullptr;
  return n != nullptr ? n : "";
}

// Gives an empty string both for an empty slot and for an unknown one, as the exists flag is not
// passed on.
std::string SkeletonInstance::GetAttachmentName(const char* slot) const {
  bool exists = false;
  const char* n = state != nullptr && slot != nullptr ? Kit().SlotAttachment(state, slot, &exists) : nullptr;
  return n != nullptr ? n : "";
}

// Takes the placement as arguments because the test poses the skeleton first. No instance is
// passed to Pose, so a collision test doesn't run the update event.
bool SkeletonInstance::CollidePoint(int32_t frame, float x, float y, float xScale, float yScale, float angle, float px,
                                    float py) {
  Pose(frame, x, y, xScale, yScale, angle, nullptr);
  return state != nullptr && Kit().ContainsPoint(state, px, py);
}

bool SkeletonInstance::CollideLine(int32_t frame, float x, float y, float xScale, float yScale, float angle, float x1,
                                   float y1, float x2, float y2) {
  Pose(frame, x, y, xScale, yScale, angle, nullptr);
  return state != nullptr && Kit().IntersectsSegment(state, x1, y1, x2, y2);
}

bool SkeletonInstance::CollideRectangle(int32_t frame, float x, float y, float xScale, float yScale, float angle,
                                        float x1, float y1, float x2, float y2) {
  Pose(frame, x, y, xScale, yScale, angle, nullptr);
  if (state == nullptr) return false;
  // The diagonal, then the four edges: a rectangle wholly inside a polygon does not count.
  const float segments[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
  for (const auto& s : segments) {
    if (Kit().IntersectsSegment(state, s[0], s[1], s[2], s[3])) return true;
  }
  return false;
}

bool SkeletonInstance::CollideSkeleton(int32_t frame, float x, float y, float xScale, float yScale, float angle,
                                       SkeletonInstance* other, int32_t otherFrame, float ox, float oy,
                                       float oxScale, float oyScale, float oangle) {
  if (other == nullptr) return false;
  Pose(frame, x, y, xScale, yScale, angle, nullptr);
  other->Pose(otherFrame, ox, oy, oxScale, oyScale, oangle, nullptr);
  if (state == nullptr || other->state == nullptr) return false;
  // Tests the edges of the other skeleton's polygons against this one's, and stops at the first
  // hit.
  const int32_t n = Kit().PolygonCount(other->state);
  for (int32_t i = 0; i < n; ++i) {
    SkeletonPolygon poly{};
    if (!Kit().Polygon(other->state, i, &poly)) continue;
    for (int32_t k = 0; k < poly.pointCount; ++k) {
      // The remainder closes the outline: with 4 points, the edge from point 3 leads back to point
      // 0.
      const int32_t j = (k + 1) % poly.pointCount;
      if (Kit().IntersectsSegment(state, poly.points[2 * k], poly.points[2 * k + 1], poly.points[2 * j],
                                  poly.points[2 * j + 1])) {
        return true;
      }
    }
  }
  return false;
}

// Expects the skeleton to be posed already. Slots are emitted in the kit's draw order, so later
// ones cover earlier ones, and a slot without a mesh is passed over.
void SkeletonInstance::DrawSlots(int32_t colour, float alpha) {
  if (state == nullptr) return;
  const uint32_t c = static_cast<uint32_t>(colour);
  // The colour has red in its lowest byte, while the vertex colour has alpha on top and then red.
  // With a white slot, colour 0x0000FF and alpha 0.5 give 0x7FFF0000.
  const float cr = static_cast<float>(c & 0xFF) / 255.0f, cg = static_cast<float>((c >> 8) & 0xFF) / 255.0f,
              cb = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  const int32_t n = Kit().DrawOrderCount(state);
  for (int32_t i = 0; i < n; ++i) {
    SkeletonMeshView m{};
    if (!Kit().SlotMesh(state, i, &m) || m.indexCount <= 0) continue;
    // Slot colours are multiplied as fractions and may lie outside 0 to 1, so the result is
    // clamped to keep one channel from spilling into the next.
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(v * 255.0f), 0, 255)); };
    const uint32_t argb = byte(m.alpha * alpha) << 24 | byte(m.red * cr) << 16 | byte(m.green * cg) << 8 |
                          byte(m.blue * cb);
    DeviceTexture* t = Texture_GetDeviceTexture(m.texture);
    uint32_t handle = 0;
    if (t != nullptr) {
      // The handle is read after this call, because the device texture may not exist until then. A
      // missing texture leaves it at 0 and the slot is still submitted.
      Graphics_Texture_EnsureCreated(t);
      handle = t->texture;
    }
    // Drops an incomplete last triangle: 8 indices give 6 vertices.
    const int32_t count = m.indexCount - m.indexCount % 3;
    auto* v = static_cast<TexturedVertex*>(
        Graphics_Batch_AllocVerts(kPrimitiveTriangleList, handle, kVertexFormatTextured, count));
    if (v == nullptr) continue;
    for (int32_t k = 0; k < count; ++k) {
      // The batch takes plain vertices, so the indices are resolved here. One at or above
      // vertexCount is replaced with 0: with 4 vertices, index 4 becomes 0.
      const int32_t at = m.indices[k] < m.vertexCount ? m.indices[k] : 0;
      v[k] = TexturedVertex{m.positions[2 * at], m.positions[2 * at + 1], g_TextureDrawState.depth, argb,
                            m.uvs[2 * at], m.uvs[2 * at + 1]};
    }
  }
}

void SkeletonInstance::DrawBounds() {
  float b[4];
  // Also covers a missing state, for which GetMinMax returns false, so the polygon calls below can
  // rely on having one.
  if (!GetMinMax(b)) return;
  Draw_Line(b[0], b[1], b[0], b[3]);
  Draw_Line(b[0], b[3], b[2], b[3]);
  Draw_Line(b[2], b[3], b[2], b[1]);
  Draw_Line(b[2], b[1], b[0], b[1]);
  const int32_t n = Kit().PolygonCount(state);
  for (int32_t i = 0; i < n; ++i) {
    SkeletonPolygon poly{};
    if (!Kit().Polygon(state, i, &poly)) continue;
    for (int32_t k = 0; k < poly.pointCount; ++k) {
      const int32_t j = (k + 1) % poly.pointCount;
      Draw_Line(poly.points[2 * k], poly.points[2 * k + 1], poly.points[2 * j], poly.points[2 * j + 1]);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Whole-sprite draws

namespace {

SkeletonSprite* SkeletonOf(CSprite* sprite) {
  return sprite != nullptr && sprite->m_kind == kSpriteSkeleton && sprite->m_skeleton != nullptr &&
                 sprite->m_skeleton->IsValid()
             ? sprite->m_skeleton
             : nullptr;
}

// Leaves a matching animation or skin alone, since setting it again would put the frame count back
// to 0 or reset the slots. A null name has nothing to match and selects the default each time.
void ChooseAnimationAndSkin(SkeletonInstance* si, const char* animation, const char* skin) {
  if (animation == nullptr || si->GetAnimationName(0) != animation) si->SetAnimation(animation, 0);
  if (skin == nullptr || si->GetSkinName() != skin) si->SetSkin(skin);
}

}  // namespace

void SkeletonSprite_Draw(CSprite* sprite, const char* animation, const char* skin, int32_t frame, float x, float y,
                         float xScale, float yScale, float angle, int32_t colour, float alpha, CInstance* instance) {
  SkeletonSprite* s = SkeletonOf(sprite);
  if (s == nullptr) return;
  SkeletonInstance* own = instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
  // When the instance has a skeleton of its own, the temporary gets no sprite and so makes no kit
  // state. The instance's skeleton is then drawn in place of the sprite's, and keeps the
  // animation, skin and pose set here.
  SkeletonInstance temporary(own == nullptr ? s : nullptr);
  SkeletonInstance* si = own != nullptr ? own : &temporary;
  if (own == nullptr) temporary.sprite = s;
  ChooseAnimationAndSkin(si, animation, skin);
  si->Pose(frame, x, y, xScale, yScale, angle, nullptr);
  si->DrawSlots(colour, alpha);
}

void SkeletonSprite_DrawTime(CSprite* sprite, const char* animation, const char* skin, float seconds, float x, float y,
                             float xScale, float yScale, float angle, int32_t colour, float alpha) {
  SkeletonSprite* s = SkeletonOf(sprite);
  if (s == nullptr) return;
  SkeletonInstance si(s);
  si.SetAnimation(animation, 0);
  si.SetSkin(skin);
  // The name is read back because an unknown or null animation leaves another one on the track,
  // and the duration must belong to the one that plays.
  const std::string name = si.GetAnimationName(0);
  const float duration = name.empty() ? 0.0f : Kit().AnimationDuration(s->data, name.c_str());
  // At 30 frames a second, 0.5 seconds into a 2 second animation of 60 frames gives 15. Times past
  // the end give larger frames, which Advance wraps round.
  const int32_t frame =
      duration > 0.0f ? static_cast<int32_t>(seconds / duration * static_cast<float>(si.GetFrameCount(0)) + 0.5f) : 0;
  si.Pose(frame, x, y, xScale, yScale, angle, nullptr);
  si.DrawSlots(colour, alpha);
}

void SkeletonSprite_DrawCollision(CSprite* sprite, const char* animation, int32_t frame, float x, float y,
                                  float xScale, float yScale, float angle) {
  SkeletonSprite* s = SkeletonOf(sprite);
  if (s == nullptr) return;
  // No skin is passed in, so the outlines are those of the default skin chosen by the constructor.
  SkeletonInstance si(s);
  si.SetAnimation(animation, 0);
  si.Pose(frame, x, y, xScale, yScale, angle, nullptr);
  si.DrawBounds();
}

void SkeletonSprite_DrawInstance(SkeletonInstance* other, const char* animation, const char* skin, int32_t frame,
                                 float x, float y, float xScale, float yScale, float angle, int32_t colour,
                                 float alpha) {
  if (other == nullptr || !other->IsValid()) return;
  // Draws from a copy, so the other instance keeps its own animation, frame and placement.
  SkeletonInstance si(other->sprite);
  si.CopyFrom(*other);
  si.SetAnimation(animation, 0);
  si.SetSkin(skin);
  si.Pose(frame, x, y, xScale, yScale, angle, nullptr);
  si.DrawSlots(colour, alpha);
}

void SkeletonSprite_DrawForInstance(CSprite* sprite, CInstance* instance, int32_t frame, float x, float y,
                                    float xScale, float yScale, float angle, int32_t colour, float alpha) {
  SkeletonInstance* si = instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
  // An instance without a skeleton of its own is drawn from the sprite with its first animation
  // and default skin, and gets no animation events from this call.
  if (si == nullptr) {
    SkeletonSprite_Draw(sprite, nullptr, nullptr, frame, x, y, xScale, yScale, angle, colour, alpha, nullptr);
    return;
  }
  if (!si->IsValid()) return;
  CInstance* previous = SkeletonDrawInstance;
  // Set before Pose, because advancing the animation can call OnAnimationEvent, which reads it.
  // The previous value is put back at the end, so that a draw started from within an event leaves
  // the outer one its target.
  SkeletonDrawInstance = instance;
  si->Pose(frame, x, y, xScale, yScale, angle, instance);
  si->DrawSlots(colour, alpha);
  if (si->drawCollision) si->DrawBounds();
  SkeletonDrawInstance = previous;
}
