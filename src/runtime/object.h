// Script objects: bags of script variables addressed by slot, recycled through a free list and
// listed in the table of live objects. Instances, the global object and method values derive from
// KWObjectBase.
#pragma once
#include <cstdint>

#include "runtime/value.h"

struct PropertyMap;

class CInstanceBase {
 public:
  virtual ~CInstanceBase() = default;
  virtual RValue* GetSlot(int32_t slot) = 0;
};

enum KWObjectKind : int32_t {
  OBJECT_KIND_PLAIN = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_ACCESSOR = 2,
  OBJECT_KIND_METHOD = 3,
};

// The object runtime's three property hooks. Null asks the prototype chain; the runtime resolves a
// hook from the object upward and calls it with the object itself.
// get-own-property: writes the own property's cell into result, or leaves it unset.
using JSGetOwnPropertyHook = void (*)(KWObjectBase* object, RValue* result, const char* name);
// delete: writes a bool into result; answers 2 when an exception is pending, else 0.
using JSDeletePropertyHook = int32_t (*)(KWObjectBase* object, RValue* result, const char* name, bool strict);
// define-own-property: 0 rejected, 1 done, 2 rejected and the caller must throw.
using JSDefineOwnPropertyHook = int32_t (*)(KWObjectBase* object, const char* name, RValue* descriptor,
                                            bool throwFlag);

class KWObjectBase : public CInstanceBase {
 public:
  KWObjectBase(int32_t slotCount, uint32_t defaultKind);
  ~KWObjectBase() override;

  RValue* GetSlot(int32_t slot) override;
  RValue* GetSlotDirect(int32_t slot);
  RValue* GetPropertyCell(int32_t slot);
  void CopyProperties(KWObjectBase* source);
  bool HasProperty(const char* name);
  RValue* FindPropertyByName(const char* name);
  RValue* GetPropertyByName(const char* name);

  void SetPropertyObject(const char* name, KWObjectBase* value, uint32_t attributes);
  void SetPropertyBool(const char* name, bool value, uint32_t attributes);
  void SetPropertyInt(const char* name, int32_t value, uint32_t attributes);
  void SetPropertyReal(const char* name, double value, uint32_t attributes);
  void SetPropertyString(const char* name, const char* value, uint32_t attributes);
  void SetPropertyPtr(const char* name, void* value, uint32_t attributes);
  void SetPropertyValue(const char* name, const RValue* value, uint32_t attributes);

  static void Release(KWObjectBase* object);
  static void FreeContents(KWObjectBase* object);

  // Marks the object and everything it reaches (defined with the collector).
  void Mark(uint32_t* bitset, int32_t bitCount);

  RValue* m_slots = nullptr;            // null when the variables live in the property map
  KWObjectBase* m_freeLink = nullptr;
  KWObjectBase* m_outerScope = nullptr;
  char* m_creationTrace = nullptr;
  char* m_creationCallSite = nullptr;
  KWObjectBase* m_prototype = nullptr;
  void* m_regexData1 = nullptr;
  void* m_regexData2 = nullptr;
  int32_t m_slotCount = 0;
  uint32_t m_flags = 1;                 // bit 0 extensible; bit 1 cleared when marked
  int32_t m_slotCapacity = 0;
  int32_t m_visitStamp = 0;
  int32_t m_markStamp = 0;
  int32_t m_generation = 0;             // 3 for the global object
  int32_t m_creationStamp = 0;
  const char* m_className = nullptr;    // not owned
  int32_t m_tableIndex = -1;
  int32_t m_objectKind = OBJECT_KIND_PLAIN;
  JSGetOwnPropertyHook m_getOwnProperty = nullptr;
  JSDeletePropertyHook m_deleteProperty = nullptr;
  JSDefineOwnPropertyHook m_defineOwnProperty = nullptr;
  uint32_t m_defaultKind = VALUE_UNSET;
  uint32_t m_reserved = 0;
  PropertyMap* m_properties = nullptr;
};

class CScript;
class CCode;
using JSNativeBody = void (*)(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// A method value: a builtin or script bound as a value, and the object runtime's function object.
class CScriptRef : public KWObjectBase {
 public:
  CScriptRef(int32_t slotCount, uint32_t defaultKind);
  ~CScriptRef() override;

  uint32_t m_word = 0;
  int32_t m_callId = 0;
  RValue m_bound[2];  // [0] the scope, [1] the bound this; unset when none
  uint32_t m_words[3] = {0, 0, 0};
  // The object runtime's parts: a script function runs its script's code unit, a native one its body.
  CScript* m_script = nullptr;
  JSNativeBody m_native = nullptr;
  // The builtin table's row when the body is a builtin's handler (rz's functions), else -1.
  int32_t m_builtinIndex = -1;
  CCode* m_code = nullptr;
  // instanceof: 0 false, 1 true, 2 when the prototype slot holds no object.
  int32_t (*m_hasInstance)(CScriptRef* function, const RValue* value) = nullptr;
  // new: builds the object into result; self is the function object.
  JSNativeBody m_construct = nullptr;
};
inline RValue& CScriptRef_Scope(CScriptRef* f) { return f->m_bound[0]; }
inline RValue& CScriptRef_BoundThis(CScriptRef* f) { return f->m_bound[1]; }

KWObjectBase* KWObjectBase_Allocate(int32_t slotCount, uint32_t defaultKind, bool makeSlots);

struct ObjectTableRecord {
  KWObjectBase** items;
  int32_t capacity;
  int32_t count;
  int32_t cursor;
};
extern ObjectTableRecord ObjectTable;
// Makes the table's first 128 null items; idempotent, and the table operations call it on first use.
void Objects_Init();
// Releases the item block and zeroes the table (process exit); live objects stay the owners' concern.
void Objects_Shutdown();
int32_t ObjectTable_Add(KWObjectBase* object);
// At a game's end, once its instances and global object are gone: releases every object still
// listed but those two kinds, without "dispose". With the collector off nothing else ever releases
// what scripts made or threw.
void Objects_ReleaseRemaining();

// Released objects waiting for reuse, most recently released first (linked through m_freeLink).
extern KWObjectBase* g_ObjectFreeList;
// Deletes every object waiting in the free list.
void Object_PurgeFreeList();

// The compiled game's global-variable count: the slot count of new plain objects and method values.
// The compiled-game link sets it.
extern int32_t g_GlobalVariableCount;
void Object_SetGlobalVariableCount(int32_t count);

// Follows the interpreter's trace switch: while on, new objects record where they were made.
extern bool g_ObjectCreationTraceOn;
void Object_SetCreationTrace(bool on);

// Releases an object's regex data word through g_ScriptObjects.regexFree; without the object
// runtime the words are only zeroed.
void JS_RegexFree(void* data);

// Calls a plain object's "dispose" when it is released; the collector turns it off at shutdown.
extern bool g_ObjectDisposeOn;
char* Object_CaptureCreationTrace();
