/*
 * Manages an instance from construction to deletion, with its binding to an object type and the
 * queues of pending changes. The constructor binds through SetObject and registers the instance;
 * the destructor removes it from the lists and queues that may still point at it. A later object
 * change has two stages: ChangeObject switches the fields at once and queues the instance, and
 * CommitObjectChange moves it between the objects' lists. Sprite, mask and skeleton questions go
 * through g_InstanceHooks, whose defaults answer as if there were no sprites or skeletons.
 */
#include "world/instance.h"

#include <cmath>

#include "world/collision_tree.h"
#include "world/world_interface.h"
#include "world/world_room.h"
#include "world/object_type.h"
#include "archive/code_chunks.h"
#include "runtime/compiled_game.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/instance_ids.h"
#include "runtime/physics_interface.h"
#include "runtime/services.h"
#include "runtime/value.h"

// Copied into each new instance as m_creationSerial, which dispatch passes compare with their own
// serial to leave out instances made meanwhile.
int64_t g_CreationSerial = 0;
PointerList g_ChangedInstances;
PointerList g_DepthChangedInstances;
PointerList ActivatedInstanceList;

// A plain append, so an instance queued twice appears twice; the depth queue below admits it once.
void InstanceQueues_QueueActivation(CInstance* instance) { PointerList_Append(&ActivatedInstanceList, instance); }
void InstanceQueues_QueueDepthChange(CInstance* instance) { PointerList_AddUnique(&g_DepthChangedInstances, instance); }
// Clearing resets only the count and keeps the list's storage for reuse.
void InstanceQueues_ClearActivations() { ActivatedInstanceList.m_count = 0; }
void InstanceQueues_ClearObjectChanges() { g_ChangedInstances.m_count = 0; }
void InstanceQueues_ClearDepthChanges() { g_DepthChangedInstances.m_count = 0; }

namespace {

constexpr int32_t kInstanceQueueCapacity = 32;

int32_t InstanceVariableCount() {
  const CompiledGameLink* link = g_CompiledGameLink;
  // An interpreted game's instances take the slots its variable chunk counts.
  if (link == nullptr) return g_VariableCounts.instances > 0 ? g_VariableCounts.instances : 0;
  // A count that is not positive or does not fit in 32 bits gives 0 slots instead of a truncated
  // number.
  if (link->instanceVariableCount <= 0 || link->instanceVariableCount > INT32_MAX) return 0;
  return static_cast<int32_t>(link->instanceVariableCount);
}

// A link in no list points to itself both ways and has a null owner.
void UnlinkedLink(InstanceLink* link, CInstance* instance) {
  link->next = link;
  link->previous = link;
  link->owner = nullptr;
  link->instance = instance;
}

// Compacts the list in place, keeping the order and dropping every copy: forgetting A in [A, B, A,
// C] leaves [B, C].
void ForgetInQueue(PointerList* list, const CInstance* instance) {
  int32_t kept = 0;
  for (int32_t i = 0; i < list->m_count; ++i) {
    if (list->m_items[i] != instance) list->m_items[kept++] = list->m_items[i];
  }
  list->m_count = kept;
}

}  // namespace

namespace {
bool NoSprite(int32_t) { return false; }
int32_t NoFrames(int32_t) { return 0; }
void OwnBoundingBox(CInstance* instance) { instance->Compute_BoundingBox(true); }
bool NoGeometry(int32_t, SpriteGeometry*) { return false; }
bool BoxDecidesPoint(const MaskPlacement&, int32_t, int32_t) { return true; }
bool BoxDecidesArea(const MaskPlacement&, int32_t, int32_t, int32_t, int32_t) { return true; }
bool BoxDecidesPair(const MaskPlacement&, const MaskPlacement&) { return true; }
SkeletonInstance* NoSkeleton(CInstance*) { return nullptr; }
void NothingToFree(SkeletonInstance*) {}
bool NoSkeletonBox(CInstance*, int32_t*) { return false; }
bool SkeletonMissesPoint(CInstance*, float, float) { return false; }
bool SkeletonMissesSegment(CInstance*, float, float, float, float) { return false; }
bool SkeletonMissesArea(CInstance*, int32_t, int32_t, int32_t, int32_t) { return false; }
bool SkeletonMissesInstance(CInstance*, CInstance*) { return false; }
void NoRectangle(float, float, float, float, int32_t, int32_t, int32_t, int32_t, bool) {}
// Filled by position, so the order must match the fields of InstanceHooks. Several neighbours
// share a signature, and swapping those would still compile.
constexpr InstanceHooks kInstanceHookDefaults{&NoSprite,
                                              &NoFrames,
                                              &OwnBoundingBox,
                                              &NoGeometry,
                                              &BoxDecidesPoint,
                                              &BoxDecidesArea,
                                              &BoxDecidesArea,
                                              &BoxDecidesArea,
                                              &BoxDecidesPair,
                                              &NoSkeleton,
                                              &NothingToFree,
                                              &NoSkeletonBox,
                                              &SkeletonMissesPoint,
                                              &SkeletonMissesSegment,
                                              &SkeletonMissesArea,
                                              &SkeletonMissesSegment,
                                              &SkeletonMissesInstance,
                                              &NoRectangle};
}  // namespace

