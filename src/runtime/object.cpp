/*
 * Creates, lists, recycles and frees script objects, and reads and writes their variables by slot
 * or by name. A variable lives in the object's slot array or, when m_slots is null, in a pool cell
 * reached through its property map. Allocation reuses an object from the free list or makes a new
 * one, then enters it in ObjectTable. Release takes it out, may call a plain object's "dispose",
 * empties it and puts it on the free list; method values are deleted instead. The table, the free
 * list and the switches are globals used here without a lock.
 */
#include "runtime/object.h"

#include <cstdlib>
#include <new>

#include "runtime/gc.h"
#include "runtime/hash.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"

ObjectTableRecord ObjectTable{nullptr, 0, 0, 0};
KWObjectBase* g_ObjectFreeList = nullptr;
int32_t g_GlobalVariableCount = 0;

void Object_SetGlobalVariableCount(int32_t count) { g_GlobalVariableCount = count; }
bool g_ObjectCreationTraceOn = false;

void Object_SetCreationTrace(bool on) { g_ObjectCreationTraceOn = on; }
bool g_ObjectDisposeOn = true;

namespace {

constexpr int32_t kObjectTableStartCapacity = 128;
constexpr int32_t kPropertyMapStartCapacity = 8;

// Every field of the cell is written here, so nothing depends on what the pool left in it.
RValue* TakePropertyCell(uint32_t defaultKind) {
  auto* cell = static_cast<RValue*>(PropertyCellPool_Take());
  cell->v64 = 0;
  // Left open by the layout; zero keeps a fresh cell's attributes deterministic.
  cell->flags = 0;
  cell->kind = defaultKind;
  return cell;
}

// Frees the payload by its kind and leaves the value undefined; object values are the collector's.
void FreeToUndefined(RValue* v) {
  // The free has to come first: clearing wipes the kind and payload that tell it what to release.
  Value_Free(v);
  Value_Clear(v);
}

// Frees every value of the map, gives its cells back to the pool and frees the map itself.
void FreePropertyMap(PropertyMap* map) {
  // Null is accepted because objects get their map only on first use. The cells belong to the pool
  // and the map record to the memory manager, so each goes back its own way, the record last
  // because the walk reads it.
  if (map == nullptr) return;
  int32_t cursor = 0;
  while (void* p = PropertyMap_Next(map, &cursor, nullptr)) {
    auto* cell = static_cast<RValue*>(p);
    FreeToUndefined(cell);
    // The pool checks that the cell lies in one of its blocks before taking it back.
    PropertyCellPool_Give(cell);
  }
  PropertyMap_Free(map);
  Memory_Free(map);
}

PropertyMap* NewPropertyMap() {
  auto* map = static_cast<PropertyMap*>(Memory_Alloc(sizeof(PropertyMap)));
  *map = PropertyMap{};
  ProbeHash_Init(map, kPropertyMapStartCapacity);
  return map;
}

void FreeSlotArray(KWObjectBase* o) {
  if (o->m_slots != nullptr) {
    // The walk covers m_slotCount values, so callers must run this before they zero the count.
    for (int32_t i = 0; i < o->m_slotCount; ++i) FreeToUndefined(&o->m_slots[i]);
    Memory_Free(o->m_slots);
    o->m_slots = nullptr;
  }
}

void FreeRegexData(KWObjectBase* o) {
  // Both words are nulled afterwards, so the destructor of an object that Release already emptied
  // does not free them twice.
  if (o->m_regexData1 != nullptr) JS_RegexFree(o->m_regexData1);
  if (o->m_regexData2 != nullptr) JS_RegexFree(o->m_regexData2);
  o->m_regexData1 = nullptr;
  o->m_regexData2 = nullptr;
}

// The cell a named property uses, made when missing. A slot past the end of a slot array has no
// cell: names are numbered over all objects, slot arrays are sized for one.
RValue* NamedCell(KWObjectBase* o, int32_t slot) {
  if (slot < 0) return nullptr;
  // With m_slotCount 10, slot 12 gives null here, while an object without a slot array gets a new
  // map cell for it.
  if (o->m_slots != nullptr) return slot < o->m_slotCount ? &o->m_slots[slot] : nullptr;
  return o->GetPropertyCell(slot);
}

// The setters' common step: the cell of the name when the object takes new properties.
RValue* SetterCell(KWObjectBase* o, const char* name) {
  if ((o->m_flags & 1u) == 0) return nullptr;
  return NamedCell(o, Variable_SlotOfNameAdd(o, name));
}

// Copy of a value into a fresh cell: the payload by kind, kind and flags; an ownerless array takes
// the cell as its owner.
void CopyIntoCell(RValue* cell, const RValue* src) {
  cell->v64 = 0;
  Value_Copy(cell, src);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The table of live objects

void Objects_Init() {
  if (ObjectTable.items != nullptr) return;
  // The items must come zeroed, because a null item is how ObjectTable_Add recognises a free
  // place.
  ObjectTable.items = static_cast<KWObjectBase**>(MemoryManager::Allocate(
      sizeof(KWObjectBase*) * kObjectTableStartCapacity, __FILE__, __LINE__, true));
  ObjectTable.capacity = kObjectTableStartCapacity;
  ObjectTable.count = 0;
  ObjectTable.cursor = 0;
}

void Objects_Shutdown() {
  Memory_Free(ObjectTable.items);
  ObjectTable = ObjectTableRecord{nullptr, 0, 0, 0};
}

void Objects_ReleaseRemaining() {
  // The switch is put back to its former value rather than to true, so a caller that had already
  // turned it off keeps it off.
  const bool dispose = g_ObjectDisposeOn;
  g_ObjectDisposeOn = false;
  for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
    KWObjectBase* o = ObjectTable.items[i];
    if (o != nullptr && o != g_GlobalObject && o->m_objectKind != OBJECT_KIND_INSTANCE) KWObjectBase::Release(o);
  }
  g_ObjectDisposeOn = dispose;
}

// Enters the object at the first free item from the cursor on and answers its index. The cursor
// stays on the item just filled and ObjectTable_Remove moves it back to any lower item it frees,
// so the search does not start at zero each time yet low gaps are filled first.
int32_t ObjectTable_Add(KWObjectBase* object) {
  Objects_Init();
  if (ObjectTable.count >= ObjectTable.capacity) {
    const int32_t old = ObjectTable.capacity;
    // Capacity grows by half, 128 to 192 for example. The next line covers capacity 1, where 1 * 3
    // / 2 is still 1.
    int32_t grown = old * 3 / 2;
    if (grown <= old) grown = old + 1;
    ObjectTable.items = static_cast<KWObjectBase**>(
        Memory_Realloc(ObjectTable.items, sizeof(KWObjectBase*) * static_cast<size_t>(grown)));
    // The added items have to be nulled by hand, since a reallocated block's new part is not
    // zeroed and would look occupied.
    for (int32_t i = old; i < grown; ++i) ObjectTable.items[i] = nullptr;
    ObjectTable.capacity = grown;
  }
  int32_t found = -1;
  const int32_t capacity = ObjectTable.capacity;
  int32_t start = ObjectTable.cursor;
  if (start < 0 || start >= capacity) start = 0;
  for (int32_t k = 0; k < capacity; ++k) {
    const int32_t i = (start + k) % capacity;
    if (ObjectTable.items[i] == nullptr) {
      found = i;
      break;
    }
  }
  ++ObjectTable.count;
  if (found >= 0) {
    ObjectTable.items[found] = object;
    ObjectTable.cursor = found;
  }
  if (object != nullptr) object->m_tableIndex = found;
  return found;
}

namespace {

// Takes the object out of the table when it is there.
void ObjectTable_Remove(KWObjectBase* object) {
  const int32_t i = object->m_tableIndex;
  // The item is compared with the object itself, so a stale index cannot evict another object. A
  // second call does nothing, because the first sets m_tableIndex to -1; Release followed by the
  // destructor relies on this.
  if (i < 0 || i >= ObjectTable.capacity || ObjectTable.items[i] != object) return;
  ObjectTable.items[i] = nullptr;
  if (i < ObjectTable.cursor) ObjectTable.cursor = i;
  --ObjectTable.count;
  object->m_tableIndex = -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// KWObjectBase

KWObjectBase::KWObjectBase(int32_t slotCount, uint32_t defaultKind)
    : m_slotCount(slotCount),
      m_slotCapacity(slotCount),
      m_markStamp(g_GCStamp),
      m_creationStamp(g_GCStamp),
      m_defaultKind(defaultKind) {
  // The trace belongs to the object and the destructor gives it to std::free, so a capture
  // function has to return malloc memory or null.
  if (g_ObjectCreationTraceOn) m_creationTrace = Object_CaptureCreationTrace();
}

KWObjectBase::~KWObjectBase() {
  // Deleting a live object must not leave the collector a dangling table item.
  ObjectTable_Remove(this);
  FreePropertyMap(m_properties);
  m_properties = nullptr;
  FreeSlotArray(this);
  FreeRegexData(this);
  std::free(m_creationTrace);
  m_creationTrace = nullptr;
  Memory_Free(m_creationCallSite);
  m_creationCallSite = nullptr;
}

RValue* KWObjectBase::GetSlot(int32_t slot) { return GetSlotDirect(slot); }

RValue* KWObjectBase::GetSlotDirect(int32_t slot) {
  // The array path makes no range check: the slot must lie from 0 to m_slotCount - 1. NamedCell is
  // the checked way in for slots that come from names.
  if (m_slots != nullptr) return &m_slots[slot];
  return GetPropertyCell(slot);
}

// Finds the slot's cell in the property map, making the map and the cell when they are missing, so
// even a read creates a variable of the default kind. The map stores pointers to cells, so a cell
// stays where it is when the map grows.
RValue* KWObjectBase::GetPropertyCell(int32_t slot) {
  if (m_properties == nullptr) {
    m_reserved = 0;
    m_properties = NewPropertyMap();
  }
  const int32_t i = PropertyMap_FindIndex(m_properties, slot);
  if (i >= 0) return static_cast<RValue*>(m_properties->m_entries[i].m_value);
  RValue* cell = TakePropertyCell(m_defaultKind);
  ProbeHash_Insert(m_properties, slot, cell);
  return cell;
}

void KWObjectBase::CopyProperties(KWObjectBase* source) {
  // A source without a map leaves this object's properties as they were; it does not empty them.
  // Values in a slot array are not copied.
  if (source == nullptr || source->m_properties == nullptr) return;
  // The new map is complete before the old one goes, so copying from itself works.
  PropertyMap* map = NewPropertyMap();
  int32_t cursor = 0;
  int32_t key = 0;
  while (void* p = PropertyMap_Next(source->m_properties, &cursor, &key)) {
    RValue* cell = TakePropertyCell(m_defaultKind);
    CopyIntoCell(cell, static_cast<const RValue*>(p));
    ProbeHash_Insert(map, key, cell);
  }
  PropertyMap* old = m_properties;
  m_properties = map;
  FreePropertyMap(old);
}

// Looks without creating anything, unlike the lookups below. A cell that exists but is still unset
// counts as absent, since a mere read can have made it. Only the property map is consulted, so an
// object without one answers false.
bool KWObjectBase::HasProperty(const char* name) {
  if (m_properties == nullptr) return false;
  const int32_t slot = Variable_SlotOfName(this, name);
  if (slot < 0) return false;
  const int32_t i = PropertyMap_FindIndex(m_properties, slot);
  if (i < 0) return false;
  return static_cast<const RValue*>(m_properties->m_entries[i].m_value)->Kind() != VALUE_UNSET;
}

// Answers null for a name that has no slot. For a name that has one, the cell is made if this
// object lacks it, so a result other than null does not prove the property was set.
RValue* KWObjectBase::FindPropertyByName(const char* name) {
  const int32_t slot = Variable_SlotOfName(this, name);
  if (slot < 0) return nullptr;
  return NamedCell(this, slot);
}

RValue* KWObjectBase::GetPropertyByName(const char* name) {
  // This lookup also gives an unknown name a slot, so null is left for a slot beyond the object's
  // slot array.
  return NamedCell(this, Variable_SlotOfNameAdd(this, name));
}

void KWObjectBase::SetPropertyObject(const char* name, KWObjectBase* value, uint32_t attributes) {
  // The setters share this pattern: a null cell, from an object that is not extensible or a slot
  // out of range, drops the write silently. The old payload is freed before the new one replaces
  // it.
  RValue* cell = SetterCell(this, name);
  if (cell == nullptr) return;
  Value_Free(cell);
  cell->obj = value;
  cell->kind = VALUE_OBJECT;
  cell->flags = attributes;
}

void KWObjectBase::SetPropertyBool(const char* name, bool value, uint32_t attributes) {
  RValue* cell = SetterCell(this, name);
  if (cell == nullptr) return;
  Value_Free(cell);
  // A bool keeps its value in the real field, which is also where the arithmetic operators read
  // and change it.
  cell->real = value ? 1.0 : 0.0;
  cell->kind = VALUE_BOOL;
  cell->flags = attributes;
}

void KWObjectBase::SetPropertyInt(const char* name, int32_t value, uint32_t attributes) {
  // Integers are stored as reals, so readers find VALUE_REAL, not VALUE_INT32; a double holds each
  // 32-bit integer exactly.
  SetPropertyReal(name, static_cast<double>(value), attributes);
}

void KWObjectBase::SetPropertyReal(const char* name, double value, uint32_t attributes) {
  RValue* cell = SetterCell(this, name);
  if (cell == nullptr) return;
  Value_Free(cell);
  cell->real = value;
  cell->kind = VALUE_REAL;
  cell->flags = attributes;
}

void KWObjectBase::SetPropertyString(const char* name, const char* value, uint32_t attributes) {
  RValue* cell = SetterCell(this, name);
  if (cell == nullptr) return;
  // The new record first: the text may be the one the cell is about to drop.
  RValue fresh;
  fresh.v64 = 0;
  fresh.flags = 0;
  Value_CreateString(&fresh, value);
  Value_Free(cell);
  cell->str = fresh.str;
  cell->kind = VALUE_STRING;
  cell->flags = attributes;
}

void KWObjectBase::SetPropertyPtr(const char* name, void* value, uint32_t attributes) {
  RValue* cell = SetterCell(this, name);
  if (cell == nullptr) return;
  Value_Free(cell);
  cell->ptr = value;
  cell->kind = VALUE_PTR;
  cell->flags = attributes;
}

void KWObjectBase::SetPropertyValue(const char* name, const RValue* value, uint32_t attributes) {
  ContextStackGuard context(this);
  RValue* cell = SetterCell(this, name);
  if (cell == nullptr) return;
  // Copied before the cell lets go: the value may live in what the cell holds.
  RValue copy;
  CopyIntoCell(&copy, value);
  Value_Free(cell);
  *cell = copy;
  // Copying into the local may have made the array name that local as its owner. The address dies
  // with this call, so ownership moves to the cell; an array that already has another owner keeps
  // it.
  if (cell->Kind() == VALUE_ARRAY && cell->arr != nullptr &&
      (cell->arr->owner == nullptr || cell->arr->owner == &copy)) {
    cell->arr->owner = cell;
  }
  cell->flags = attributes;
}

// Ends an object's use. It leaves the table first, so a table walk during "dispose" no longer
// finds it. Plain objects with map storage then get their "dispose" call, if the switch is on and
// the property is callable, while their class name, prototype and properties are still intact.
// After that the contents are freed and the record joins the free list, so pointers to it must not
// be used any more.
void KWObjectBase::Release(KWObjectBase* object) {
  if (object == nullptr) return;
  ObjectTable_Remove(object);
  if (object->m_objectKind == OBJECT_KIND_METHOD) {
    // Method values are a larger class with bound values of their own, so they never join the free
    // list, from which KWObjectBase_Allocate hands out plain objects.
    delete object;
    return;
  }
  object->m_tableIndex = -1;
  object->m_generation = 0;
  if (object->m_objectKind == OBJECT_KIND_PLAIN && object->m_slots == nullptr && g_ObjectDisposeOn) {
    RValue dispose;
    dispose.v64 = 0;
    dispose.flags = 0;
    dispose.kind = VALUE_UNSET;
    JS_GetProperty(object, &dispose, "dispose");
    if (dispose.Kind() != VALUE_UNSET && JS_IsCallable(&dispose)) {
      RValue result;
      result.v64 = 0;
      result.flags = 0;
      result.kind = VALUE_UNDEFINED;
      JS_CallIfFunction(object, nullptr, &dispose, 0, nullptr, &result);
      Value_Free(&result);
    }
    Value_Free(&dispose);
  }
  object->m_className = nullptr;
  object->m_prototype = nullptr;
  FreeContents(object);
  object->m_outerScope = nullptr;
  object->m_freeLink = g_ObjectFreeList;
  g_ObjectFreeList = object;
}

void KWObjectBase::FreeContents(KWObjectBase* object) {
  // The slot array goes first because its walk needs m_slotCount, which is zeroed below.
  FreeSlotArray(object);
  FreePropertyMap(object->m_properties);
  object->m_properties = nullptr;
  object->m_slotCount = 0;
  object->m_slotCapacity = 0;
  FreeRegexData(object);
  object->m_prototype = nullptr;
}

void JS_RegexFree(void* data) {
  if (data != nullptr) g_ScriptObjects.regexFree(data);
}

// ---------------------------------------------------------------------------------------------
// Method values

CScriptRef::CScriptRef(int32_t slotCount, uint32_t defaultKind) : KWObjectBase(slotCount, defaultKind) {
  m_objectKind = OBJECT_KIND_METHOD;
  // Both bound values get a kind before the object is listed, so a walk of the table does not meet
  // unfinished ones.
  for (RValue& b : m_bound) {
    b.v64 = 0;
    b.flags = 0;
    b.kind = VALUE_UNSET;
  }
  ObjectTable_Add(this);
}

CScriptRef::~CScriptRef() {
  for (RValue& b : m_bound) Value_Free(&b);
}

// ---------------------------------------------------------------------------------------------
// Allocation

void Object_PurgeFreeList() {
  while (KWObjectBase* o = g_ObjectFreeList) {
    // The head moves on before the delete, because the link lives inside the object being deleted.
    g_ObjectFreeList = o->m_freeLink;
    o->m_freeLink = nullptr;
    delete o;
  }
}

// Hands out a listed object, reused if the free list has one. A negative slotCount counts as 0.
// With makeSlots false the count is only recorded and variables go to the property map as they are
// touched.
KWObjectBase* KWObjectBase_Allocate(int32_t slotCount, uint32_t defaultKind, bool makeSlots) {
  const int32_t n = slotCount < 0 ? 0 : slotCount;
  KWObjectBase* o = g_ObjectFreeList;
  if (o == nullptr) {
    o = new KWObjectBase(n, defaultKind);
  } else {
    g_ObjectFreeList = o->m_freeLink;
    o->m_freeLink = nullptr;
    if (o->m_slotCapacity < n) {
      o->m_slotCapacity = n;
      if (makeSlots) {
        o->m_slots = static_cast<RValue*>(Memory_Realloc(o->m_slots, sizeof(RValue) * static_cast<size_t>(n)));
      }
    }
    o->m_slotCount = n;
    o->m_defaultKind = defaultKind;
    o->m_objectKind = OBJECT_KIND_PLAIN;
    // A reused object is a new one to its taker: extensible, without the object runtime's hooks.
    o->m_flags = 1;
    o->m_getOwnProperty = nullptr;
    o->m_deleteProperty = nullptr;
    o->m_defineOwnProperty = nullptr;
    if (defaultKind != VALUE_UNDEFINED && o->m_slots != nullptr) {
      for (int32_t i = 0; i < n; ++i) o->m_slots[i].kind = defaultKind;
    }
  }
  if (makeSlots && o->m_slots == nullptr && n > 0) {
    o->m_slots = static_cast<RValue*>(
        MemoryManager::Allocate(sizeof(RValue) * static_cast<size_t>(n), __FILE__, __LINE__, true));
    o->m_slotCapacity = n;
    if (defaultKind != VALUE_UNDEFINED) {
      for (int32_t i = 0; i < n; ++i) o->m_slots[i].kind = defaultKind;
    }
  }
  ObjectTable_Add(o);
  o->m_generation = 0;
  // A recycled object would otherwise keep the stamp of its former life; a new one already got it
  // from the constructor.
  o->m_creationStamp = g_GCStamp;
  return o;
}

void Value_NewObject(RValue* v) {
  // The value is overwritten without being freed, so it must not hold a payload that still needs
  // releasing.
  v->obj = KWObjectBase_Allocate(g_GlobalVariableCount, VALUE_UNSET, false);
  v->flags = 0;
  v->kind = VALUE_OBJECT;
}

CScriptRef* Value_NewMethod(RValue* v) {
  // When memory runs out the answer is null and the value is an object value with a null pointer,
  // so callers have to test the result.
  auto* method = new (std::nothrow) CScriptRef(g_GlobalVariableCount, VALUE_UNSET);
  v->obj = method;
  v->flags = 0;
  v->kind = VALUE_OBJECT;
  return method;
}

KWObjectBase* Locals_Create(int32_t slotCount) {
  KWObjectBase* o = KWObjectBase_Allocate(slotCount, VALUE_UNSET, false);
  // The name is a literal the object does not own, which is why Release only nulls the pointer.
  o->m_className = "Locals";
  o->m_outerScope = nullptr;
  return o;
}

// This platform has no symbol library to resolve return addresses: no trace text.
char* Object_CaptureCreationTrace() { return nullptr; }
