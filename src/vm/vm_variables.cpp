// Variable pushes and pops, dup and the stack shuffle. Reads and writes through self, other, the
// global object, locals, arguments and instance targets here; through script objects, the scope
// chain and outer scopes in vm_object_vars.cpp. With-blocks ride on the world's with-iteration.
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"
#include "scriptobj/exceptions.h"
#include "vm/vm_buffer.h"
#include "vm/vm_handlers.h"
#include "vm/vm_object_vars.h"
#include "vm/vm_ops.h"
#include "vm/vm_script_ops.h"
#include "world/instance.h"
#include "world/with.h"
#include "runtime/memory_manager.h"

namespace {

using VarRef = VMVarRef;

// Takes the array index and the instance the operand asks for off the stack.
uint8_t* Decode(uint32_t word, uint8_t* sp, const uint8_t* operand, VarRef* ref) {
  // The instance from the instruction word is the default; a bit in the operand may replace it
  // with one from the stack. Without an operand, id stays -1 and nothing is popped.
  ref->instance = VM_Immediate(word);
  ref->id = -1;
  ref->index = kArrayIndexNone;
  if (!VM_HasOperand(word)) return sp;
  const uint32_t op = VM_Read<uint32_t>(operand);
  ref->id = static_cast<int32_t>(op & 0x0FFFFFFFu);
  // A clear bit 31 means an index lies on the stack, a clear bit 29 an instance below it, so the
  // index has to come off first. Operand 0xA0000005 gives id 5 and pops nothing; 0x00000005 gives
  // id 5 and pops two 8-byte slots.
  if ((op & 0x80000000u) == 0) {
    ref->index = VM_Read<int32_t>(sp);
    sp += 8;
  }
  if ((op & 0x20000000u) == 0) {
    ref->instance = VM_Read<int32_t>(sp);
    sp += 8;
  }
  // Applied last, so that it shifts the instance whether it came from the word or from the stack.
  if ((op & 0x40000000u) != 0) ref->instance += 100000;
  return sp;
}

// Decides for instance codes -6 and -8 whether a name belongs to the global object; Store tests it
// for both, PushVariable for -6.
bool GlobalFlag(int32_t id) { return GlobalVarFlags_Get(id) == 1; }

const char* NameOf(VMExec* ctx, const VarRef& r) { return Variable_NameOfId(ctx->name, r.instance, r.id); }

// The stack grows down. The bytes are moved without touching a reference count, so the slot takes
// over what v holds and the caller must not free v afterwards.
uint8_t* PushValue(uint8_t* sp, const RValue& v) {
  sp -= 16;
  std::memcpy(sp, &v, sizeof v);
  return sp;
}

// The object value (-9) or the object and its key (-10) a reference takes off the stack.
uint8_t* TakeObjectOperands(const VarRef& r, uint8_t* sp, RValue* object, RValue* key) {
  // Both are cleared first, so a reference that takes neither, or -9 which takes no key, leaves
  // valid values behind.
  Value_Clear(object);
  Value_Clear(key);
  if (r.instance == -9 || r.instance == -10) {
    // Raw copies: ownership passes from the stack to the caller's variables. For -10 the object is
    // on top and the key 16 bytes below it.
    std::memcpy(object, sp, sizeof *object);
    sp += 16;
  }
  if (r.instance == -10) {
    std::memcpy(key, sp, sizeof *key);
    sp += 16;
  }
  return sp;
}

// The value a typed stack slot holds, as a whole value the store may keep; a ".v" store keeps an
// int64 as one, an ".i" store makes it a real.
RValue TakeTyped(int32_t type, const uint8_t* p, bool keepInt64) {
  int32_t bytes = 0;
  RValue v = VM_ReadTypedValue(type, p, &bytes);
  // VM_ReadTypedValue has already turned the int64 into a real, so it is read again from the stack
  // bytes. That way 2^53 + 1, which a double cannot hold, survives a ".v" store.
  if (keepInt64 && type == kVMLong) {
    v.v64 = VM_Read<int64_t>(p);
    v.kind = VALUE_INT64;
  }
  return v;
}

}  // namespace

namespace {
// Kept out of line so that its locals and error paths add nothing to the frame of DoPush.
__attribute__((noinline)) uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);
}  // namespace