// constinit guarantees that the table is filled before any dynamic initialization, so constructors
// of other globals can already call through it.
constinit InstanceHooks g_InstanceHooks = kInstanceHookDefaults;

void InstanceHooks_Reset() { g_InstanceHooks = kInstanceHookDefaults; }

bool Instance_SpriteExists(int32_t sprite) { return g_InstanceHooks.spriteExists(sprite); }
int32_t Instance_SpriteFrameCount(int32_t sprite) {
  return Instance_SpriteExists(sprite) ? g_InstanceHooks.spriteFrameCount(sprite) : 0;
}

// ---------------------------------------------------------------------------------------------

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool joinLists)
    : KWObjectBase(InstanceVariableCount(), VALUE_UNSET) {
  // The distance from the start of the instance to its scratch link. It is the same for every
  // CInstance, so setting it on each construction changes nothing after the first.
  InstanceScratchList_SetLinkOffset(reinterpret_cast<char*>(&m_scratchLink) - reinterpret_cast<char*>(this));
  UnlinkedLink(&m_collisionLink, this);
  UnlinkedLink(&m_movedLink, this);
  InstanceScratchLink_Init(&m_scratchLink);
  m_creationSerial = g_CreationSerial;

  // Set before the binding and again after it, so the binding's sprite change cannot disturb them.
  auto defaults = [&] {
    m_x = m_xStart = m_xPrevious = x;
    m_y = m_yStart = m_yPrevious = y;
    m_id = id;
    m_imageSpeed = 1;
    m_imageXScale = 1;
    m_imageYScale = 1;
    m_imageAlpha = 1;
    m_imageBlend = 0xFFFFFF;
    m_gravityDirection = 270;
    // -1 is the idle value: HandleAlarm counts down only alarms at 0 or above.
    for (int32_t& a : m_alarm) a = -1;
    m_pathIndex = -1;
    m_pathScale = 1;
    m_timelineIndex = -1;
    m_timelineSpeed = 1;
    m_layer = -1;
    m_collisionStamp = -1;
    m_mouseOverState = 2;
  };
  defaults();
  SetObject(objectIndex, joinLists);
  // This second run leaves alone what the binding took from the object: mask, depth, sprite and
  // the solid, visible and persistent flags.
  defaults();
  ObjectTable_Add(this);
  m_objectKind = OBJECT_KIND_INSTANCE;
  // Script-object mode: the builtin variables become accessor properties of the instance.
  if (g_GCEnabled) g_ScriptObjects.initInstanceAccessors(this);
}

CInstance::~CInstance() {
  // The body is released while the instance is still bound to its object and present in its lists.
  g_Physics.destroyBody(this);
  // An instance still waiting for its object change to be committed sits in its old object's lists.
  if (m_previousObject != nullptr) m_previousObject->RemoveInstance(this);
  m_previousObject = nullptr;
  if (m_object != nullptr) m_object->RemoveInstance(this);
  m_object = nullptr;
  // No queue or room list may keep a pointer to a deleted instance.
  ForgetInQueue(&g_ChangedInstances, this);
  // The queues hold bare pointers and may be read after this deletion, so each one must drop the
  // instance.
  ForgetInQueue(&g_DepthChangedInstances, this);
  ForgetInQueue(&ActivatedInstanceList, this);
  CollisionTree_RemoveInstance(this);
  Room_ForgetInstance(this);
  // m_skeleton may be null here, so any replacement for this hook has to accept null.
  g_InstanceHooks.skeletonFree(m_skeleton);
  m_skeleton = nullptr;
  if (m_scratchLink.list != nullptr) {
    m_scratchLink.prev->next = m_scratchLink.next;
    m_scratchLink.next->prev = m_scratchLink.prev;
    InstanceScratchLink_Init(&m_scratchLink);
  }
}

// Binds at once, unlike ChangeObject: the instance leaves its old object's lists and takes the new
// object's settings immediately. An unknown object leaves it unbound, with m_object null.
void CInstance::SetObject(int32_t objectIndex, bool joinLists) {
  m_objectIndex = objectIndex;
  if (m_object != nullptr) {
    m_object->RemoveInstance(this);
    m_object = nullptr;
  }
  // Only the stored index turns from -1 into 0; the lookup below still receives -1.
  if (objectIndex == -1) m_objectIndex = 0;
  ObjectType* object = ObjectType_Find(objectIndex);
  if (object == nullptr) return;
  m_object = object;
  // Without joinLists the instance gets the object's settings but stays out of its lists, so event
  // walks over those lists do not reach it.
  if (joinLists) object->AddInstance(this);
  m_maskIndex = object->m_mask;
  m_depth = static_cast<float>(object->m_depth);
  m_solid = (object->m_flags & kObjectFlagSolid) != 0;
  m_visible = (object->m_flags & kObjectFlagVisible) != 0;
  m_persistent = (object->m_flags & kObjectFlagPersistent) != 0;
  SetSpriteIndex(object->m_sprite);
  m_bboxDirty = true;
}

