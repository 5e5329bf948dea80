#include "runtime/game_api.h"

#include <cmath>
#include <cstring>

#include "runtime/math_builtins.h"
#include "runtime/convert.h"
#include "runtime/script.h"
#include "runtime/value_compare.h"
#include "runtime/variables.h"

GameContext g_GameContext = {nullptr, nullptr};

namespace gapi {

Value::Value() {
  Value_Clear(&v_);
  Value_SetReal(&v_, 0.0);
}

Value::Value(double d) {
  Value_Clear(&v_);
  Value_SetReal(&v_, d);
}

Value::Value(bool b) {
  Value_Clear(&v_);
  Value_SetReal(&v_, b ? 1.0 : 0.0);
  v_.kind = VALUE_BOOL;
}

Value::Value(const char* text) {
  Value_Clear(&v_);
  Value_SetString(&v_, text != nullptr ? text : "");
}

Value::Value(const RValue& v) {
  Value_Clear(&v_);
  Value_Copy(&v_, &v);
}

Value::Value(const Value& other) : Value(other.v_) {}

Value::Value(Value&& other) noexcept {
  v_ = other.v_;
  Value_Clear(&other.v_);
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    RValue copy;
    Value_Clear(&copy);
    Value_Copy(&copy, &other.v_);
    Value_Free(&v_);
    v_ = copy;
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    Value_Free(&v_);
    v_ = other.v_;
    Value_Clear(&other.v_);
  }
  return *this;
}

Value::~Value() { Value_Free(&v_); }

Value Value::Undefined() {
  Value v;
  Value_SetUndefined(&v.v_);
  return v;
}

Value Value::Adopt(RValue* v) {
  Value out = Undefined();
  out.v_ = *v;
  Value_Clear(v);
  return out;
}

bool Value::IsNumber() const {
  const uint32_t k = v_.Kind();
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

bool Value::IsString() const { return v_.Kind() == VALUE_STRING; }
bool Value::IsUndefined() const { return v_.Kind() == VALUE_UNDEFINED; }

double Value::Real() const {
  switch (v_.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return v_.real;
    case VALUE_INT32: return v_.v32;
    case VALUE_INT64: return static_cast<double>(v_.v64);
    default: return 0.0;
  }
}

int32_t Value::Int() const {
  switch (v_.Kind()) {
    case VALUE_INT32: return v_.v32;
    case VALUE_INT64: return static_cast<int32_t>(v_.v64);
    default: return Real_TruncInt32(Real());
  }
}

uint32_t Value::UInt() const {
  const double d = Real();
  return static_cast<uint32_t>(Real_TruncInt64(d));
}

float Value::Float() const { return static_cast<float>(Real()); }

bool Value::True() const { return IsNumber() && Real() > 0.5; }

const char* Value::Text() const {
  if (v_.Kind() != VALUE_STRING) return "";
  const char* text = Value_GetText(&v_);
  return text != nullptr ? text : "";
}

bool Value::operator==(const Value& other) const {
  if (IsNumber() && other.IsNumber()) return std::fabs(Real() - other.Real()) <= Epsilon();
  if (IsString() && other.IsString()) return std::strcmp(Text(), other.Text()) == 0;
  if (IsNumber() || other.IsNumber()) return false;
  return Value_Compare(&v_, &other.v_, Epsilon()) == 0;
}

double Epsilon() { return g_MathEpsilon; }
bool Greater(double a, double b) { return a - b > g_MathEpsilon; }
bool Less(double a, double b) { return a - b < -g_MathEpsilon; }

namespace {

constexpr int32_t kMaxArgs = 16;

// Gathers the argument pointers; the runtime's calls take RValue** and never write through them.
int32_t Gather(int32_t argc, const Value* const* args, RValue** out) {
  if (argc > kMaxArgs) argc = kMaxArgs;
  if (argc < 0) argc = 0;
  for (int32_t i = 0; i < argc; ++i) out[i] = const_cast<RValue*>(args[i]->Raw());
  return argc;
}

}  // namespace

Value CallBuiltinOn(CInstance* self, CInstance* other, int32_t callId, int32_t argc, const Value* const* args) {
  RValue* raw[kMaxArgs];
  argc = Gather(argc, args, raw);
  Value result;
  if (callId < 0) return result;
  Code_CallBuiltin(self, other, result.Raw(), argc, callId, raw);
  return result;
}

Value CallBuiltin(int32_t callId, int32_t argc, const Value* const* args) {
  return CallBuiltinOn(g_GameContext.self, g_GameContext.other, callId, argc, args);
}

Value CallScript(int32_t index, int32_t argc, const Value* const* args) {
  RValue* raw[kMaxArgs];
  argc = Gather(argc, args, raw);
  Value result;
  Value_Free(result.Raw());
  Script_CallByIndex(g_GameContext.self, g_GameContext.other, result.Raw(), argc, index, raw);
  return result;
}

bool ScriptExists(int32_t index) { return Script_IsValid(index); }

Value InstanceGet(CInstance* instance, int32_t id, int32_t arrayIndex) {
  Value out = Value::Undefined();
  if (instance == nullptr) return out;
  Variable_GetById(reinterpret_cast<KWObjectBase*>(instance), id, arrayIndex, out.Raw());
  return out;
}

void InstanceSet(CInstance* instance, int32_t id, const Value& value, int32_t arrayIndex) {
  if (instance == nullptr) return;
  RValue copy;
  Value_Clear(&copy);
  Value_Copy(&copy, value.Raw());
  Variable_SetById(reinterpret_cast<KWObjectBase*>(instance), id, arrayIndex, &copy);
  Value_Free(&copy);
}

Value GlobalGet(int32_t id, int32_t arrayIndex) {
  Value out = Value::Undefined();
  Variable_GlobalGet(id, arrayIndex, out.Raw());
  return out;
}

void GlobalSet(int32_t id, const Value& value, int32_t arrayIndex) {
  RValue copy;
  Value_Clear(&copy);
  Value_Copy(&copy, value.Raw());
  Variable_GlobalSet(id, arrayIndex, &copy);
  Value_Free(&copy);
}

double Abs(double x) { return Math_Abs(x); }
double Sign(double x) { return Math_Sign(x); }
double Floor(double x) { return std::floor(x); }
double Cos(double x) { return Math_Cos(x); }
int32_t TruncInt32(double x) { return Real_TruncInt32(x); }

Frame::Frame(const char* name, CInstance* self, CInstance* other) : saved_(g_GameContext) {
  trace_.previous = g_StackTraceHead;
  trace_.name = name;
  trace_.line = -1;
  g_StackTraceHead = &trace_;
  g_GameContext.self = self;
  g_GameContext.other = other;
}

Frame::~Frame() {
  StackTrace_Pop(&trace_);
  g_GameContext = saved_;
}

}  // namespace gapi