// Small, so the common reads pay no large frame: constants and arguments here, the rest below.
uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  if (VM_FirstType(word) != kVMVar) return VM_PushConstant(word, sp, operand);
  // The commonest read: an argument of the current call, by an immediate operand without an index.
  if (VM_Immediate(word) == -13 && VM_HasOperand(word)) {
    const uint32_t op = VM_Read<uint32_t>(operand);
    const uint32_t n = op & 0xFF;
    // Bits 31 and 29 set mean no index and no instance on the stack; bit 30 clear means no shift
    // of the instance. So 0xA0000002 reads argument 2 directly. An argument past the count fails
    // the test and goes to PushVariable, which pushes undefined.
    if ((op & 0xF000FF00u) == 0xA0000000u && n < static_cast<uint32_t>(CurrentArgumentCount) &&
        CurrentArguments != nullptr) {
      const RValue& a = CurrentArguments[n];
      sp -= 16;
      // Reals and bools carry no reference, so their bytes can be copied as they are. Other kinds
      // go through Value_Copy, and the stack slot then owns the copy.
      if (a.Kind() == VALUE_REAL || a.Kind() == VALUE_BOOL) {
        std::memcpy(sp, &a, sizeof a);
      } else {
        RValue copy;
        copy.v64 = 0;
        Value_Copy(&copy, &a);
        std::memcpy(sp, &copy, sizeof copy);
      }
      return sp;
    }
  }
  return PushVariable(word, sp, operand, ctx);
}

namespace {

// The general read: decodes the reference, reads by instance code into result, then reports at
// most one error. On each path where VM_Error returns, one 16-byte value is still pushed, so the
// stack depth does not depend on success.
uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  VarRef r;
  sp = Decode(word, sp, VM_HasOperand(word) ? operand : nullptr, &r);
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  // Starting as unset is what lets the checks below notice a read that delivered nothing.
  result.kind = VALUE_UNSET;
  if (VM_IsObjectVariable(r)) {
    RValue object;
    RValue key;
    sp = TakeObjectOperands(r, sp, &object, &key);
    VM_ReadObjectVariable(ctx, r, &object, &key, &result);
    // With an exception unwinding or the context stopped, the unset result has been accounted for
    // already; a second error here would hide the first.
    if (JS_Unwinding != 0 || ctx->stopped) return PushValue(sp, result);
    if (result.Kind() == VALUE_UNSET && !g_GCEnabled) {
      VM_Error("Variable %s.%s(%d, %d) not set before reading it.", Variable_TargetObjectName(r.instance),
               NameOf(ctx, r), r.id, r.index);
    }
    return PushValue(sp, result);
  }
  // The latches the reads below may set.
  Value_ClearArrayIndexFault();
  // A flag left from an earlier read would make a failure below be reported with the wrong
  // message.
  Variable_SetNotFound(false);
  bool found = true;
  switch (r.instance) {
    // Reads nothing and leaves found true, so the unset check below is the one that answers for
    // it.
    case -14:
      break;
    case -13: {
      // Arguments past the count read as undefined.
      const int32_t n = r.id & 0xFF;
      if (n < CurrentArgumentCount && CurrentArguments != nullptr) {
        Value_Copy(&result, &CurrentArguments[n]);
      } else {
        result.kind = VALUE_UNDEFINED;
      }
      break;
    }
    case -8:
      // The local slot is tried first, and self when the id is no local slot or the slot is unset.
      // With m_slotCount 3, ids 100000 to 100002 count as locals.
      if (ctx->locals != nullptr && r.id >= 100000 && r.id - 100000 < ctx->locals->m_slotCount) {
        found = Variable_GetById(ctx->locals, r.id, r.index, &result);
        if (found && result.Kind() != VALUE_UNSET) break;
      }
      found = ctx->self != nullptr && Variable_GetById(ctx->self, r.id, r.index, &result);
      break;
    case -7:
      // Without locals, found stays true and the result unset, so this is reported as a variable
      // not set.
      if (ctx->locals != nullptr) found = Variable_GetById(ctx->locals, r.id, r.index, &result);
      break;
    case -6:
      found = GlobalFlag(r.id) ? Variable_GlobalGet(r.id, r.index, &result)
                               : ctx->self != nullptr && Variable_GetById(ctx->self, r.id, r.index, &result);
      break;
    case -5:
      found = Variable_GlobalGet(r.id, r.index, &result);
      break;
    case -4:
      // Raises the not-found latch by hand, because no lookup runs here that could set it.
      Variable_SetNotFound(true);
      found = false;
      break;
    case -2:
    case -1: {
      KWObjectBase* target = r.instance == -1 ? ctx->self : ctx->other;
      found = target != nullptr && Variable_GetById(target, r.id, r.index, &result);
      break;
    }
    default:
      // Non-negative codes and -3 are resolved by the target lookup; the remaining negative ones
      // fail without a lookup.
      found = r.instance >= 0 || r.instance == -3 ? Variable_GetByIdOnTarget(r.instance, r.id, r.index, &result)
                                                  : false;
      break;
  }
  if (ctx->stopped) return PushValue(sp, result);
  // The order matters: an unset result is reported first while g_GCEnabled is off, so a failed
  // lookup that left the result unset gets this text. The more specific texts below apply when
  // g_GCEnabled is on or the result holds something.
  if (result.Kind() == VALUE_UNSET && !g_GCEnabled) {
    VM_Error("Variable %s.%s(%d, %d) not set before reading it.", Variable_TargetObjectName(r.instance),
             NameOf(ctx, r), r.id, r.index);
  } else if (!found && ArrayIndexFault.flag != 0) {
    VM_Error("Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
             ArrayIndexFault.row, ArrayIndexFault.column, ArrayIndexFault.rowCount, ArrayIndexFault.rowLength,
             r.instance, NameOf(ctx, r), r.id, r.index);
  } else if (!found && VariableNotFoundFlag != 0) {
    VM_Error("Unable to find any instance for object index '%d' name '%s'", r.instance,
             Variable_TargetObjectName(r.instance));
  } else if (!found) {
    // For self the message shows the instance's object index, since a bare -1 would not tell which
    // object failed.
    const int32_t shown = r.instance == -1 && ctx->self != nullptr
                              ? reinterpret_cast<CInstance*>(ctx->self)->m_objectIndex
                              : r.instance;
    VM_Error("Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, NameOf(ctx, r), r.id, r.index);
  }
  return PushValue(sp, result);
}

}  // namespace

