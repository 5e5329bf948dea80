/*
 * Answers the whole skeletal kit interface with neutral results and holds the pointer to the kit
 * in use. LoadData fails with a message and CreateState returns null, so a caller that checks
 * those two has no data or state to pass on. The remaining answers are zero counts, null names,
 * false or no action. Callers reach the kit through SkeletonKit_Get, and SkeletonKit_Use swaps in
 * a subclass that overrides these virtual methods.
 */
#include "draw/skeleton_kit.h"

namespace {

SkeletonKit g_platformKit;
// Points at the base-class object until SkeletonKit_Use changes it, and is never null, so callers
// can use the result of SkeletonKit_Get without a test.
SkeletonKit* g_kit = &g_platformKit;

}  // namespace

SkeletonKitData* SkeletonKit::LoadData(const char*, size_t, const char*, size_t, const char** error) {
  // The message is a string literal, so the caller may print it at any time and must not free it.
  if (error != nullptr) *error = "skeletal animation is not available on this system";
  return nullptr;
}
void SkeletonKit::FreeData(SkeletonKitData*) {}
int32_t SkeletonKit::AnimationCount(const SkeletonKitData*) { return 0; }
const char* SkeletonKit::AnimationName(const SkeletonKitData*, int32_t) { return nullptr; }
// A negative value means that the animation is unknown; 0 would read as an animation that exists
// but has no length.
float SkeletonKit::AnimationDuration(const SkeletonKitData*, const char*) { return -1.0f; }
int32_t SkeletonKit::SkinCount(const SkeletonKitData*) { return 0; }
const char* SkeletonKit::SkinName(const SkeletonKitData*, int32_t) { return nullptr; }
const char* SkeletonKit::DefaultSkin(const SkeletonKitData*) { return nullptr; }
int32_t SkeletonKit::SlotCount(const SkeletonKitData*) { return 0; }
bool SkeletonKit::SlotSetup(const SkeletonKitData*, int32_t, SkeletonSlotInfo*) { return false; }
SkeletonKitState* SkeletonKit::CreateState(SkeletonKitData*, SkeletonEventSink, void*) { return nullptr; }
void SkeletonKit::FreeState(SkeletonKitState*) {}
bool SkeletonKit::SetAnimation(SkeletonKitState*, int32_t, const char*, bool) { return false; }
const char* SkeletonKit::TrackAnimation(const SkeletonKitState*, int32_t) { return nullptr; }
int32_t SkeletonKit::TrackCount(const SkeletonKitState*) { return 0; }
float SkeletonKit::TrackTime(const SkeletonKitState*, int32_t) { return 0.0f; }
void SkeletonKit::SetTrackTime(SkeletonKitState*, int32_t, float) {}
void SkeletonKit::ClearTrack(SkeletonKitState*, int32_t) {}
void SkeletonKit::SetMix(SkeletonKitState*, const char*, const char*, float) {}
void SkeletonKit::Advance(SkeletonKitState*, float) {}
bool SkeletonKit::SetSkin(SkeletonKitState*, const char*) { return false; }
const char* SkeletonKit::CurrentSkin(const SkeletonKitState*) { return nullptr; }
void SkeletonKit::SetupPoseSlots(SkeletonKitState*) {}
// Both root scales are 1, not 0, because the sprite code multiplies its draw scales by them.
SkeletonPlacement SkeletonKit::GetPlacement(const SkeletonKitState*) { return SkeletonPlacement{0, 0, false, false, 1, 1, 0}; }
void SkeletonKit::SetPlacement(SkeletonKitState*, const SkeletonPlacement&) {}
void SkeletonKit::UpdateWorld(SkeletonKitState*) {}
int32_t SkeletonKit::PolygonCount(const SkeletonKitState*) { return 0; }
bool SkeletonKit::Polygon(const SkeletonKitState*, int32_t, SkeletonPolygon*) { return false; }
bool SkeletonKit::ContainsPoint(const SkeletonKitState*, float, float) { return false; }
bool SkeletonKit::IntersectsSegment(const SkeletonKitState*, float, float, float, float) { return false; }
int32_t SkeletonKit::DrawOrderCount(const SkeletonKitState*) { return 0; }
bool SkeletonKit::SlotMesh(SkeletonKitState*, int32_t, SkeletonMeshView*) { return false; }
const char* SkeletonKit::SlotAttachment(const SkeletonKitState*, const char*, bool* exists) {
  // Clearing the flag tells a missing slot apart from one that exists but is empty, since both
  // give a null name.
  if (exists != nullptr) *exists = false;
  return nullptr;
}
bool SkeletonKit::SetAttachment(SkeletonKitState*, const char*, const char*) { return false; }
bool SkeletonKit::HasAttachment(const SkeletonKitState*, const char*, const char*) { return false; }
bool SkeletonKit::CreateRegionAttachment(SkeletonKitState*, const char*, int32_t, int32_t, int32_t, const float*,
                                         float, float, float, float, float) {
  return false;
}
bool SkeletonKit::GetBone(const SkeletonKitState*, const char*, SkeletonBone*) { return false; }
bool SkeletonKit::SetBone(SkeletonKitState*, const char*, bool, const SkeletonBone&, uint32_t) { return false; }

SkeletonKit* SkeletonKit_Get() { return g_kit; }
// Only the pointer is stored: the caller keeps ownership, and a kit must outlive its time in use.
// Data and states made by one kit are later passed to whichever kit is current, so switch before
// any are made.
void SkeletonKit_Use(SkeletonKit* kit) { g_kit = kit != nullptr ? kit : &g_platformKit; }
