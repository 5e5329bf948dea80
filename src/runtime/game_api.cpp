/*
 * Carries calls from compiled game code into the runtime, behind a header that shows values and
 * trace frames only as raw bytes. A Frame links a trace record and sets the current self and other
 * in g_GameContext; builtin and script calls then read that pair, pass their arguments as RValue
 * pointers and hand back an owning Value. Variable reads and writes go by id and use the instance
 * given or the global object, not the context. Frames must end in the reverse order of their
 * creation, since each puts back what it found.
 */
#include "runtime/game_api.h"

#include <cmath>
#include <cstring>
#include <new>

#include "runtime/builtin.h"
#include "runtime/compiled_game.h"
#include "runtime/math_builtins.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/script.h"
#include "runtime/value.h"
#include "runtime/value_compare.h"
#include "runtime/variables.h"

// The header cannot see these types, so it repeats their sizes and constants by hand. These checks
// stop the build when the two sides drift apart; a larger RValue would otherwise be written past
// the end of its bytes.
static_assert(sizeof(RValue) == 16 && alignof(RValue) <= 8, "gapi::Value holds an RValue");
static_assert(sizeof(StackTraceFrame) <= 24 && alignof(StackTraceFrame) <= 8, "gapi::Frame holds a trace frame");
static_assert(gapi::kNoArrayIndex == kArrayIndexNone && gapi::kRowStride == kArrayRowStride);

// Both stay null until a Frame or GameContext_Set fills them, so a CallBuiltin made before that
// passes null instances.
GameContext g_GameContext = {nullptr, nullptr};

namespace gapi {

Value::Value() {
  Value_Clear(Raw());
  Value_SetReal(Raw(), 0.0);
}

Value::Value(double d) {
  Value_Clear(Raw());
  Value_SetReal(Raw(), d);
}

// The number is stored as a real and only the kind is changed afterwards, which is why Real()
// reads a bool from the same field as a real.
Value::Value(bool b) {
  Value_Clear(Raw());
  Value_SetReal(Raw(), b ? 1.0 : 0.0);
  Raw()->kind = VALUE_BOOL;
}

Value::Value(const char* text) {
  Value_Clear(Raw());
  Value_SetString(Raw(), text != nullptr ? text : "");
}

Value::Value(const RValue& v) {
  Value_Clear(Raw());
  Value_Copy(Raw(), &v);
}

Value::Value(const Value& other) : Value(*other.Raw()) {}

Value::Value(Value&& other) noexcept {
  *Raw() = *other.Raw();
  // Cleared, not freed: the contents now belong to this value, and the other's destructor must not
  // release them.
  Value_Clear(other.Raw());
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // The new contents are copied before the old ones are released, so anything both sides share
    // is still held in between.
    RValue copy;
    Value_Clear(&copy);
    Value_Copy(&copy, other.Raw());
    Value_Free(Raw());
    *Raw() = copy;
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    Value_Free(Raw());
    *Raw() = *other.Raw();
    Value_Clear(other.Raw());
  }
  return *this;
}

Value::~Value() { Value_Free(Raw()); }

Value Value::Undefined() {
  Value v;
  Value_SetUndefined(v.Raw());
  return v;
}

Value Value::Adopt(RValue* v) {
  // Starting from undefined means the raw overwrite on the next line loses nothing that would need
  // freeing.
  Value out = Undefined();
  *out.Raw() = *v;
  Value_Clear(v);
  return out;
}