// Takes just the id from the operand's low 28 bits and pops nothing: the index and instance bits
// are not looked at. Without locals the result stays unset and meets the same error as an unset
// variable.
uint8_t* DoPushLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  const int32_t id = static_cast<int32_t>(VM_Read<uint32_t>(operand) & 0x0FFFFFFFu);
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNSET;
  if (ctx->locals != nullptr) Variable_GetById(ctx->locals, id, kArrayIndexNone, &result);
  if (result.Kind() == VALUE_UNSET && !g_GCEnabled) {
    VM_Error("local variable %s(%d, %d) not set before reading it.", Variable_NameOfId(ctx->name, -7, id), id,
             kArrayIndexNone);
  }
  (void)word;
  return PushValue(sp, result);
}

uint8_t* DoPushGlobal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  const int32_t id = static_cast<int32_t>(VM_Read<uint32_t>(operand) & 0x0FFFFFFFu);
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNSET;
  // The returned success flag is not used; a failed read shows itself by the result staying unset.
  Variable_GlobalGet(id, kArrayIndexNone, &result);
  if (result.Kind() == VALUE_UNSET && !g_GCEnabled) {
    VM_Error("global variable name '%s' index (%d) not set before reading it.", Variable_NameOfId(ctx->name, -5, id),
             id);
  }
  (void)word;
  return PushValue(sp, result);
}

uint8_t* DoPushBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)word;
  // The low 28 bits are a row number in BuiltinVariableTable here, not a variable id.
  const int32_t index = static_cast<int32_t>(VM_Read<uint32_t>(operand) & 0x0FFFFFFFu);
  RValue result;
  Value_Clear(&result);
  const int32_t count = BuiltinVariableTable.count;
  if (index < 0 || index >= count) {
    VM_Error("DoPushBuiltin :: variable index is out of range %d max is %d", index, count);
    return PushValue(sp, result);
  }
  // The global part ignores the instance; the instance part reads self's (none: nothing read).
  const BuiltinVariable& row = BuiltinVariableTable.rows[index];
  CInstance* instance = reinterpret_cast<CInstance*>(ctx->self);
  // Rows from BuiltinVariable_FirstGlobal on are read even when self is null, so their getters may
  // receive a null instance. Rows before it need self; without one the cleared result is pushed.
  if (row.getter != nullptr && (index >= BuiltinVariable_FirstGlobal || instance != nullptr)) {
    row.getter(instance, kArrayIndexNone, &result);
  }
  return PushValue(sp, result);
}

