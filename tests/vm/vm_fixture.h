// Test support for the interpreter: assembles units with vmasm, runs them without an archive (builtin
// calls resolved by name, scripts in a table of their own), and gives back every object and unit.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/subsystem_loader.h"
#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/subsystem_interfaces.h"
#include "runtime/variable_names.h"
#include "scriptobj/object_model.h"
#include "scriptobj/operator_builtins.h"
#include "scriptobj/property_access.h"
#include "scriptobj/scriptobj_install.h"
#include "tools/vmasm.h"
#include "vm/vm.h"
#include "vm/vm_install.h"

// Every CCode* that MakeUnit or Assemble hands out belongs to this fixture and is valid until
// TearDown. A subclass with its own SetUp must call this one first, because builtins and assembled
// units rely on the state it prepares.
class VMTest : public testing::Test {
 protected:
  void SetUp() override {
    savedScripts_ = ScriptTable;
    savedServices_ = g_Services;
    savedGC_ = g_GCEnabled;
    Objects_Init();
    // Objects already alive are remembered by address, so that TearDown releases just the ones the
    // test added.
    for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
      if (ObjectTable.items[i] != nullptr) before_.insert(ObjectTable.items[i]);
    }
    Variable_ResetNameTables(0, 0);
    g_GCEnabled = false;
    Subsystem_Load(kScriptObjSubsystem);
    Subsystem_Load(kVMSubsystem);
    JS_ExceptionState_Reset();
    // The flag lasts for the whole process, so only the first test registers the operators. A test
    // that empties the builtin table has to register them again itself.
    static bool registered = false;
    if (!registered) {
      JS_RegisterOperators();
      registered = true;
    }
    g_VMBranchCount = 0;
  }
  void TearDown() override {
    JS_ExceptionState_Reset();
    // The saved table goes back before the scripts and arrays are deleted, so ScriptTable never
    // points at freed memory.
    ScriptTable = savedScripts_;
    g_Services = savedServices_;
    g_GCEnabled = savedGC_;
    for (CScript* s : scripts_) {
      // The unit belongs to units_, so the script lets go of it before being deleted.
      s->m_code = nullptr;
      delete s;
    }
    delete[] scriptArray_;
    delete[] nameArray_;
    for (CScript** a : old_) delete[] a;
    for (char** a : oldNames_) delete[] a;
    units_.clear();
    // New objects are gathered first and released afterwards, which keeps the walk over the table
    // apart from the work Release does.
    std::vector<KWObjectBase*> made;
    for (int32_t i = 0; i < ObjectTable.capacity; ++i) {
      KWObjectBase* o = ObjectTable.items[i];
      if (o != nullptr && before_.count(o) == 0) made.push_back(o);
    }
    for (KWObjectBase* o : made) KWObjectBase::Release(o);
    Variable_FreeNameTables();
    VMInterface_Reset();
  }

  // A unit of its own bytecode (a copy the buffer owns).
  CCode* MakeUnit(const std::string& name, const std::vector<uint32_t>& words, uint16_t locals = 0,
                  uint16_t arguments = 0, int32_t start = 0) {
    auto unit = std::make_unique<CCode>(-1, 0);
    // Each name is a separate heap string because the unit keeps only a pointer: growth of names_
    // moves the unique_ptr, not the characters.
    names_.push_back(std::make_unique<std::string>(name));
    unit->m_name = names_.back()->c_str();
    auto* buffer = new VMBuffer;
    // The size is in bytes, so three words give 12.
    buffer->m_size = static_cast<int32_t>(words.size() * 4);
    if (!words.empty()) {
      buffer->m_code = static_cast<uint8_t*>(Memory_Alloc(words.size() * 4));
      std::memcpy(buffer->m_code, words.data(), words.size() * 4);
    }
    buffer->m_locals = locals;
    buffer->m_arguments = arguments;
    buffer->m_start = start;
    unit->m_bytecode = buffer;
    unit->m_localCount = locals;
    // The low 13 bits are the count and the top three the flags: 0x2003 gives count 3 and flags 1.
    // The buffer keeps the packed value.
    unit->m_argumentCount = arguments & 0x1FFF;
    unit->m_argumentFlags = arguments >> 13;
    units_.push_back(std::move(unit));
    return units_.back().get();
  }

  // Assembles a program; its scripts form the script table; builtin calls are resolved by name.
  // Answers the units by name order of the text.
  std::vector<CCode*> Assemble(const std::string& text) {
    vmasm::Program program;
    std::string error;
    EXPECT_TRUE(vmasm::Assemble(text, &program, &error)) << error;
    std::vector<CCode*> out;
    for (vmasm::Unit& u : program.units) {
      EXPECT_TRUE(vmasm::ResolveFunctions(&u, &Resolve, &error)) << error;
      out.push_back(MakeUnit(u.name, u.words, u.locals, u.arguments));
    }
    if (!program.scripts.empty()) {
      // The previous arrays are kept until TearDown instead of being deleted here. A program
      // without scripts skips this block, so scripts from an earlier Assemble can still be called.
      old_.push_back(scriptArray_);
      oldNames_.push_back(nameArray_);
      scriptArray_ = new CScript*[program.scripts.size()];
      nameArray_ = new char*[program.scripts.size()];
      for (size_t i = 0; i < program.scripts.size(); ++i) {
        auto* s = new CScript;
        const int32_t unit = program.UnitIndex(program.scripts[i].second);
        // A script that names a unit absent from the program gets a null code pointer.
        s->m_code = unit >= 0 ? out[static_cast<size_t>(unit)] : nullptr;
        names_.push_back(std::make_unique<std::string>(program.scripts[i].first));
        s->m_name = names_.back()->c_str();
        scripts_.push_back(s);
        scriptArray_[i] = s;
        nameArray_[i] = names_.back()->data();
      }
      ScriptTable.scripts = scriptArray_;
      ScriptTable.names = nameArray_;
      ScriptTable.count = static_cast<int32_t>(program.scripts.size());
    }
    return out;
  }

  // Runs a unit at top level; the result starts as the string "unset".
  RValue Run(CCode* unit, int32_t argc = 0, RValue* args = nullptr) {
    RValue result;
    Value_Clear(&result);
    // This kind differs from the undefined that Value_Clear leaves, so a unit that never sets its
    // result can be told from one that returns undefined. The caller frees the result.
    result.kind = VALUE_UNSET;
    VM_ExecuteCode(unit, nullptr, nullptr, &result, nullptr, argc, args, nullptr);
    return result;
  }

  // Lookup happens while assembling, so a builtin must be registered before the text that calls it
  // is assembled.
  static bool Resolve(const char* name, int32_t* index) { return BuiltinFunction_FindId(name, index); }

  // Registers a builtin once per process.
  static void Builtin(const char* name, BuiltinHandler handler, int32_t argc = -1) {
    int32_t index = -1;
    // The first handler registered under a name stays; a later one with the same name is ignored,
    // even from another test.
    if (!BuiltinFunction_FindId(name, &index)) BuiltinFunction_Add(name, handler, argc, 0);
  }

 private:
  ScriptTableRecord savedScripts_{};
  RuntimeServices savedServices_{};
  bool savedGC_ = false;
  std::unordered_set<KWObjectBase*> before_;
  std::vector<std::unique_ptr<CCode>> units_;
  std::vector<std::unique_ptr<std::string>> names_;
  std::vector<CScript*> scripts_;
  CScript** scriptArray_ = nullptr;
  char** nameArray_ = nullptr;
  std::vector<CScript**> old_;
  std::vector<char**> oldNames_;
};

// The message of the exception a script threw, "" when none is pending.
inline std::string ThrownMessage() {
  // The exception stays pending after the read, so a test that runs several units resets the state
  // between them. A thrown value that is not an object also gives "".
  if (JS_PendingException.Kind() != VALUE_OBJECT || JS_PendingException.obj == nullptr) return "";
  RValue message;
  Value_Clear(&message);
  message.kind = VALUE_UNSET;
  ScriptObj_GetProperty(JS_PendingException.obj, &message, "message");
  // The text is copied into a string before Value_Free lets go of the value it came from.
  const std::string text = message.Kind() == VALUE_STRING ? Value_GetText(&message) : "";
  Value_Free(&message);
  return text;
}

inline RValue RealOf(double d) {
  RValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}
