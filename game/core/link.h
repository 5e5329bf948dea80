// What the game's scripts are written with, over runtime/game_api.h: obj_game's variables by name,
// the globals and the builtin variables of the running instance, calls of scripts through the
// script table, the with-statement, and the script and event frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/game_api.h"

namespace game {

using gapi::Value;

// The obj_game instance every `g.<name>` reads and writes; set by obj_game's Create.
void BindGameInstance(CInstance* instance);
CInstance* GameInstance();

// An element of an array variable.
class Element {
 public:
  Element(CInstance* instance, const CompiledVariableRef* ref, int32_t index) : instance_(instance), ref_(ref), index_(index) {}
  Value get() const;
  operator Value() const { return get(); }
  double real() const { return get().Real(); }
  Element& operator=(const Value& v);
  // `a[i] = b[j]` copies the element's value, not which element this names.
  Element& operator=(const Element& v) { return *this = v.get(); }

 private:
  CInstance* instance_;
  const CompiledVariableRef* ref_;
  int32_t index_;
};

// An instance variable of obj_game, bound by its VariableId when the game loads.
class Var {
 public:
  explicit constexpr Var(const CompiledVariableRef* ref) : ref_(ref) {}
  Value get() const;
  operator Value() const { return get(); }
  double real() const { return get().Real(); }
  int32_t i() const { return get().Int(); }
  bool truth() const { return get().True(); }
  std::string text() const { return get().Text(); }
  Var& operator=(const Value& v);
  Var& operator=(const Var& v) { return *this = v.get(); }
  Element operator[](int32_t index) const { return Element(GameInstance(), ref_, index); }
  bool operator==(const Value& v) const { return get() == v; }
  bool operator!=(const Value& v) const { return !(get() == v); }
  const CompiledVariableRef* ref() const { return ref_; }

 private:
  const CompiledVariableRef* ref_;
};

// A global variable of the game.
class GlobalVar {
 public:
  explicit constexpr GlobalVar(const CompiledVariableRef* ref) : ref_(ref) {}
  Value get() const;
  operator Value() const { return get(); }
  double real() const { return get().Real(); }
  GlobalVar& operator=(const Value& v);
  GlobalVar& operator=(const GlobalVar& v) { return *this = v.get(); }
  const CompiledVariableRef* ref() const { return ref_; }

 private:
  const CompiledVariableRef* ref_;
};

// A builtin variable read and written on the running script's self.
class SelfVar {
 public:
  explicit constexpr SelfVar(const CompiledVariableRef* ref) : ref_(ref) {}
  Value get() const;
  operator Value() const { return get(); }
  double real() const { return get().Real(); }
  SelfVar& operator=(const Value& v);
  SelfVar& operator=(const SelfVar& v) { return *this = v.get(); }
  const CompiledVariableRef* ref() const { return ref_; }

 private:
  const CompiledVariableRef* ref_;
};

// A variable of any instance by its binding: `Of(self, v)` reads what `v` names on `self`.
Value GetOn(CInstance* instance, const CompiledVariableRef* ref);
void SetOn(CInstance* instance, const CompiledVariableRef* ref, const Value& v);

// The self and other a builtin runs with when a with-body needs them explicitly.
struct On {
  CInstance* self;
  CInstance* other;
};
inline On Here() { return On{g_GameContext.self, g_GameContext.other}; }

// Calls script `index` through the script table.
Value CallScript(int32_t index, const char* name, int32_t argc, const Value* const* args);

// Script calls as text ("name(arg, ...)" with their nesting depth), recorded while a recording runs;
// tests read the start-up order from it.
struct CallRecord {
  int32_t depth;
  std::string call;
};
void CallRecording_Start();
std::vector<CallRecord> CallRecording_Stop();

// The body of a with-statement over a target (an object index, an instance id, or -1 self, -2
// other, -3 all): `for (game::With w(target); w.Next();) { ... }` runs the body once per instance
// with self moved onto it; self and other come back when the loop ends.
class With {
 public:
  explicit With(int32_t target);
  ~With();
  With(const With&) = delete;
  With& operator=(const With&) = delete;
  bool Next();

 private:
  gapi::WithState state_;
  int32_t count_;
  bool started_ = false;
};

// The frame of a running script: its arguments and its result.
class Script {
 public:
  Script(const char* name, CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args)
      : frame_(name, self, other), result_(result), argc_(argc), args_(args) {}
  // Argument i, or undefined when the caller gave fewer.
  Value arg(int32_t i) const;
  int32_t argc() const { return argc_; }
  void ret(const Value& v);
  CInstance* self() const { return g_GameContext.self; }
  CInstance* other() const { return g_GameContext.other; }

 private:
  gapi::Frame frame_;
  RValue* result_;
  int32_t argc_;
  RValue** args_;
};

}  // namespace game

// A compiled script of the game's script table: GAME_SCRIPT(wrap) { ... s.arg(0) ... s.ret(x); }
#define GAME_SCRIPT(name)                                                                               \
  static void name##_body(game::Script& s);                                                             \
  void gs::name(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {      \
    game::Script s("rzl_Script_" #name, self, other, result, argc, args);                             \
    name##_body(s);                                                                                     \
  }                                                                                                     \
  static void name##_body([[maybe_unused]] game::Script& s)

// A compiled event: GAME_EVENT(obj_game, Create, 0) { ... }
#define GAME_EVENT(object, event, sub)                                                               \
  static void object##_##event##_##sub##_body();                                                     \
  void gs::object##_##event##_##sub(CInstance* self, CInstance* other) {                           \
    gapi::Frame frame("rzl_Object_" #object "_" #event "_" #sub, self, other);                      \
    object##_##event##_##sub##_body();                                                               \
  }                                                                                                  \
  static void object##_##event##_##sub##_body()