namespace {

// Stores a value by instance code; false when the store failed.
bool Store(VMExec* ctx, const VarRef& r, RValue* value) {
  switch (r.instance) {
    case -13: {
      const int32_t n = r.id & 0xFF;
      // A store past the arguments is dropped.
      if (n < CurrentArgumentCount && CurrentArguments != nullptr) {
        // The old value is released before it is overwritten, and v64 is zeroed so that Value_Copy
        // does not start from the freed contents.
        Value_Free(&CurrentArguments[n]);
        CurrentArguments[n].v64 = 0;
        Value_Copy(&CurrentArguments[n], value);
      }
      return true;
    }
    case -7:
      // Reports success even without locals, so such a store is dropped silently.
      if (ctx->locals != nullptr) Variable_SetById(ctx->locals, r.id, r.index, value);
      return true;
    case -8:
    case -6:
      // Both codes store to the global object when the id is flagged and to self otherwise. Unlike
      // the read, -8 does not try the locals first.
      if (GlobalFlag(r.id)) {
        Variable_GlobalSet(r.id, r.index, value);
        return true;
      }
      return ctx->self != nullptr && Variable_SetById(ctx->self, r.id, r.index, value);
    case -5:
      Variable_GlobalSet(r.id, r.index, value);
      return true;
    case -2:
    case -1: {
      KWObjectBase* target = r.instance == -1 ? ctx->self : ctx->other;
      return target != nullptr && Variable_SetById(target, r.id, r.index, value);
    }
    default:
      if (r.instance >= 0) return Variable_SetByIdOnTarget(r.instance, r.id, r.index, value);
      // Raises its own error and then returns true, which keeps DoPop from adding its "read only
      // variable?" error for the same store.
      VM_Error("Pop :: Execution Error - Variable references invalid object (%d).%s", r.instance, NameOf(ctx, r));
      return true;
  }
}

}  // namespace