bool Value::IsNumber() const {
  const uint32_t k = Raw()->Kind();
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// The copy comes before the free because v may depend on what the result holds. The result must
// already be a valid value, as its old contents are released.
void SetResult(RValue* result, const Value& v) {
  RValue copy;
  Value_Clear(&copy);
  Value_Copy(&copy, v.Raw());
  Value_Free(result);
  *result = copy;
}

bool Value::IsString() const { return Raw()->Kind() == VALUE_STRING; }
bool Value::IsUndefined() const { return Raw()->Kind() == VALUE_UNDEFINED; }

// Text is not parsed: a string holding "12" gives 0, like undefined.
double Value::Real() const {
  switch (Raw()->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return Raw()->real;
    case VALUE_INT32: return Raw()->v32;
    case VALUE_INT64: return static_cast<double>(Raw()->v64);
    default: return 0.0;
  }
}

int32_t Value::Int() const {
  switch (Raw()->Kind()) {
    case VALUE_INT32: return Raw()->v32;
    // Converted without passing through a double; the cast keeps the low 32 bits, so 4294967301
    // gives 5.
    case VALUE_INT64: return static_cast<int32_t>(Raw()->v64);
    default: return Real_TruncInt32(Real());
  }
}

uint32_t Value::UInt() const {
  const double d = Real();
  // Going through 64 bits gives negative numbers a defined wraparound: -1 becomes 4294967295. A
  // direct cast from a negative double would be undefined.
  return static_cast<uint32_t>(Real_TruncInt64(d));
}

float Value::Float() const { return static_cast<float>(Real()); }

bool Value::True() const { return IsNumber() && Real() > 0.5; }

// The pointer belongs to the value, so use it only while that value lives unchanged.
const char* Value::Text() const {
  if (Raw()->Kind() != VALUE_STRING) return "";
  const char* text = Value_GetText(Raw());
  return text != nullptr ? text : "";
}

bool Value::operator==(const Value& other) const {
  // A difference of exactly epsilon counts as equal, matching the strict tests in Greater and
  // Less. With an epsilon of 0.01, 1.005 equals 1.
  if (IsNumber() && other.IsNumber()) return std::fabs(Real() - other.Real()) <= Epsilon();
  if (IsString() && other.IsString()) return std::strcmp(Text(), other.Text()) == 0;
  // Numbers must be ruled out here, so that Value_Compare sees only pairs in which neither side is
  // a number.
  if (IsNumber() || other.IsNumber()) return false;
  return Value_Compare(Raw(), other.Raw(), Epsilon()) == 0;
}

double Epsilon() { return g_MathEpsilon; }
bool Greater(double a, double b) { return a - b > g_MathEpsilon; }
bool Less(double a, double b) { return a - b < -g_MathEpsilon; }

namespace {

constexpr int32_t kMaxArgs = 16;

// Gathers the argument pointers; the runtime's calls take RValue** and never write through them.
int32_t Gather(int32_t argc, const Value* const* args, RValue** out) {
  // The callers' arrays have kMaxArgs slots, so the count is held to 0 to 16 and the clamped count
  // is what the callee receives.
  if (argc > kMaxArgs) argc = kMaxArgs;
  if (argc < 0) argc = 0;
  for (int32_t i = 0; i < argc; ++i) out[i] = const_cast<RValue*>(args[i]->Raw());
  return argc;
}

}  // namespace

Value CallBuiltinOn(CInstance* self, CInstance* other, int32_t callId, int32_t argc, const Value* const* args) {
  CompiledCode_BreakIfStopped();
  RValue* raw[kMaxArgs];
  argc = Gather(argc, args, raw);
  Value result;
  // A negative call id makes no call and answers with the default number 0.
  if (callId < 0) return result;
  Code_CallBuiltin(self, other, result.Raw(), argc, callId, raw);
  return result;
}

Value CallBuiltin(int32_t callId, int32_t argc, const Value* const* args) {
  return CallBuiltinOn(g_GameContext.self, g_GameContext.other, callId, argc, args);
}

Value CallScript(int32_t index, int32_t argc, const Value* const* args) {
  CompiledCode_BreakIfStopped();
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
  // The setter takes a writable pointer, so it gets a private copy and the caller's const value
  // stays out of its reach. The copy is released here afterwards.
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

// saved_ is initialised before the body replaces the context. The trace record keeps the name
// pointer itself, so the text must outlive the frame.
Frame::Frame(const char* name, CInstance* self, CInstance* other) : saved_(g_GameContext) {
  auto* trace = new (trace_) StackTraceFrame{g_StackTraceHead, name, -1};
  g_StackTraceHead = trace;
  g_GameContext.self = self;
  g_GameContext.other = other;
}

Frame::~Frame() {
  // The record was built by placement new inside a byte array, so std::launder is needed to reach
  // it through the cast.
  StackTrace_Pop(std::launder(reinterpret_cast<StackTraceFrame*>(trace_)));
  // Restores the whole pair, even if self was moved while the frame was active.
  g_GameContext = saved_;
}

}  // namespace gapi
