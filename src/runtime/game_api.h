// The one header compiled game code includes, and it includes nothing else of the runtime: the link
// the game fills, the values it passes (opaque here), the calls into the builtin and script tables,
// variable access by id, the with-statement, the stack-trace frames and the fatal error. Instances
// and the runtime's values are only pointers to the game. The with-statement is the world's
// (world/with_game.cpp); everything else is the runtime's (runtime/game_api.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

class CInstance;
struct RValue;
struct StackTraceFrame;

// Innermost stack-trace frame; the game's frames link into it.
extern StackTraceFrame* g_StackTraceHead;

// A script takes (self, other, result, argc, args) and leaves its value in the result; an event, a
// room's creation code or global initialisation code takes (self, other) only.
using CompiledScriptFn = void (*)(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);
using CompiledEventFn = void (*)(CInstance* self, CInstance* other);

// One record of the compiled-function table, written {name, function} by the game; the kind of
// function is kept so that each is only ever called through its own signature.
struct CompiledFunction {
  enum Kind : int32_t { NONE = 0, SCRIPT = 1, EVENT = 2 };

  constexpr CompiledFunction() : name(nullptr), kind(NONE), script(nullptr) {}
  constexpr CompiledFunction(const char* n, CompiledScriptFn f) : name(n), kind(SCRIPT), script(f) {}
  constexpr CompiledFunction(const char* n, CompiledEventFn f) : name(n), kind(EVENT), event(f) {}

  const char* name;  // "rzl_Script_<script>" or "rzl_Object_<object>_<event kind>_<number>"
  Kind kind;
  union {
    CompiledScriptFn script;
    CompiledEventFn event;
  };
};

// Calls an entry through its own signature: an event gets (self, other) only and leaves the result
// alone. A null entry or function does nothing.
void CompiledFunction_Call(const CompiledFunction* entry, CInstance* self, CInstance* other, RValue* result,
                           int32_t argc, RValue** args);

// A variable the compiled code names: id -1 marks a builtin variable; the runner rewrites every id
// by name when the game is loaded.
struct CompiledVariableRef {
  const char* name;
  int32_t id;
};

// A builtin the compiled code calls; the runner fills the call id by name.
struct CompiledBuiltinRef {
  const char* name;
  int32_t callId;
};

// Nine words, filled by the game. The variable table lists the user variables first, in slot order,
// then the builtin variables (id -1); both reference lists end with a null pointer.
struct CompiledGameLink {
  const uint8_t* archive;            // the "FORM" image carried in the program, or null
  size_t archiveSize;
  intptr_t globalVariableCount;
  intptr_t instanceVariableCount;
  intptr_t functionCount;            // entries of the compiled-function table (code units)
  CompiledVariableRef** variables;
  CompiledBuiltinRef** builtins;
  const CompiledFunction* functions;  // indexed by code index
  StackTraceFrame** stackTraceHead;   // the head the game's frames link into
};
static_assert(sizeof(CompiledGameLink) == 9 * sizeof(void*));

// Defined by the compiled game, never by the runtime: a program links exactly one game, which writes
// the nine words.
void CompiledGameLink_Fill(CompiledGameLink* link);

// The instance pair a game script or event runs with. Scripts and events set it on entry and put
// it back on exit; a with-body moves `self` over its instances.
struct GameContext {
  CInstance* self;
  CInstance* other;
};
extern GameContext g_GameContext;
inline void GameContext_Set(CInstance* self, CInstance* other) { g_GameContext = GameContext{self, other}; }

namespace gapi {

// The array index of a plain (not indexed) variable access.
constexpr int32_t kNoArrayIndex = static_cast<int32_t>(0x80000000u);
// The element [i, j] of a two-level array is the index i * kRowStride + j.
constexpr int32_t kRowStride = 32000;

// A script value that owns what it holds (strings, arrays) and frees it when it goes.
class Value {
 public:
  Value();  // the number 0
  Value(double d);
  Value(int32_t n) : Value(static_cast<double>(n)) {}
  Value(int64_t n) : Value(static_cast<double>(n)) {}
  Value(uint32_t n) : Value(static_cast<double>(n)) {}
  Value(bool b);  // a bool value (1 or 0)
  Value(const char* text);
  explicit Value(const RValue& v);  // a copy
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  static Value Undefined();
  // Takes over `v`'s contents; `v` is left undefined.
  static Value Adopt(RValue* v);

  bool IsNumber() const;  // real, int32, int64 or bool
  bool IsString() const;
  bool IsUndefined() const;
  double Real() const;      // 0 for a value without a number
  int32_t Int() const;      // the number truncated toward zero to 32 bits
  uint32_t UInt() const;    // as the runtime reads an unsigned argument
  float Float() const;
  bool True() const;        // a number greater than 0.5
  const char* Text() const; // the string's bytes; "" for anything else

  // Script equality: numbers within the comparison epsilon, strings byte for byte, a string never
  // equals a number.
  bool operator==(const Value& other) const;
  bool operator!=(const Value& other) const { return !(*this == other); }

  RValue* Raw() { return reinterpret_cast<RValue*>(v_); }
  const RValue* Raw() const { return reinterpret_cast<const RValue*>(v_); }

 private:
  alignas(8) unsigned char v_[16];  // the runtime's value
};

// Replaces what *result holds with a copy of v (a script's answer to its caller).
void SetResult(RValue* result, const Value& v);

// The comparison epsilon of every numeric test of the game's scripts.
double Epsilon();
// a > b, a < b under the epsilon.
bool Greater(double a, double b);
bool Less(double a, double b);

// Calls builtin `callId` with the current context's self and other (or the ones given).
Value CallBuiltin(int32_t callId, int32_t argc, const Value* const* args);
Value CallBuiltinOn(CInstance* self, CInstance* other, int32_t callId, int32_t argc, const Value* const* args);
// Calls script `index` of the game's script table; the result is preset to the number 0.
Value CallScript(int32_t index, int32_t argc, const Value* const* args);
bool ScriptExists(int32_t index);

// The with-statement over a target (an object index, an instance id, or -1 self, -2 other, -3 all):
// WithBegin collects the instances once and makes the first one self (the count, -1 for targets
// that hold none), WithNext moves self to the next one, WithEnd puts self and other back.
struct WithState {
  void* words[4];
};
int32_t WithBegin(WithState* state, int32_t target);
bool WithNext(WithState* state);
void WithEnd(WithState* state);

// Variables by VariableId (the ids the link binds by name): an instance's, or the global object's.
Value InstanceGet(CInstance* instance, int32_t id, int32_t arrayIndex = kNoArrayIndex);
void InstanceSet(CInstance* instance, int32_t id, const Value& value, int32_t arrayIndex = kNoArrayIndex);
Value GlobalGet(int32_t id, int32_t arrayIndex = kNoArrayIndex);
void GlobalSet(int32_t id, const Value& value, int32_t arrayIndex = kNoArrayIndex);

// Direct forms of the runtime's math: abs, sign, floor, cos and the number truncation of arguments.
double Abs(double x);
double Sign(double x);
double Floor(double x);
// The cosine in double precision, a result below 0.00001 in size as 0.
double Cos(double x);
int32_t TruncInt32(double x);

// A compiled script or event on the stack: pushes its trace frame and its context, pops both.
class Frame {
 public:
  Frame(const char* name, CInstance* self, CInstance* other);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

 private:
  alignas(8) unsigned char trace_[24];  // the runtime's stack-trace frame
  GameContext saved_;
};

}  // namespace gapi