// The operand order depends on the first type. For kVMInt the value is on top and the index,
// instance and object lie below it; for kVMVar the reference is on top and the value below. Taking
// them in the wrong order would read one as the other.
uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  const int32_t t1 = VM_FirstType(word);
  const int32_t t2 = VM_SecondType(word);
  if (t1 == kVMImmediate) {
    // The shuffle, with the byte counts prepare worked out: the top value moves below the next
    // `bytes`, then the stack pointer moves by `move`.
    const int32_t aux = VM_AuxOf(ctx, ctx->index - 1);
    const int32_t bytes = aux & 0xFFFF;
    const int32_t move = (aux >> 16) & 0xFFFF;
    const int32_t size = VM_StackSize(t2);
    // The top value is saved first because memmove writes over it. With size 8 and bytes 16, slots
    // T, x, y become x, y, T; memmove is needed since source and target may overlap.
    std::vector<uint8_t> top(sp, sp + size);
    std::memmove(sp, sp + size, static_cast<size_t>(bytes));
    std::memcpy(sp + bytes, top.data(), static_cast<size_t>(size));
    return sp + move;
  }
  if (t1 != kVMInt && t1 != kVMVar) {
    VM_Error("Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  RValue value;
  Value_Clear(&value);
  if (t1 == kVMInt) {
    if (t2 != kVMDouble && t2 != kVMInt && t2 != kVMLong && t2 != kVMBool && t2 != kVMVar && t2 != kVMString) {
      VM_Error("Pop :: Execution Engine");
      return sp;
    }
    value = TakeTyped(t2, sp, false);
    sp += VM_StackSize(t2);
    // Bit 28 of the operand makes the stored variable non-configurable. It is looked at in this
    // form of the instruction alone.
    if (VM_HasOperand(word) && (VM_Read<uint32_t>(operand) & 0x10000000u) != 0) value.flags &= ~kValueFlagConfigurable;
  }
  VarRef r;
  sp = Decode(word, sp, VM_HasOperand(word) ? operand : nullptr, &r);
  RValue object;
  RValue key;
  sp = TakeObjectOperands(r, sp, &object, &key);
  const bool deleting = t1 == kVMVar && t2 == kVMDelete;
  auto pushAnswer = [&](bool answer) {
    // The whole 8-byte slot is zeroed before the 32-bit answer goes in, so no stale bytes remain
    // in its upper half.
    sp -= 8;
    VM_Write<int64_t>(sp, 0);
    VM_Write<int32_t>(sp, answer ? 1 : 0);
    return sp;
  };
  if (t1 == kVMVar && !deleting) {
    // No value lies on the stack for an undefined store, so only the reference is popped. A slot
    // outside the tested range is ignored without an error.
    if (t2 == kVMUndefinedValue && r.instance == -12) {
      // Undefined into the unit's own local slot (the loop variable of a block scope).
      const int32_t slot = r.id - kVariableSlotBase;
      if (ctx->locals != nullptr && slot > 0 && slot < ctx->locals->m_slotCount) {
        RValue undefined;
        Value_Clear(&undefined);
        Value_SetIndexed(ctx->locals->GetSlotDirect(slot), &undefined, r.index);
      }
      return sp;
    }
    if (t2 == kVMUndefinedValue) {
      value.kind = VALUE_UNSET;  // the store clears the variable
    } else {
      value = TakeTyped(t2, sp, true);
      sp += VM_StackSize(t2);
    }
  }
  // With g_GCEnabled on, storing unset throws a reference error; with it off, the unset value goes
  // on to the store. The object and key were taken off the stack as raw bytes, so this early exit
  // has to free them.
  if (!deleting && value.Kind() == VALUE_UNSET && g_GCEnabled) {
    char text[300];
    std::snprintf(text, sizeof text, "Attempting to set variable %s to an invalid value", NameOf(ctx, r));
    Value_Free(&object);
    Value_Free(&key);
    JS_ThrowReferenceError(text);
    return sp;
  }
  if (VM_IsObjectVariable(r)) {
    bool answer = false;
    // A null value pointer turns the write into a delete, whose outcome comes back in answer. For
    // a store, value stays owned here and is freed below.
    const VMStoreResult stored = VM_WriteObjectVariable(ctx, r, &object, &key, deleting ? nullptr : &value, &answer);
    if (deleting) return pushAnswer(answer);
    // No message when the context is stopped or an exception is unwinding, as the failure is
    // already being handled.
    if (stored == kVMStoreFailed && !ctx->stopped && JS_Unwinding == 0) {
      VM_Error("Pop :: Execution Error - Variable set failed %s - read only variable?", NameOf(ctx, r));
    }
    Value_Free(&value);
    return sp;
  }
  // Lets through -13 and up, except -3, -4 and -9; -14, for example, is refused here before Store
  // can see it.
  const bool valid = r.instance >= -13 && r.instance != -3 && r.instance != -4 && r.instance != -9;
  if (!valid) {
    VM_Error("Pop :: Execution Error - Variable references invalid object (%d).%s", r.instance, NameOf(ctx, r));
    Value_Free(&value);
    // A delete must still push its answer, since the code after it expects that slot.
    return deleting ? pushAnswer(false) : sp;
  }
  if (deleting) {
    // Only a local answers: whether its slot holds undefined.
    bool answer = false;
    const int32_t slot = r.id - kVariableSlotBase;
    if (r.instance == -7 && ctx->locals != nullptr && slot >= 0 && slot < ctx->locals->m_slotCount) {
      answer = ctx->locals->GetSlotDirect(slot)->Kind() == VALUE_UNDEFINED;
    }
    return pushAnswer(answer);
  }
  // Cleared right before the store, so a fault seen afterwards comes from this store and picks the
  // right message.
  Value_ClearArrayIndexFault();
  if (!Store(ctx, r, &value) && !ctx->stopped) {
    if (ArrayIndexFault.flag != 0) {
      VM_Error("Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
               ArrayIndexFault.row, ArrayIndexFault.column, ArrayIndexFault.rowCount, ArrayIndexFault.rowLength,
               r.instance, NameOf(ctx, r), r.id, r.index);
    } else {
      VM_Error("Pop :: Execution Error - Variable set failed %s - read only variable?", NameOf(ctx, r));
    }
  }
  Value_Free(&value);
  return sp;
}

// Pops a 16-byte whole value from below the optional index and instance slots. With bits 31 and 29
// set it takes 16 bytes in all, with both clear 8 + 8 + 16 = 32.
uint8_t* DoPopLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  const uint32_t op = VM_Read<uint32_t>(operand);
  int32_t index = kArrayIndexNone;
  if ((op & 0x80000000u) == 0) {
    index = VM_Read<int32_t>(sp);
    sp += 8;
  }
  // The instance slot is skipped unread, because the target is always the current locals.
  if ((op & 0x20000000u) == 0) sp += 8;
  RValue value;
  std::memcpy(&value, sp, sizeof value);
  if (ctx->locals != nullptr) {
    ContextStackGuard guard(ctx->locals);
    Variable_SetById(ctx->locals, static_cast<int32_t>(op & 0x0FFFFFFFu), index, &value);
  }
  (void)word;
  // Freed even without locals, since the value leaves the stack either way.
  Value_Free(&value);
  return sp + 16;
}

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  const uint8_t type = VM_TypeByte(word);
  // Types above kVMString are left alone: nothing is copied or moved.
  if (type > kVMString) return sp;
  if (((word >> 8) & 0xFF) != 0) {
    // Swap: the top B values go below the next A.
    const size_t a = (word & 0xF) * 16;
    const size_t b = ((word >> 4) & 0xF) * 16;
    if (a == 0 || b == 0) return sp;  // nothing moves
    std::vector<uint8_t> top(sp, sp + b);
    std::memmove(sp, sp + b, a);
    std::memcpy(sp + a, top.data(), b);
    return sp;
  }
  const int32_t bytes = VM_AuxOf(ctx, ctx->index - 1);
  uint8_t* copy = sp - bytes;
  // The block is duplicated just below itself, in the direction the stack grows; with 32 bytes of
  // whole values, two values are repeated in the same order.
  std::memcpy(copy, sp, static_cast<size_t>(bytes));
  // Whole values and strings gain their references.
  if (type == kVMVar) {
    for (int32_t at = 0; at < bytes; at += 16) {
      RValue v;
      // The raw copy above shares its references with the original. Each value is copied properly
      // and written over the raw one, so both can be freed independently.
      std::memcpy(&v, sp + at, sizeof v);
      RValue c;
      c.v64 = 0;
      Value_Copy(&c, &v);
      std::memcpy(copy + at, &c, sizeof c);
    }
  } else if (type == kVMString) {
    for (int32_t at = 0; at < bytes; at += 8) {
      auto* s = VM_Read<SharedString*>(sp + at);
      // The pointer itself is already in place; only the count has to rise, and null strings have
      // none.
      if (s != nullptr) ++s->m_refCount;
    }
  }
  return copy;
}

