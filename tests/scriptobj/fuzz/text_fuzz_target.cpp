// The script objects' text builtins over arbitrary bytes: Date (its constructor, parse, UTC and
// toISOString), the String methods and fromCharCode, RegExp (construction, exec, test and the
// pattern methods of String) and JSON (parse and stringify) on a freshly built library, with texts,
// numbers and earlier results taken from the bytes as this and the arguments. Built with
// -fsanitize=fuzzer as scriptobj_text_fuzzer (clang, LUMENAR_FUZZ); the scriptobj tests replay
// its saved inputs (tests/scriptobj/fuzz_corpus) through the same function under another name.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/subsystem_loader.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"
#include "runtime/vm_interface.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/conversions.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"
#include "scriptobj/scriptobj_install.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

#ifdef LUMENAR_FUZZ_REPLAY
#define LUMENAR_FUZZ_ENTRY ScriptObjTextFuzz_Run
#else
#define LUMENAR_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

constexpr size_t kMaxOperations = 24;
constexpr size_t kMaxText = 256;

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  double Raw() {
    uint8_t b[8] = {};
    for (uint8_t& x : b) x = Byte();
    double d;
    std::memcpy(&d, b, sizeof d);
    return d;
  }
  // A text of the next bytes (no terminator inside), or a long run of one byte.
  std::string Text() {
    const uint8_t n = Byte();
    if (n >= 250) return std::string(static_cast<size_t>(n - 249) * 4096, static_cast<char>(Byte() | 1));
    std::string t;
    for (size_t i = 0; i < n % kMaxText && p_ < end_; ++i) t.push_back(static_cast<char>(*p_ == 0 ? 'a' : *p_)), ++p_;
    return t;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

const double kNumbers[] = {0, 1, -1, 2, 0.5, 7, 100, -100, 1e21, 8.64e15, -8.64e15, 8.64e15 + 1, -9.26e61,
                           1e300, 2147483648.0, 4294967296.0, 65536, 1970, 275760, -271821};

const char* const kStringMethods[] = {"charAt",  "charCodeAt", "concat",    "indexOf",     "lastIndexOf",
                                      "localeCompare", "match", "replace",  "search",      "slice",
                                      "split",   "substring",  "toLowerCase", "toUpperCase", "trim",
                                      "toString", "valueOf"};

// The library on a fresh global object, as the set-up at start makes it; everything made goes.
class Library {
 public:
  Library() {
    savedServices_ = g_ScriptObjects;
    savedVM_ = g_VM;
    savedGC_ = g_GCEnabled;
    savedGlobal_ = g_GlobalObject;
    savedGlobalCount_ = g_GlobalVariableCount;
    savedScopeHead_ = g_ScopeHead;
    Objects_Init();
    Variable_ResetNameTables(0, 0);
    g_GCEnabled = false;
    g_GlobalObject = nullptr;
    for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
      if (ObjectTable.items[i] != nullptr) before_.insert(ObjectTable.items[i]);
    }
    Subsystem_Load(kScriptObjSubsystem);
    JS_ExceptionState_Reset();
    g_JSPrototypes = JSPrototypeTable{};
    g_JSLibrary = JSLibraryRoots{};
    g_GlobalVariableCount = 8;
    // A thrown error waits for the caller, as a script's handler would catch it.
    g_VM.vmArmExceptionHandler = [] { return true; };
    Variable_CreateGlobalObject(0, 8);
    JS_InitBuiltins();
  }
  ~Library() {
    JS_ExceptionState_Reset();
    g_JSPrototypes = JSPrototypeTable{};
    g_JSLibrary = JSLibraryRoots{};
    std::unordered_set<KWObjectBase*> made;
    for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
      KWObjectBase* o = ObjectTable.items[i];
      if (o != nullptr && before_.count(o) == 0) made.insert(o);
    }
    const bool savedDispose = g_ObjectDisposeOn;
    g_ObjectDisposeOn = false;
    for (KWObjectBase* o : made) KWObjectBase::Release(o);
    g_ObjectDisposeOn = savedDispose;
    Variable_FreeNameTables();
    g_ScriptObjects = savedServices_;
    g_VM = savedVM_;
    g_GCEnabled = savedGC_;
    g_GlobalObject = savedGlobal_;
    g_GlobalVariableCount = savedGlobalCount_;
    g_ScopeHead = savedScopeHead_;
  }

 private:
  ScriptObjectServices savedServices_{};
  VMInterface savedVM_{};
  bool savedGC_ = false;
  KWObjectBase* savedGlobal_ = nullptr;
  int32_t savedGlobalCount_ = 0;
  KWObjectBase* savedScopeHead_ = nullptr;
  std::unordered_set<KWObjectBase*> before_;
};

struct Run {
  Bytes& in;
  std::vector<RValue> kept;  // results reused as this and arguments; released at the end

  ~Run() {
    for (RValue& v : kept) Value_Free(&v);
  }

