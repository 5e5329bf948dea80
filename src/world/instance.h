// Instances: the live objects the game's events run on, their construction, object binding and
// destruction, the creation serial and the per-step queues of changed instances.
#pragma once
#include <cstdint>

#include "runtime/containers.h"
#include "runtime/gc.h"
#include "runtime/object.h"

class ObjectType;
class PhysicsBody;
class SkeletonInstance;
class CCode;

// An intrusive link of the collision tree's check list or moved list; unlinked it points to itself
// with no owner.
struct InstanceLink {
  InstanceLink* next;
  InstanceLink* previous;
  void* owner;
  CInstance* instance;
};

// Every new instance is stamped with this counter; a dispatch pass reads and advances it and skips
// instances stamped above the value it read.
extern int64_t g_CreationSerial;
// Reads the counter and advances it by one: the value a pass compares stamps with.
inline int64_t CreationSerial_BeginPass() { return g_CreationSerial++; }

constexpr int32_t kAlarmCount = 12;

class CInstance : public KWObjectBase {
 public:
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool joinLists);
  ~CInstance() override;
  CInstance(const CInstance&) = delete;
  CInstance& operator=(const CInstance&) = delete;

  void SetObject(int32_t objectIndex, bool joinLists);
  void ChangeObject(int32_t objectIndex);
  void CommitObjectChange();
  void SetSpriteIndex(int32_t sprite);
  int32_t GetImageCount();
  SkeletonInstance* GetSkeletonInstance();
  void SetDeactivated(bool deactivated);
  // Asks the geometry hook for the box when it is dirty.
  void RefreshBoundingBox();

  // Collision tests (instance_collision.cpp): the box first, then, when precise is asked and the
  // mask is precise, the mask sprite's frame. The box reaches to right + 1 and bottom + 1.
  bool CollisionPoint(float x, float y, bool precise);
  bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);  // inscribed in the rectangle
  bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);

  // Geometry and motion (instance_motion.cpp). Angles in degrees, y pointing down; the setters
  // that can move the box mark it dirty and tell the collision tree.
  void Compute_BoundingBox(bool updateTree);
  void MarkMoved();  // box dirty, moved in the collision tree
  void SetPosition(float x, float y);
  void SetImageXScale(float v);
  void SetImageYScale(float v);
  void SetImageAngle(float v);
  void SetMaskIndex(int32_t mask);
  void SetDirection(float d);
  void SetSpeed(float v);
  void SetHSpeed(float v);
  void SetVSpeed(float v);
  void AddMotion(float direction, float speed);
  void SetComponentsFromDirection();
  void SetDirectionFromComponents();
  void ApplyFrictionGravity();
  int32_t GetAlarm(int32_t i) const;
  void SetAlarm(int32_t i, int32_t v);
  void SetPathPosition(float v);
  void SetPathPositionPrevious(float v);
  void SetPathSpeed(float v);
  void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
  bool UpdatePath();  // true when the end was reached with a path speed
  // Builds the body of an object that uses physics from its shape, scaled by the image scale and
  // the room's pixel-to-metre scale, in the room's physics world (null: none).
  void CreatePhysicsFixture(void* physicsWorld, float pixelsToMetres);
  // Destroys the body the instance has and builds its object's one again in the world given (as an
  // instance carried into another room needs: its old body went with the old room's world).
  void RefreshPhysicsBody(void* physicsWorld, float pixelsToMetres);

  bool m_bboxDirty = false;
  bool m_visible = false;
  bool m_solid = false;
  bool m_persistent = false;
  bool m_destroyed = false;
  bool m_deactivated = false;
  bool m_destroyEventsDone = false;
  bool m_creationDone = false;  // its Create event has run (set by the creating commands)
  bool m_carriedOver = false;
  int64_t m_creationSerial = 0;
  int32_t m_id = 0;
  int32_t m_objectIndex = 0;
  ObjectType* m_object = nullptr;
  PhysicsBody* m_physicsBody = nullptr;
  SkeletonInstance* m_skeleton = nullptr;
  int32_t m_spriteIndex = 0;
  float m_imageIndex = 0;
  float m_imageSpeed = 0;
  float m_imageXScale = 0;
  float m_imageYScale = 0;
  float m_imageAngle = 0;
  float m_imageAlpha = 0;
  uint32_t m_imageBlend = 0;
  int32_t m_maskIndex = 0;
  bool m_preciseMask = false;
  float m_x = 0;
  float m_y = 0;
  float m_xStart = 0;
  float m_yStart = 0;
  float m_xPrevious = 0;
  float m_yPrevious = 0;
  float m_direction = 0;
  float m_speed = 0;
  float m_friction = 0;
  float m_gravityDirection = 0;
  float m_gravity = 0;
  float m_hspeed = 0;
  float m_vspeed = 0;
  int32_t m_bboxLeft = 0;
  int32_t m_bboxTop = 0;
  int32_t m_bboxRight = 0;
  int32_t m_bboxBottom = 0;
  int32_t m_alarm[kAlarmCount] = {};
  int32_t m_pathIndex = 0;
  float m_pathPosition = 0;
  float m_pathPositionPrevious = 0;
  float m_pathSpeed = 0;
  float m_pathScale = 0;
  float m_pathOrientation = 0;
  int32_t m_pathEndAction = 0;
  float m_pathOriginX;  // set by the path start before it is read
  float m_pathOriginY;
  int32_t m_timelineIndex = 0;
  float m_timelinePrevious = 0;
  float m_timelinePosition = 0;
  float m_timelineSpeed = 0;
  bool m_timelineRunning = false;
  bool m_timelineLoop = false;
  bool m_outsideRoomReported = false;
  CCode* m_creationCode = nullptr;   // not owned
  CCode* m_preCreateCode = nullptr;  // not owned
  ObjectType* m_previousObject = nullptr;
  int32_t m_mouseOverState = 0;
  int32_t m_layer = 0;
  bool m_onLayer = false;
  CInstance* m_roomNext = nullptr;
  CInstance* m_roomPrevious = nullptr;
  float m_depth = 0;
  float m_sortedDepth = 0;
  int32_t m_collisionStamp = 0;
  InstanceLink m_collisionLink;  // the collision tree's check list
  InstanceLink m_movedLink;
  // The collision tree: whether the instance belongs to it (an instance of the current room), and
  // the box of its entry when it has one.
  bool m_treeMember = false;
  bool m_treeEntry = false;
  int32_t m_treeBox[4] = {};
  InstanceScratchLink m_scratchLink;
};