// A with-frame on the stack: the with-state of the world's iteration (40 bytes, the frame's size
// whatever its instance count).
static_assert(sizeof(WithState) <= 40);

namespace {

// Lets the with functions write straight into a KWObjectBase pointer; it relies on an instance
// having the same address under both types.
CInstance** AsInstanceSlot(KWObjectBase** p) { return reinterpret_cast<CInstance**>(p); }

void RecordWithFrame(VMExec* ctx, uint8_t* frame) {
  // Stored as the distance from the high end of the stack, not as a pointer. A frame 40 bytes
  // below the end gives 40, and inner frames give larger numbers, so the list grows from outer to
  // inner.
  ctx->withFrames.push_back(ctx->stackBlock + ctx->stackSize - frame);
}

}  // namespace

void VM_ReleaseWithFrames(VMExec* ctx, uint8_t* above) {
  // Frames deeper than `above` (closer to the stack's low end) belong to the code being left.
  const int64_t limit = ctx->stackBlock + ctx->stackSize - above;
  // The innermost frame is last, so the loop can stop at the first one to keep. With frames at 40
  // and 96 and a limit of 40, the one at 96 is released and the one at 40 stays. Self and other
  // are not restored here.
  while (!ctx->withFrames.empty() && ctx->withFrames.back() > limit) {
    WithState st;
    std::memcpy(&st, ctx->stackBlock + ctx->stackSize - ctx->withFrames.back(), sizeof st);
    Memory_Free(st.array);
    ctx->withFrames.pop_back();
  }
}

