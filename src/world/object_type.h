// Object types: the object assets of the game with their defaults, parents and event tables, the
// table that holds them, the per-event object lists the dispatchers walk, the collision pairs and
// the iterator over an object's instances.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/hash.h"

class CCode;
class CInstance;

// Event types.
enum : int32_t {
  EVENT_CREATE = 0,
  EVENT_DESTROY = 1,
  EVENT_ALARM = 2,
  EVENT_STEP = 3,
  EVENT_COLLISION = 4,
  EVENT_KEYBOARD = 5,
  EVENT_MOUSE = 6,
  EVENT_OTHER = 7,
  EVENT_DRAW = 8,
  EVENT_KEYPRESS = 9,
  EVENT_KEYRELEASE = 10,
  EVENT_CLEANUP = 12,
  EVENT_GESTURE = 13,
  EVENT_PRECREATE = 14,
  EVENT_TIMELINE = 100000,  // the event type a timeline moment runs under
};
constexpr int32_t kEventTypeCount = 15;
constexpr int32_t kEventSubCount = 256;        // sub-numbers 0..255 have an object list
constexpr int32_t kObjectIndexLimit = 100000;  // numbers below it name objects, at or above instances

// Object flag bits.
constexpr int32_t kObjectFlagSolid = 1 << 0;
constexpr int32_t kObjectFlagVisible = 1 << 1;
constexpr int32_t kObjectFlagPersistent = 1 << 2;
constexpr int32_t kObjectFlagHasCollisions = 1 << 3;
constexpr int32_t kObjectFlagCollisions = 1 << 4;
constexpr int32_t kObjectFlagsDefault = kObjectFlagVisible | kObjectFlagCollisions;

// One event handler: a code unit. The event is present only when its name is set.
class CEvent {
 public:
  CEvent() = default;
  virtual ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // Binds the first action's code entry when the game has code; the caller has checked the action.
  bool LoadFromCodeIndex(int32_t codeIndex);
  bool Prepare() { return true; }
  // Runs the code unit on (self, other).
  bool Execute(CInstance* self, CInstance* other);
  void ClearHook() {}
  bool IsPresent() const { return m_name != nullptr; }

  CCode* m_code = nullptr;       // owned
  const char* m_name = nullptr;  // "" once loaded; never freed
};

// A doubly linked list of instances (nodes are the list's own; the instances are not owned).
struct InstanceListNode {
  InstanceListNode* next;
  InstanceListNode* previous;
  CInstance* value;
};
struct InstanceList {
  InstanceListNode* head = nullptr;
  InstanceListNode* tail = nullptr;
  int32_t count = 0;
};
void InstanceList_Append(InstanceList* list, CInstance* instance);
// Removes the first node holding the instance; false when none does.
bool InstanceList_Remove(InstanceList* list, CInstance* instance);
bool InstanceList_Contains(const InstanceList* list, const CInstance* instance);
void InstanceList_Clear(InstanceList* list);

// An object's events of one type by sub-number. Sub-numbers run up to 99999 (collision events name
// objects), so only the entries an archive lists are held, sorted by sub-number; count is the length
// the array has for scripts (the largest sub-number + 1).
struct ObjectEventEntry {
  int32_t sub;
  CEvent* event;
};
struct ObjectEventArray {
  int32_t count = 0;
  int32_t used = 0;
  int32_t capacity = 0;
  ObjectEventEntry* entries = nullptr;

  // The event of a sub-number, null when none is held.
  CEvent* Find(int32_t sub) const;
  // The slot of a sub-number, made (null) when absent.
  CEvent** Slot(int32_t sub);
};

struct ObjectShapePoint {
  float x;
  float y;
};

class ObjectType {
 public:
  explicit ObjectType(int32_t index);
  ~ObjectType();
  ObjectType(const ObjectType&) = delete;
  ObjectType& operator=(const ObjectType&) = delete;

  void Reset();
  void SetName(const char* text);  // copies; null or "" leaves no name
  void TakeName(char* text);       // takes a memory-manager block

