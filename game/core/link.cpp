/*
 * Routes reads and writes of game variables, script calls and with-loops to the gapi runtime.
 * Variables of obj_game go to the one bound instance, so BindGameInstance has to run before they
 * are used. SelfVar looks up the running self on each access, so inside a with-loop it follows the
 * current instance. CallScript can also log calls as text between the start and the stop of a
 * recording.
 */
#include "game/core/link.h"

#include <cstdio>

namespace game {

namespace {

CInstance* g_gameInstance = nullptr;

struct Recording {
  bool on = false;
  int32_t depth = 0;
  std::vector<CallRecord> calls;
};
Recording& Rec() {
  static Recording r;
  return r;
}

// Text keeps its quotes so that the string "1" and the number 1 differ in a recorded call.
std::string Describe(const Value& v) {
  if (v.IsString()) return std::string("\"") + v.Text() + "\"";
  if (v.IsNumber()) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v.Real());
    return text;
  }
  return v.IsUndefined() ? "undefined" : "?";
}

}  // namespace

void BindGameInstance(CInstance* instance) { g_gameInstance = instance; }
CInstance* GameInstance() { return g_gameInstance; }

Value Element::get() const { return gapi::InstanceGet(instance_, ref_->id, index_); }
Element& Element::operator=(const Value& v) {
  gapi::InstanceSet(instance_, ref_->id, v, index_);
  return *this;
}

Value Var::get() const { return gapi::InstanceGet(g_gameInstance, ref_->id); }
Var& Var::operator=(const Value& v) {
  gapi::InstanceSet(g_gameInstance, ref_->id, v);
  return *this;
}

Value GlobalVar::get() const { return gapi::GlobalGet(ref_->id); }
GlobalVar& GlobalVar::operator=(const Value& v) {
  gapi::GlobalSet(ref_->id, v);
  return *this;
}

Value SelfVar::get() const { return gapi::InstanceGet(g_GameContext.self, ref_->id); }
SelfVar& SelfVar::operator=(const Value& v) {
  gapi::InstanceSet(g_GameContext.self, ref_->id, v);
  return *this;
}

Value GetOn(CInstance* instance, const CompiledVariableRef* ref) { return gapi::InstanceGet(instance, ref->id); }
void SetOn(CInstance* instance, const CompiledVariableRef* ref, const Value& v) {
  gapi::InstanceSet(instance, ref->id, v);
}

// The record is pushed before the script runs, so a caller is listed ahead of the scripts it
// calls: A calling B gives A at depth 0, then B at depth 1.
Value CallScript(int32_t index, const char* name, int32_t argc, const Value* const* args) {
  Recording& r = Rec();
  if (!r.on) return gapi::CallScript(index, argc, args);
  std::string call = std::string(name) + "(";
  for (int32_t i = 0; i < argc; ++i) call += (i > 0 ? ", " : "") + Describe(*args[i]);
  r.calls.push_back({r.depth, call + ")"});
  ++r.depth;
  Value result = gapi::CallScript(index, argc, args);
  --Rec().depth;
  return result;
}

void CallRecording_Start() {
  Rec() = Recording{};
  Rec().on = true;
}

std::vector<CallRecord> CallRecording_Stop() {
  // Moved out first, because the reset below empties the list.
  std::vector<CallRecord> calls = std::move(Rec().calls);
  Rec() = Recording{};
  return calls;
}

With::With(int32_t target) { count_ = gapi::WithBegin(&state_, target); }

With::~With() { gapi::WithEnd(&state_); }

// The first call does not advance, it only reports whether there was a match; later calls step on.
// An empty target therefore never runs the body.
bool With::Next() {
  if (!started_) {
    started_ = true;
    return count_ > 0;
  }
  return gapi::WithNext(&state_);
}

Value Script::arg(int32_t i) const {
  if (i < 0 || i >= argc_ || args_ == nullptr || args_[i] == nullptr) return Value::Undefined();
  return Value(*args_[i]);
}

void Script::ret(const Value& v) {
  gapi::SetResult(result_, v);
}

}  // namespace game