// Opens a with-block: picks the new self and other, pushes a 40-byte frame that holds the
// with-state, and jumps to the matching popenv when there is nothing to visit.
uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  WithState st;
  // Zeroing leaves st.array null for a block over a single object, which is how DoPopEnv knows
  // there is no next instance.
  std::memset(&st, 0, sizeof st);
  KWObjectBase* self = ctx->self;
  KWObjectBase* other = ctx->other;
  int32_t count = 0;
  // Bit 23 says the target is a 16-byte whole value; otherwise it is an 8-byte slot holding an
  // instance code.
  if ((word & 0x800000u) != 0) {
    RValue v;
    std::memcpy(&v, sp, sizeof v);
    sp += 16;
    // The outer pair is kept in the frame, which DoPopEnv hands to With_End when the block ends.
    st.savedSelf = reinterpret_cast<CInstance*>(self);
    st.savedOther = reinterpret_cast<CInstance*>(other);
    if (v.Kind() == VALUE_OBJECT && v.obj != nullptr) {
      other = self;
      self = v.obj;
      count = 1;
    } else {
      Value_Free(&v);
      VM_Error("FOo");
    }
  } else {
    const int32_t target = VM_Read<int32_t>(sp);
    sp += 8;
    // A refused target leaves count at 0 but fills in the saved pair, so the frame pushed below
    // can be closed like the others.
    if (target == -7 || target == -5) {
      st.savedSelf = reinterpret_cast<CInstance*>(self);
      st.savedOther = reinterpret_cast<CInstance*>(other);
      VM_Error(target == -7 ? "Cannot use local in with statement" : "Cannot use global in with statement");
    } else {
      count = With_Begin(&st, AsInstanceSlot(&self), AsInstanceSlot(&other), target);
      // Two instances go in the order they were found (three or more from the last back).
      if (count == 2 && st.array != nullptr) {
        CInstance* first = st.array[1];
        st.array[1] = reinterpret_cast<CInstance*>(self);
        self = reinterpret_cast<KWObjectBase*>(first);
      }
    }
  }
  // The frame is pushed even when count is 0, because the jump lands on the popenv, which removes
  // 40 bytes in every case.
  sp -= 40;
  std::memset(sp, 0, 40);
  std::memcpy(sp, &st, sizeof st);
  RecordWithFrame(ctx, sp);
  ctx->self = self;
  ctx->other = other;
  // Nothing to visit: on to the popenv, which ends the block.
  if (count <= 0 && !ctx->stopped) VM_JumpTo(ctx, ctx->instructionStart + VM_BranchOffset(word) * 4);
  return sp;
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  WithState st;
  std::memcpy(&st, sp, sizeof st);
  KWObjectBase* self = ctx->self;
  KWObjectBase* other = ctx->other;
  // Type byte 0xF0 leaves the block early: no further instance is visited and the frame is closed
  // at once.
  if (VM_TypeByte(word) != 0xF0) {
    CInstance* next = nullptr;
    if (st.array != nullptr && With_Next(&st, &next)) {
      // With_Next has advanced the state, so it must go back to the stack; otherwise the next
      // popenv would start again from the old position.
      std::memcpy(sp, &st, sizeof st);
      ctx->self = reinterpret_cast<KWObjectBase*>(next);
      // Back to the block's body for the next instance. The offset counts 4-byte words, so 5 would
      // mean 20 bytes from instructionStart.
      VM_JumpTo(ctx, ctx->instructionStart + VM_BranchOffset(word) * 4);
      return sp;
    }
  }
  With_End(&st, AsInstanceSlot(&self), AsInstanceSlot(&other));
  ctx->self = self;
  ctx->other = other;
  // The record must go together with the frame, or VM_ReleaseWithFrames would later take these 40
  // bytes for a live with-state. The last record is the innermost, so blocks have to close from
  // the inside out.
  if (!ctx->withFrames.empty()) ctx->withFrames.pop_back();
  return sp + 40;
}

// The position is the handler's slot number, so the order must not change by itself: slots 8
// (DoMul) to 20 (DoShr) follow the same order as the text table in vm_typed_texts.cpp, which also
// treats 8, 13 and 18 specially.
VMHandler const g_VMSlotHandlers[32] = {
    &DoPush, &DoPushLocal, &DoPushGlobal, &DoPushBuiltin, &DoPushI, &DoPop, &DoDup,     &DoConv,
    &DoMul,  &DoDiv,       &DoRem,        &DoMod,         &DoAdd,   &DoSub, &DoAnd,     &DoOr,
    &DoXor,  &DoNeg,       &DoNot,        &DoShl,         &DoShr,   &DoSet, &DoB,       &DoBT,
    &DoBF,   &DoCall,      &DoPushEnv,    &DoPopEnv,      &DoRet,   &DoExit, &DoPopNull, &DoPopNull,
};