  // Reads an OBJT entry at `entryOffset` of the image. A record that does not fit the image answers
  // false with the reason in ChunkImage_LastError; the object is then incomplete and must be deleted.
  bool LoadFromChunk(const struct ChunkImage& image, uint64_t entryOffset, int32_t format);
  bool Prepare();

  // The object's own present event; a type above 14 or a sub-number below 0 reports "Invalid event
  // argument" (fatal) and finds nothing.
  CEvent* GetOwnEvent(int32_t type, int32_t sub);
  bool HasEventRecursive(int32_t type, int32_t sub);
  // Whether the index lies on this object's parent chain.
  bool IsDescendant(int32_t index);
  // Sets the parent index; the parent object too for 0 <= index < 1000000 (moving the family lists).
  void SetParent(int32_t index);

  void AddInstance(CInstance* instance);
  void RemoveInstance(CInstance* instance);

  int32_t m_flags = kObjectFlagsDefault;
  int32_t m_sprite = -1;
  int32_t m_depth = 0;
  int32_t m_parent = -1;
  int32_t m_mask = -1;
  char* m_name = nullptr;  // owned
  int32_t m_index;
  // Physics settings: data for the physics subsystem.
  bool m_usesPhysics = false;
  bool m_physicsSensor = false;
  int32_t m_collisionShape = 0;
  int32_t m_physicsGroup = 0;
  float m_density = 0;
  float m_restitution = 0;
  float m_linearDamping = 0;
  float m_angularDamping = 0;
  float m_friction = 0;
  bool m_awake = false;
  bool m_kinematic = false;
  int32_t m_shapePointCount = 0;
  ObjectShapePoint* m_shapePoints = nullptr;  // owned
  ObjectType* m_parentObject = nullptr;
  ObjectEventArray m_events[kEventTypeCount];
  InstanceList m_instances;        // its own instances
  InstanceList m_familyInstances;  // its own and those of every object below it
};

// The object table: index to ObjectType, and the number of indices handed out.
extern ChainHash ObjectTypeTable;
extern int32_t g_ObjectCount;
constexpr int32_t kObjectTypeTableBuckets = 512;

void Object_Init();
void Object_Free();
// Reads the OBJT chunk at `data` (size bytes) of the archive image. Every offset, count and text is
// checked against the image; a bad record leaves the table as it was and answers false, with the
// reason in ChunkImage_LastError.
bool Object_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
// The header's format number, which selects the object record layout (16 until the header says).
void Object_SetArchiveFormat(int32_t format);
void Object_LinkParents();
bool Object_PrepareAll();
void Object_ShutdownHook();

bool Object_Exists(int32_t index);
ObjectType* ObjectType_Find(int32_t index);
// The name, or "<undefined>"; installed as the runtime's object-name service.
const char* ObjectType_NameOf(int32_t index);
int32_t Object_FindByName(const char* text);
int32_t Object_Add();
// Removes and deletes the object; its instances lose their binding and its children their parent
// object. False when the index names no object.
bool Object_Delete(int32_t index);
void Object_ClearInstanceLists();

// The handler of (type, sub) along the object's parent chain (collision events also along the other
// object's chain); owner receives the object whose table had it. Null when none.
CEvent* ObjectType_FindEvent(ObjectType* object, int32_t type, int32_t sub, ObjectType** owner = nullptr);

// Per (type, sub-number) the ascending object indices that have the event themselves or by a parent.
struct EventObjectList {
  int32_t* items = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
};
const EventObjectList* EventObjectList_Get(int32_t type, int32_t sub);

struct CollisionPair {
  int32_t objectA;
  int32_t objectB;
  ObjectType* a;
  ObjectType* b;
  uint8_t active;
};
struct CollisionPairList {
  CollisionPair* items = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
};
extern CollisionPairList g_CollisionPairs;
// The options chunk's collision-tree flag (0x4000000); the options reader sets it.
extern bool g_CollisionTreeOn;

void Object_Lists_Build();
void Object_Lists_Free();