// Leaves the objects' instance lists untouched, so a walk in progress over the old object's list
// is not disturbed; CommitObjectChange does that part later.
void CInstance::ChangeObject(int32_t objectIndex) {
  PointerList_Append(&g_ChangedInstances, this);
  m_objectIndex = objectIndex;
  // Only the first change records the old object. Going from A to B to C before a commit must keep
  // A, because A's lists still hold the instance.
  if (m_previousObject == nullptr) m_previousObject = m_object;
  ObjectType* object = ObjectType_Find(objectIndex);
  m_object = object;
  if (object == nullptr) return;
  m_maskIndex = object->m_mask;
  // In Version2Mode the instance keeps its own depth, which is also why it is not queued for a
  // depth change below.
  if (!Version2Mode) m_depth = static_cast<float>(object->m_depth);
  m_solid = (object->m_flags & kObjectFlagSolid) != 0;
  m_visible = (object->m_flags & kObjectFlagVisible) != 0;
  m_persistent = (object->m_flags & kObjectFlagPersistent) != 0;
  SetSpriteIndex(object->m_sprite);
  if (!Version2Mode) PointerList_AddUnique(&g_DepthChangedInstances, this);
  m_bboxDirty = true;
}

void CInstance::CommitObjectChange() {
  if (m_previousObject != nullptr) {
    m_previousObject->RemoveInstance(this);
    m_previousObject = nullptr;
  }
  // The changed list may name an instance twice; it joins its object's lists once.
  if (m_object != nullptr && !InstanceList_Contains(&m_object->m_instances, this)) m_object->AddInstance(this);
  if (!m_deactivated && g_WorldRoom != nullptr && g_WorldRoom->HoldsActive(this)) {
    // Removed and inserted again so that the list can place it by its present depth. Deactivated
    // instances, and those the room does not hold as active, are left alone.
    DepthList_Remove(&g_WorldRoom->m_active, this);
    DepthList_Insert(&g_WorldRoom->m_active, this);
  }
}

// Switches the sprite and marks the instance as moved, even when the sprite is unchanged. If the
// new sprite does not exist, the present skeleton is kept.
void CInstance::SetSpriteIndex(int32_t sprite) {
  m_spriteIndex = sprite;
  int32_t frames = 0;
  if (Instance_SpriteExists(sprite)) {
    frames = g_InstanceHooks.spriteFrameCount(sprite);
    // A skeleton belongs to the sprite it was made from; the next request makes a new one.
    g_InstanceHooks.skeletonFree(m_skeleton);
    m_skeleton = nullptr;
  }
  // Resets a frame index past the end: with 4 frames, 3.9 stays and 4.0 becomes 0. A missing
  // sprite has 0 frames, so any index from 0 up is reset.
  if (std::floor(m_imageIndex) >= static_cast<float>(frames)) m_imageIndex = 0;
  MarkMoved();
}

int32_t CInstance::GetImageCount() {
  if (!Instance_SpriteExists(m_spriteIndex)) return 0;
  return g_InstanceHooks.spriteFrameCount(m_spriteIndex);
}

SkeletonInstance* CInstance::GetSkeletonInstance() {
  // Made on first request and then kept until the sprite is set again or the instance is deleted.
  // While the hook returns null, each request asks it again.
  if (m_skeleton == nullptr) m_skeleton = g_InstanceHooks.skeletonCreate(this);
  return m_skeleton;
}

void CInstance::SetDeactivated(bool deactivated) {
  m_deactivated = deactivated;
  // Only an instance on a layer has a layer element to keep in step with the flag.
  if (m_onLayer) g_World.layerUpdateInstanceActivation(this);
}

// Call this before reading the m_bbox fields. Changes only mark the box dirty, and the work is put
// off until someone needs it.
void CInstance::RefreshBoundingBox() {
  if (!m_bboxDirty) return;
  g_InstanceHooks.computeBoundingBox(this);
}

// ---------------------------------------------------------------------------------------------

void InstanceQueues_Init() {
  // Freeing first lets a repeated Init start over without leaking the earlier storage.
  PointerList_Free(&g_ChangedInstances);
  PointerList_Free(&g_DepthChangedInstances);
  PointerList_Free(&ActivatedInstanceList);
  PointerList_Init(&g_ChangedInstances, kInstanceQueueCapacity);
  PointerList_Init(&g_DepthChangedInstances, kInstanceQueueCapacity);
  PointerList_Init(&ActivatedInstanceList, kInstanceQueueCapacity);
}

void InstanceQueues_Free() {
  PointerList_Free(&g_ChangedInstances);
  PointerList_Free(&g_DepthChangedInstances);
  PointerList_Free(&ActivatedInstanceList);
}

void Instance_DeleteAll() { InstanceIdTable_DeleteAll(); }

void ObjectFreeList_Purge() { Object_PurgeFreeList(); }