  static KWObjectBase* Get(KWObjectBase* o, const char* name) {
    RValue v;
    JS_SetUnset(&v);
    if (o != nullptr) ScriptObj_GetProperty(o, &v, name);
    KWObjectBase* object = JS_ObjectOf(&v);
    Value_Free(&v);
    return object;
  }
  // A new value the caller releases.
  RValue Value() {
    const uint8_t s = in.Byte();
    if (s < 48) return vm::Str(in.Text().c_str());
    if (s < 96) return vm::Num(kNumbers[s % (sizeof kNumbers / sizeof kNumbers[0])]);
    if (s < 128 && !kept.empty()) {
      RValue copy;
      copy.v64 = 0;
      Value_Copy(&copy, &kept[in.Byte() % kept.size()]);
      return copy;
    }
    if (s < 136) return vm::Num(std::numeric_limits<double>::quiet_NaN());
    if (s < 144) return vm::Undef();
    if (s < 200) return vm::Num(static_cast<double>(static_cast<int8_t>(in.Byte())));
    return vm::Num(in.Raw());
  }
  std::vector<RValue> Args() {
    std::vector<RValue> args;
    const uint8_t n = in.Byte() % 4;
    for (uint8_t i = 0; i < n; ++i) args.push_back(Value());
    return args;
  }
  void Keep(RValue& result, std::vector<RValue>& args) {
    for (RValue& a : args) Value_Free(&a);
    JS_ExceptionState_Reset();
    if (result.Kind() != VALUE_UNSET && kept.size() < 16) {
      kept.push_back(result);
    } else {
      Value_Free(&result);
    }
  }
  void Call(KWObjectBase* self, KWObjectBase* owner, const char* name, std::vector<RValue> args) {
    RValue result = vm::Unset();
    RValue f;
    JS_SetUnset(&f);
    if (owner != nullptr) ScriptObj_GetProperty(owner, &f, name);
    if (CScriptRef* function = JS_FunctionOf(&f)) {
      JS_CallFunction(self, &result, function, static_cast<int32_t>(args.size()), args.data());
    }
    Value_Free(&f);
    Keep(result, args);
  }
  void Construct(const char* constructor, std::vector<RValue> args) {
    RValue result = vm::Unset();
    RValue f;
    JS_SetUnset(&f);
    ScriptObj_GetProperty(g_GlobalObject, &f, constructor);
    if (CScriptRef* c = JS_FunctionOf(&f)) {
      c->m_construct(result, reinterpret_cast<CInstance*>(c), nullptr, static_cast<int32_t>(args.size()), args.data());
    }
    Value_Free(&f);
    Keep(result, args);
  }
  // A String object of a text from the bytes or of a kept value, as a method call on a text makes.
  KWObjectBase* StringThis() {
    RValue text = Value();
    RValue object = vm::Unset();
    if (F_JS_ToObject(&object, &text) != 0) JS_ExceptionState_Reset();
    Value_Free(&text);
    KWObjectBase* o = JS_ObjectOf(&object);
    if (o != nullptr && kept.size() < 16) {
      kept.push_back(object);
    } else {
      Value_Free(&object);
    }
    return o;
  }

  void Operation() {
    KWObjectBase* date = Get(g_GlobalObject, "Date");
    KWObjectBase* string = Get(g_GlobalObject, "String");
    KWObjectBase* json = Get(g_GlobalObject, "JSON");
    switch (in.Byte() % 10) {
      case 0:
        Construct("Date", Args());
        break;
      case 1: {
        // toISOString of a Date of one number, or of the parts given.
        std::vector<RValue> args = Args();
        RValue made = vm::Unset();
        RValue f;
        ScriptObj_GetProperty(g_GlobalObject, &f, "Date");
        if (CScriptRef* c = JS_FunctionOf(&f)) {
          c->m_construct(made, reinterpret_cast<CInstance*>(c), nullptr, static_cast<int32_t>(args.size()), args.data());
        }
        Value_Free(&f);
        JS_ExceptionState_Reset();
        if (KWObjectBase* d = JS_ObjectOf(&made)) Call(d, d, "toISOString", {});
        Value_Free(&made);
        for (RValue& a : args) Value_Free(&a);
        break;
      }
      case 2:
        Call(date, date, in.Byte() & 1 ? "parse" : "UTC", Args());
        break;
      case 3:
      case 4: {
        KWObjectBase* self = StringThis();
        Call(self, self, kStringMethods[in.Byte() % (sizeof kStringMethods / sizeof kStringMethods[0])], Args());
        break;
      }
      case 5:
        Call(string, string, "fromCharCode", Args());
        break;
      case 6:
        Construct("RegExp", Args());
        break;
      case 7: {
        if (kept.empty()) break;
        KWObjectBase* self = JS_ObjectOf(&kept[in.Byte() % kept.size()]);
        Call(self, self, in.Byte() & 1 ? "exec" : "test", Args());
        break;
      }
      case 8:
        Call(json, json, "parse", Args());
        break;
      default:
        Call(json, json, "stringify", Args());
        break;
    }
  }
};

}  // namespace

extern "C" int LUMENAR_FUZZ_ENTRY(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  Library library;
  // A fatal script error (a typed reader on a missing property, as on RegExp.prototype) is
  // reported and the call returns, as for a headless child game.
  ScriptErrorCatcher catcher;
  {
    Run run{in, {}};
    for (size_t n = 0; n < kMaxOperations && in.More(); ++n) run.Operation();
  }
  return 0;
}
