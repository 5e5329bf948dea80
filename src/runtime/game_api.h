// The one header compiled game code includes: the link it fills, the values it passes, the calls
// into the builtin table and the script table, variable access by id, the stack-trace frames and
// the fatal error. Nothing else of the runtime is visible to a game.
#pragma once
#include <cstdint>

#include "runtime/builtin.h"
#include "runtime/compiled_game.h"
#include "runtime/error.h"
#include "runtime/value.h"

// The instance pair a game script or event runs with. Scripts and events set it on entry and put
// it back on exit; a with-body moves `self` over its instances.
struct GameContext {
  CInstance* self;
  CInstance* other;
};
extern GameContext g_GameContext;

namespace gapi {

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

  RValue* Raw() { return &v_; }
  const RValue* Raw() const { return &v_; }

 private:
  RValue v_;
};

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

// Variables by VariableId (the ids the link binds by name): an instance's, or the global object's.
Value InstanceGet(CInstance* instance, int32_t id, int32_t arrayIndex = kArrayIndexNone);
void InstanceSet(CInstance* instance, int32_t id, const Value& value, int32_t arrayIndex = kArrayIndexNone);
Value GlobalGet(int32_t id, int32_t arrayIndex = kArrayIndexNone);
void GlobalSet(int32_t id, const Value& value, int32_t arrayIndex = kArrayIndexNone);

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
  StackTraceFrame trace_;
  GameContext saved_;
};

}  // namespace gapi
