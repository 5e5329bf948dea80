// Test support for script objects: a stand-in for the object runtime's "dispose" lookup and call, and
// a scope that leaves the object and collector globals as it found them.
#pragma once
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"

// Objects whose class name is this text have a callable "dispose"; the call runs `onDispose`.
inline const char kDisposableClass[] = "Disposable";

class FakeDispose {
 public:
  FakeDispose() : saved_(g_ScriptObjects) {
    Current() = this;
    g_ScriptObjects.jsGetProperty = &GetProperty;
    g_ScriptObjects.jsIsCallable = &IsCallable;
    g_ScriptObjects.jsCallIfFunction = &Call;
  }
  ~FakeDispose() {
    g_ScriptObjects = saved_;
    Current() = nullptr;
  }
  FakeDispose(const FakeDispose&) = delete;
  FakeDispose& operator=(const FakeDispose&) = delete;

  std::vector<KWObjectBase*> calls;  // self of each call, in order
  std::function<void(KWObjectBase* self)> onDispose;

 private:
  static FakeDispose*& Current() {
    static FakeDispose* current = nullptr;
    return current;
  }
  // The function value "dispose" holds; only its identity matters.
  static KWObjectBase* FunctionTag() {
    static char tag;
    return reinterpret_cast<KWObjectBase*>(&tag);
  }
  static void GetProperty(KWObjectBase* object, RValue* result, const char* name) {
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_UNSET;
    if (object->m_className == kDisposableClass && std::string_view(name) == "dispose") {
      result->kind = VALUE_OBJECT;
      result->obj = FunctionTag();
    }
  }
  static bool IsCallable(const RValue* value) { return value->Kind() == VALUE_OBJECT && value->obj == FunctionTag(); }
  static int32_t Call(KWObjectBase* self, CInstance* /*other*/, RValue* function, int32_t argc, RValue* /*args*/,
                      RValue* /*result*/) {
    if (function->obj != FunctionTag() || argc != 0) return 1;
    FakeDispose* me = Current();
    me->calls.push_back(self);
    if (me->onDispose) me->onDispose(self);
    return 0;
  }

  ScriptObjectServices saved_;
};

// Keeps the process-wide object state of one test apart from the next: fresh name tables, the
// collector switch and the global object put back, and every object the test made released.
class ObjectScope {
 public:
  explicit ObjectScope(bool collectorOn)
      : savedGC_(g_GCEnabled), savedGlobal_(g_GlobalObject), savedScope_(g_ScopeHead) {
    Objects_Init();
    Variable_ResetNameTables(0, 0);
    g_GCEnabled = collectorOn;
    g_GlobalObject = nullptr;
    g_ScopeHead = nullptr;
    startCount_ = ObjectTable.count;
  }
  ~ObjectScope() {
    // Judged by the table alone: a released method value is gone and must not be read.
    std::unordered_set<KWObjectBase*> live;
    for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
      if (ObjectTable.items[i] != nullptr) live.insert(ObjectTable.items[i]);
    }
    for (KWObjectBase* o : made_) {
      if (live.erase(o) != 0) KWObjectBase::Release(o);
    }
    Variable_FreeNameTables();
    g_GCEnabled = savedGC_;
    g_GlobalObject = savedGlobal_;
    g_ScopeHead = savedScope_;
  }
  ObjectScope(const ObjectScope&) = delete;
  ObjectScope& operator=(const ObjectScope&) = delete;

  // A plain object that the scope releases at the end unless the test already did.
  KWObjectBase* Make(int32_t slots = 4, uint32_t defaultKind = VALUE_UNSET, bool makeSlots = false) {
    return Track(KWObjectBase_Allocate(slots, defaultKind, makeSlots));
  }
  KWObjectBase* Track(KWObjectBase* o) {
    made_.push_back(o);
    return o;
  }
  int32_t StartCount() const { return startCount_; }

 private:
  bool savedGC_;
  KWObjectBase* savedGlobal_;
  KWObjectBase* savedScope_;
  int32_t startCount_ = 0;
  std::vector<KWObjectBase*> made_;
};

// Whether the object is live: its table item is itself.
inline bool IsLive(const KWObjectBase* o) {
  return o->m_tableIndex >= 0 && o->m_tableIndex < ObjectTable.capacity && ObjectTable.items[o->m_tableIndex] == o;
}

inline RValue ObjectValue(KWObjectBase* o) {
  RValue v;
  v.obj = o;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}
