// The skeletal runtime kit the skeleton wrapper drives: atlas and skeleton readers, posing,
// animation tracks and mixing, skins, attachments, bones and bounding polygons. No kit is packaged
// for this system, so the kit in use by default is this base class, which has no skeleton data to
// give ("not available"); a kit of its own replaces it through SkeletonKit_Use.
#pragma once
#include <cstddef>
#include <cstdint>

struct SkeletonKitData;   // the kit's skeleton data, with its atlas
struct SkeletonKitState;  // a skeleton with its animation state and bounding polygons

struct SkeletonSlotInfo {
  const char* name;
  const char* bone;
  const char* attachment;  // null when none
};

struct SkeletonPolygon {
  const char* name;  // the bounding-box attachment's name
  int32_t pointCount;
  const float* points;  // x, y pairs
};

// One drawn attachment: its world positions, UVs and triangle indices, the slot's colour and its page.
struct SkeletonMeshView {
  int32_t texture;
  int32_t vertexCount;
  const float* positions;
  const float* uvs;
  int32_t indexCount;
  const uint16_t* indices;
  float red, green, blue, alpha;
};

struct SkeletonPlacement {
  float x, y;
  bool flipX, flipY;
  float rootScaleX, rootScaleY, rootRotation;
};

struct SkeletonBone {
  float length, x, y, angle, xScale, yScale;
  float worldX, worldY, worldAngleX, worldAngleY, worldScaleX, worldScaleY, appliedAngle, worldSignX, worldSignY;
  const char* parent;  // null for the root
};

struct SkeletonEvent {
  const char* name;
  int32_t intValue;
  float floatValue;
  const char* stringValue;  // null when none
};
using SkeletonEventSink = void (*)(void* owner, int32_t track, const SkeletonEvent& event);

class SkeletonKit {
 public:
  virtual ~SkeletonKit() = default;
  // Data from the atlas and skeleton texts; null with the reason in *error.
  virtual SkeletonKitData* LoadData(const char* atlas, size_t atlasLength, const char* json, size_t jsonLength,
                                    const char** error);
  virtual void FreeData(SkeletonKitData* data);
  virtual int32_t AnimationCount(const SkeletonKitData* data);
  virtual const char* AnimationName(const SkeletonKitData* data, int32_t index);
  virtual float AnimationDuration(const SkeletonKitData* data, const char* name);  // below 0: no such animation
  virtual int32_t SkinCount(const SkeletonKitData* data);
  virtual const char* SkinName(const SkeletonKitData* data, int32_t index);
  virtual const char* DefaultSkin(const SkeletonKitData* data);
  virtual int32_t SlotCount(const SkeletonKitData* data);
  virtual bool SlotSetup(const SkeletonKitData* data, int32_t index, SkeletonSlotInfo* out);

  virtual SkeletonKitState* CreateState(SkeletonKitData* data, SkeletonEventSink sink, void* owner);
  virtual void FreeState(SkeletonKitState* state);
  virtual bool SetAnimation(SkeletonKitState* state, int32_t track, const char* name, bool loop);
  virtual const char* TrackAnimation(const SkeletonKitState* state, int32_t track);
  virtual int32_t TrackCount(const SkeletonKitState* state);
  virtual float TrackTime(const SkeletonKitState* state, int32_t track);
  virtual void SetTrackTime(SkeletonKitState* state, int32_t track, float seconds);
  virtual void ClearTrack(SkeletonKitState* state, int32_t track);
  virtual void SetMix(SkeletonKitState* state, const char* from, const char* to, float seconds);
  // Advances every track and applies them to the skeleton; user events reach the sink.
  virtual void Advance(SkeletonKitState* state, float seconds);
  virtual bool SetSkin(SkeletonKitState* state, const char* name);
  virtual const char* CurrentSkin(const SkeletonKitState* state);
  virtual void SetupPoseSlots(SkeletonKitState* state);
  virtual SkeletonPlacement GetPlacement(const SkeletonKitState* state);
  virtual void SetPlacement(SkeletonKitState* state, const SkeletonPlacement& placement);
  // World transform, then the bounding polygons.
  virtual void UpdateWorld(SkeletonKitState* state);
  virtual int32_t PolygonCount(const SkeletonKitState* state);
  virtual bool Polygon(const SkeletonKitState* state, int32_t index, SkeletonPolygon* out);
  virtual bool ContainsPoint(const SkeletonKitState* state, float x, float y);
  virtual bool IntersectsSegment(const SkeletonKitState* state, float x1, float y1, float x2, float y2);
  // Slots in draw order; false for a slot that holds nothing drawable.
  virtual int32_t DrawOrderCount(const SkeletonKitState* state);
  virtual bool SlotMesh(SkeletonKitState* state, int32_t drawIndex, SkeletonMeshView* out);
  // The slot's attachment name (null when empty); *exists says whether the slot does.
  virtual const char* SlotAttachment(const SkeletonKitState* state, const char* slot, bool* exists);
  // Searches the current skin, then every skin in order; a null name empties the slot. False when the
  // slot or the attachment is unknown.
  virtual bool SetAttachment(SkeletonKitState* state, const char* slot, const char* attachment);
  // Whether some skin, or the instance's own attachments, hold an attachment of that name for the slot.
  virtual bool HasAttachment(const SkeletonKitState* state, const char* slot, const char* name);
  // A region attachment of the instance's own, made on a page of its own (texture, size, UVs) and
  // placed with the offset, scales and rotation; false when the kit cannot make it.
  virtual bool CreateRegionAttachment(SkeletonKitState* state, const char* name, int32_t texture, int32_t width,
                                      int32_t height, const float uvs[4], float x, float y, float xScale,
                                      float yScale, float rotation);
  virtual bool GetBone(const SkeletonKitState* state, const char* bone, SkeletonBone* out);
  // Sets the named fields (bit i: length, x, y, angle, xScale, yScale) of the setup or current pose.
  virtual bool SetBone(SkeletonKitState* state, const char* bone, bool setup, const SkeletonBone& values,
                       uint32_t fields);
};

// The kit in use; SkeletonKit_Use(nullptr) goes back to the platform's.
SkeletonKit* SkeletonKit_Get();
void SkeletonKit_Use(SkeletonKit* kit);