// What the bounding box needs of a sprite: its collision box, origin, size and precise flag.
struct SpriteGeometry {
  int32_t boxLeft, boxTop, boxRight, boxBottom;
  int32_t originX, originY;
  int32_t width, height;
  bool precise;
};
// Where an instance's mask lies for a per-pixel test: the mask sprite and frame, the instance's
// box, its position (whole pixels), scales and angle.
struct MaskPlacement {
  int32_t sprite;
  int32_t frame;
  int32_t left, top, right, bottom;
  int32_t x, y;
  float xScale, yScale, angle;
};
// What instances need of sprites; the sprite table installs its part. Until then no sprite exists,
// the bounding box is the instance's position and the mask tests leave the decision to the box.
struct InstanceHooks {
  bool (*spriteExists)(int32_t sprite);
  int32_t (*spriteFrameCount)(int32_t sprite);
  void (*computeBoundingBox)(CInstance* instance);  // default: the instance computes its own
  // False when the index names no sprite.
  bool (*spriteGeometry)(int32_t sprite, SpriteGeometry* out);
  // The mask tests against a point, a rectangle (inclusive), the ellipse inscribed in one, a
  // segment, and another placed mask.
  bool (*maskPoint)(const MaskPlacement& mask, int32_t x, int32_t y);
  bool (*maskRectangle)(const MaskPlacement& mask, int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool (*maskEllipse)(const MaskPlacement& mask, int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool (*maskLine)(const MaskPlacement& mask, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  bool (*maskPair)(const MaskPlacement& a, const MaskPlacement& b);
  // Skeletal sprites: the instance's skeleton state made from its sprite (null when that is not a
  // skeletal sprite) and its release; the posed bounds (false without any) and the tests against the
  // skeleton's bounding polygons; a pair test is asked of the instance that has a skeleton.
  SkeletonInstance* (*skeletonCreate)(CInstance* instance);
  void (*skeletonFree)(SkeletonInstance* skeleton);
  bool (*skeletonBox)(CInstance* instance, int32_t box[4]);
  bool (*skeletonPoint)(CInstance* instance, float x, float y);
  bool (*skeletonRectangle)(CInstance* instance, float x1, float y1, float x2, float y2);
  bool (*skeletonEllipse)(CInstance* instance, int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool (*skeletonLine)(CInstance* instance, float x1, float y1, float x2, float y2);
  bool (*skeletonPair)(CInstance* instance, CInstance* other);
  // A rectangle with a script colour (0x00BBGGRR) at each corner in the draw alpha: the path-finding
  // grids' cells. Default: nothing is drawn.
  void (*drawRectangleColour)(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2,
                              int32_t colour3, int32_t colour4, bool outline);
};
extern InstanceHooks g_InstanceHooks;
// Puts every slot back to its default.
void InstanceHooks_Reset();
bool Instance_SpriteExists(int32_t sprite);
int32_t Instance_SpriteFrameCount(int32_t sprite);  // 0 for no sprite

// Whether two instances touch: never an instance with itself or a destroyed one; the boxes must
// overlap and both need a mask sprite with frames; precise asks the masks when either is precise.
bool Collision_Instance(CInstance* instance, CInstance* other, bool precise);

// The step's queues (made at start-up with capacity 32 each): instances whose object changed, whose
// depth changed, and that were activated and wait to be moved into the room's active lists.
extern PointerList g_ChangedInstances;
extern PointerList g_DepthChangedInstances;
extern PointerList ActivatedInstanceList;
void InstanceQueues_QueueActivation(CInstance* instance);
void InstanceQueues_QueueDepthChange(CInstance* instance);  // once per instance
void InstanceQueues_ClearActivations();
void InstanceQueues_ClearObjectChanges();
void InstanceQueues_ClearDepthChanges();
// Keeps, in order, the queued depth changes keep(instance) answers true for; answers how many.
template <typename Keep>
int32_t InstanceQueues_KeepDepthChanges(Keep keep) {
  PointerList& list = g_DepthChangedInstances;
  int32_t kept = 0;
  for (int32_t i = 0; i < list.m_count; ++i) {
    auto* instance = static_cast<CInstance*>(list.m_items[i]);
    if (keep(instance)) list.m_items[kept++] = instance;
  }
  return kept;
}
void InstanceQueues_Init();
void InstanceQueues_Free();

// Deletes every instance of InstanceIdTable and empties it.
void Instance_DeleteAll();
// Deletes every script object waiting in the free list.
void ObjectFreeList_Purge();
