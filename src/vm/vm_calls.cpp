/*
 * Makes, leaves and unwinds calls in the bytecode interpreter. A call handler finds out what is
 * called: bytecode goes through VM_CallScript, which pushes a call record and readies the context
 * so that the interpreter loop goes on in the callee, while builtin, extension and native targets
 * run to their end inside the handler. Return and exit release the callee's stack, pop its record
 * and push one value for the caller. Try hooks hang on the current record, and a throw pops
 * records until it meets one with a hook. The stack grows down, with argument 0 at the lowest
 * address.
 */
#include <algorithm>
#include <vector>

#include "platform/stop_signal.h"
#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/devtools_interface.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/extensions_interface.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"
#include "vm/vm_buffer.h"
#include "vm/vm_call_record.h"
#include "vm/vm_handlers.h"

namespace {

CInstance* AsInstance(KWObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

RValue* ArgsAt(uint8_t* sp) { return reinterpret_cast<RValue*>(sp); }

// Moves the bits only, without taking a reference: whatever the value holds now belongs to the
// stack, so the caller must not free its own copy afterwards.
void PushValue(uint8_t*& sp, const RValue& v) {
  sp -= sizeof(RValue);
  std::memcpy(sp, &v, sizeof v);
}

RValue RealValue(double d) {
  RValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

uint8_t* DropArgs(uint8_t* sp, int32_t n) { return VM_DropArguments(sp, n); }

// The link is read before its node is deleted.
void FreeHooks(TryHook* h) {
  while (h != nullptr) {
    TryHook* next = h->next;
    delete h;
    h = next;
  }
}

}  // namespace

// Reals and bools hold no reference, so the release is skipped for them. The stack pointer is not
// touched here.
void VM_FreeArguments(RValue* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (v[i].Kind() != VALUE_REAL && v[i].Kind() != VALUE_BOOL) Value_Free(&v[i]);
  }
}

// Starts a bytecode call whose arguments already lie at args. On success the new record is the top
// of the stack and the callee runs once the handler has returned. When the call is refused, the
// arguments are dropped and a real 0 is pushed, so the calling code finds the same layout as after
// a call that returned 0. Locals passed in stay the caller's in that case.
uint8_t* VM_CallScript(CCode* unit, int32_t argc, uint8_t* args, VMExec* ctx, KWObjectBase* locals,
                       KWObjectBase* arguments) {
  if (StopSignal_BreaksScripts()) {
    // The run is to end: no call is made and the code stops, as at a loop's backward branch. The
    // stack is left as the call would leave it, so that what lies under the arguments is released.
    uint8_t* sp = DropArgs(args, argc);
    VM_StopRun(ctx);
    PushValue(sp, RealValue(0));
    return sp;
  }
  if (unit == nullptr) {
    uint8_t* sp = DropArgs(args, argc);
    VM_Error("call to non-existent script\n");
    PushValue(sp, RealValue(0));
    return sp;
  }
  VMBuffer* buffer = unit->m_bytecode;
  const char* name = unit->m_name != nullptr ? unit->m_name : "<unit>";
  // A body that is empty or can't be made ready gives 0, and no error is raised at this point.
  if (buffer == nullptr || buffer->m_size <= 0 || !VMBuffer_Ready(buffer, name)) {
    uint8_t* sp = DropArgs(args, argc);
    PushValue(sp, RealValue(0));
    return sp;
  }
  if (g_VMTrace) DebugConsole.Output("script call = %s\n", name);
  // Tested before anything is pushed, so a refused call leaves no record to pop.
  if (ctx->callDepth >= kVMMaxCallDepth) {
    uint8_t* sp = DropArgs(args, argc);
    VM_Error("Stack overflow detected - %s", name);
    PushValue(sp, RealValue(0));
    return sp;
  }
  // Room for the record and everything the callee pushes.
  const int64_t need = static_cast<int64_t>(sizeof(VMCallFrame)) + VMBuffer_StackNeed(buffer);
  // The stack grows down towards stackBlock, so this distance is the free room. VM_EnsureRoom
  // returns where the arguments lie from now on; an older pointer into the stack must not be used
  // after it.
  if (args - ctx->stackBlock < need) {
    args = VM_EnsureRoom(ctx, args, need);
    if (ctx->stopped) {
      uint8_t* sp = DropArgs(args, argc);
      PushValue(sp, RealValue(0));
      return sp;
    }
  }
  VMCallFrame* frame = VM_PushCallRecord(ctx, unit, buffer, name, argc, args, ctx->pc, ctx->index);
  // localsGiven tells VM_PopCallFrame who owns ctx->locals: with 0 the call releases them, with 1
  // it does not. Bit 4 of the flags makes the body run without a locals object, even if one was
  // passed in.
  if ((unit->m_argumentFlags & 4) != 0) {
    ctx->locals = nullptr;
    ctx->localsGiven = 1;
  } else if (locals != nullptr) {
    ctx->locals = locals;
    ctx->localsGiven = 1;
  } else if (unit->m_localCount == 0 && !g_GCEnabled) {
    // Nothing could live in it: no object is made for the call.
    ctx->locals = nullptr;
    ctx->localsGiven = 1;
  } else {
    ctx->locals = Locals_Create(unit->m_localCount);
    ctx->localsGiven = 0;
  }
  // Slot 0 of passed-in locals holds the arguments object, or null when the body has none. What
  // the slot held before is released first, as the fields are then overwritten directly.
  if (g_GCEnabled && locals != nullptr && ctx->locals != nullptr) {
    RValue* slot0 = ctx->locals->GetSlot(0);
    Value_Free(slot0);
    slot0->obj = arguments;
    slot0->flags = 5;
    slot0->kind = arguments != nullptr ? VALUE_OBJECT : VALUE_NULL;
  }
  // Raised only when the call is really made. DoCall compares the depth before and after to learn
  // whether its locals were taken over.
  ++ctx->callDepth;
  if (g_ProfilerRecording) g_DevTools.profilerBegin(1, unit->m_index);
  return reinterpret_cast<uint8_t*>(frame);
}

// Undoes VM_CallScript and returns the caller's stack top. The address just past the record is
// where the callee's part of the stack ends. A record without a buffer has no caller to go back
// to, so depth, locals and hooks are left alone there.
uint8_t* VM_PopCallFrame(VMExec* ctx) {
  VMCallFrame* frame = ctx->frame;
  auto* above = reinterpret_cast<uint8_t*>(frame) + sizeof(VMCallFrame);
  if (!ctx->withFrames.empty()) VM_ReleaseWithFrames(ctx, above);
  if (frame->buffer == nullptr) return above;
  --ctx->callDepth;
  if (g_ProfilerRecording) g_DevTools.profilerEnd();
  // The callee's locals and hooks must go while the context still refers to them, before
  // VM_RestoreCaller hands it back to the caller.
  if (ctx->localsGiven == 0 && ctx->locals != nullptr) KWObjectBase::Release(ctx->locals);
  FreeHooks(frame->hooks);
  frame->hooks = nullptr;
  return VM_RestoreCaller(ctx, frame);
}

// ---------------------------------------------------------------------------------------------
// Calls

uint8_t* DoCallScript(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  const int32_t id = VM_Read<int32_t>(operand) - kCallIdScriptBase;
  // An id without a script becomes a null unit, which VM_CallScript answers with an error and a 0
  // result.
  CScript* script = Script_Get(id);
  return VM_CallScript(script != nullptr ? script->GetCode() : nullptr, static_cast<int32_t>(word & 0xFFFF), sp, ctx,
                       nullptr, nullptr);
}

// Runs the builtin to its end in this handler, so no call record is pushed. The low 16 bits of the
// word hold the argument count, and the arguments are read in place from the stack.
uint8_t* DoCallBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  const int32_t index = VM_Read<int32_t>(operand);
  const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
  if (index < 0 || index >= BuiltinFunctionTable.count || BuiltinFunctionTable.records[index].handler == nullptr) {
    sp = DropArgs(sp, argc);
    VM_Error("call to unknown builtin function (index %d)", index);
    PushValue(sp, RealValue(0));
    return sp;
  }
  // The trace entry lives in this C++ frame and is linked into a global list, so it must be popped
  // before every return below.
  StackTraceFrame trace{g_StackTraceHead, BuiltinFunctionTable.records[index].name, -1};
  StackTrace_Push(&trace);
  RValue result = RealValue(0);
  RValue* args = ArgsAt(sp);
  VMExec* const self = ctx;
  Builtin_Call(index, result, AsInstance(ctx->self), AsInstance(ctx->other), argc, args);
  // The builtin may itself run bytecode in another context, so the current one is set again.
  g_VMCurrent = self;
  StackTrace_Pop(&trace);
  // During a throw the code does not go on after the call, so no result is pushed and the
  // arguments stay where they are.
  if (JS_Unwinding != 0) {
    Value_Free(&result);
    return sp;
  }
  for (int32_t i = 0; i < argc; ++i) Value_Free(&args[i]);
  // A value takes 16 bytes. With 3 arguments sp rises by 48 and the result takes 16 of them back.
  sp += int64_t{16} * argc;
  PushValue(sp, result);
  return sp;
}

namespace {

// The values of a bound function's "[[BoundArgs]]" holder (slot 1's object), in order.
std::vector<RValue*> BoundArguments(CScriptRef* f) {
  // The pointers returned lead into the holder's own slots: they are borrowed, and hold only as
  // long as those slots stay put. A missing or odd holder gives an empty list, as for a function
  // that was never bound.
  std::vector<RValue*> out;
  RValue* holder = f->GetPropertyByName("[[BoundArgs]]");
  if (holder == nullptr || holder->Kind() != VALUE_OBJECT || holder->obj == nullptr) return out;
  RValue* list = holder->obj->GetSlot(1);
  if (list == nullptr || list->Kind() != VALUE_OBJECT || list->obj == nullptr) return out;
  KWObjectBase* values = list->obj;
  if (values->m_slots != nullptr) {
    for (int32_t i = 0; i < values->m_slotCount; ++i) out.push_back(values->GetSlot(i));
    return out;
  }
  // Slots kept in the property map: the set ones from 0 on.
  for (int32_t i = 0; i < 65536; ++i) {
    RValue* v = values->GetSlot(i);
    // The first gap ends the list: with slots 0, 1 and 3 set, two values come back.
    if (v == nullptr || v->Kind() == VALUE_UNSET) break;
    out.push_back(v);
  }
  return out;
}

// A length that is missing or not a real counts as 0, so it asks for no padding.
double FunctionLength(CScriptRef* f) {
  RValue* length = f->GetPropertyByName("length");
  return length != nullptr && length->Kind() == VALUE_REAL ? length->real : 0;
}

// Puts the bound arguments in front of the call's (they become arguments 0..k-1) and pads with
// undefined up to the function's length. Returns the new position of argument 0.
uint8_t* ShapeArguments(VMExec* ctx, uint8_t* args, int32_t* argc, CScriptRef* f, bool pad) {
  const std::vector<RValue*> bound = BoundArguments(f);
  const int32_t k = static_cast<int32_t>(bound.size());
  int32_t missing = 0;
  if (pad) {
    // The cap keeps a huge length property from claiming the whole stack. With length 5, two given
    // arguments and one bound, 5 - (2 + 1) leaves 2 missing.
    const double length = std::min(FunctionLength(f), 65536.0);
    if (length > *argc + k) missing = static_cast<int32_t>(length) - (*argc + k);
  }
  if (k == 0 && missing == 0) return args;
  // The room is asked for before any address is worked out, because args may change here.
  args = VM_EnsureRoom(ctx, args, int64_t{16} * (k + missing) + 64);
  if (ctx->stopped) return args;
  const int32_t total = *argc + k + missing;
  // In the example above the start moves down by 3 values, 48 bytes. Slot 0 then gets the bound
  // value, slots 1 and 2 the given ones, and slots 3 and 4 undefined.
  uint8_t* to = args - int64_t{16} * (k + missing);
  // Given arguments move down behind the bound ones, then the padding follows them.
  std::vector<RValue> given(ArgsAt(args), ArgsAt(args) + *argc);
  RValue* out = ArgsAt(to);
  for (int32_t i = 0; i < k; ++i) {
    // The target is bare stack memory, so its payload is zeroed first. The bound value is copied,
    // not moved, since the function needs it again for its next call.
    out[i].v64 = 0;
    Value_Copy(&out[i], bound[static_cast<size_t>(i)]);
  }
  for (int32_t i = 0; i < *argc; ++i) out[k + i] = given[static_cast<size_t>(i)];
  for (int32_t i = k + *argc; i < total; ++i) Value_Clear(&out[i]);
  *argc = total;
  return to;
}

}  // namespace

// Handles two forms of call. With an int operand type the target is an id, and its range picks a
// builtin, a script or an extension function. Otherwise a function value and a receiver lie on the
// stack above the arguments, and the function's body decides between bytecode and native code.
uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  int32_t argc = static_cast<int32_t>(word & 0xFFFF);
  if (VM_FirstType(word) == kVMInt) {
    int32_t id = VM_Read<int32_t>(operand);
    // Must be tested before the ranges below, since between them they take in every id.
    if (id == kCallIdScriptExecute) {
      if (argc == 0) {
        VM_Error("call to non-existent script\n");
        PushValue(sp, RealValue(0));
        return sp;
      }
      // Argument 0 carries the script's index. A kind that is no number gives -1, which fails the
      // range test and ends as a call to a missing script.
      RValue* first = ArgsAt(sp);
      const double index = first->Kind() == VALUE_REAL || first->Kind() == VALUE_BOOL ? first->real
                           : first->Kind() == VALUE_INT32                            ? first->v32
                           : first->Kind() == VALUE_INT64                            ? static_cast<double>(first->v64)
                                                                                     : -1;
      // The index is taken off the stack, so that the script sees the next argument as its
      // argument 0.
      Value_Free(first);
      sp += 16;
      --argc;
      // Tested while still a double, so the cast below stays in range; NaN fails both comparisons.
      // An index of 3.7 picks script 3.
      const bool valid = index >= 0 && index < 100000;
      CScript* script = valid ? Script_Get(static_cast<int32_t>(index)) : nullptr;
      return VM_CallScript(script != nullptr ? script->GetCode() : nullptr, argc, sp, ctx, nullptr, nullptr);
    }
    if (id < kCallIdScriptBase) return DoCallBuiltin(word, sp, operand, ctx);
    // The base id itself still counts as a script, so the number given to the extension call is at
    // least 1.
    if (id <= kCallIdExtensionBase) return DoCallScript(word, sp, operand, ctx);
    RValue result = RealValue(0);
    g_Extensions.extensionCallById(id - kCallIdExtensionBase, argc, ArgsAt(sp), &result);
    g_VMCurrent = ctx;
    sp = DropArgs(sp, argc);
    PushValue(sp, result);
    return sp;
  }
  // A function value on top, the receiver below it, then the arguments.
  RValue function;
  RValue receiver;
  std::memcpy(&function, sp, sizeof function);
  std::memcpy(&receiver, sp + 16, sizeof receiver);
  // Both values are off the stack now, and the paths below have to release the receiver
  // themselves.
  sp += 32;
  CScriptRef* f = JS_FunctionOf(&function);
  if (f == nullptr) {
    if (function.Kind() == VALUE_UNSET) {
      JS_ThrowReferenceError("Invalid callv target");
    } else if (!g_VMIgnoreBadRefs) {
      JS_ThrowTypeError("Invalid callv target #2");
    }
    Value_Free(&function);
    Value_Free(&receiver);
    // If the throw took hold, no result is pushed. Otherwise, as when bad references are ignored,
    // the call acts as if it had returned undefined.
    if (JS_Unwinding != 0) return sp;
    sp = DropArgs(sp, argc);
    PushValue(sp, RValue{{0}, 0, VALUE_UNDEFINED});
    return sp;
  }
  ContextStackGuard keepFunction(f);
  KWObjectBase* self = nullptr;
  RValue converted;
  Value_Clear(&converted);
  // A bound this wins over the receiver. An object receiver is used as it is, and any other is
  // first converted, with the result held in converted until the call has been set up.
  if (KWObjectBase* bound = JS_ObjectOf(&CScriptRef_BoundThis(f))) {
    self = bound;
  } else if (receiver.Kind() == VALUE_OBJECT || receiver.Kind() == VALUE_PTR) {
    self = static_cast<KWObjectBase*>(receiver.ptr);
  } else if (F_JS_ToObject(&converted, &receiver) == 0 && converted.Kind() == VALUE_OBJECT) {
    self = converted.obj;
  } else {
    VM_Error("could not convert rvalue of kind=%d to object", static_cast<int32_t>(receiver.Kind()));
    Value_Free(&receiver);
    sp = DropArgs(sp, argc);
    PushValue(sp, RealValue(0));
    return sp;
  }
  ContextStackGuard keepSelf(self);
  if (f->m_code != nullptr && f->m_code->m_bytecode != nullptr) {
    CCode* body = f->m_code;
    KWObjectBase* locals = nullptr;
    // The locals are made here and not in VM_CallScript, because the function's scope must be
    // linked to them first.
    if ((body->m_argumentFlags & 4) == 0) {
      locals = Locals_Create(body->m_localCount);
      if (KWObjectBase* scope = JS_ObjectOf(&CScriptRef_Scope(f))) locals->m_outerScope = scope;
    }
    // Has to come before the arguments object, which is built from the new argc and position.
    sp = ShapeArguments(ctx, sp, &argc, f, true);
    if (ctx->stopped) return sp;
    KWObjectBase* arguments = nullptr;
    if ((body->m_argumentFlags & 1) != 0) {
      RValue made;
      JS_CreateArgumentsObject(&made, f, argc, ArgsAt(sp), false);
      arguments = made.obj;
    }
    const int32_t depth = ctx->callDepth;
    uint8_t* out = VM_CallScript(body, argc, sp, ctx, locals, arguments);
    // A greater depth means the record was pushed. Otherwise the 0 result is already on the stack
    // and the unused locals are released here.
    if (ctx->callDepth > depth) {
      // The made locals go with the call unless the unit keeps them.
      if (locals != nullptr && (body->m_argumentFlags & 2) == 0) ctx->localsGiven = 0;
      // Set only after the call is made; set earlier, it would replace the caller's self even when
      // the call is refused.
      ctx->self = self;
    } else if (locals != nullptr) {
      KWObjectBase::Release(locals);
    }
    Value_Free(&receiver);
    Value_Free(&converted);
    return out;
  }
  if (f->m_native != nullptr) {
    // Native code gets the bound arguments but no padding, so its argc shows how many were really
    // passed.
    sp = ShapeArguments(ctx, sp, &argc, f, false);
    if (ctx->stopped) return sp;
    RValue result;
    Value_Clear(&result);
    JS_CallNativeBody(f, result, AsInstance(self), AsInstance(ctx->other), argc, ArgsAt(sp));
    g_VMCurrent = ctx;
    Value_Free(&receiver);
    Value_Free(&converted);
    if (JS_Unwinding != 0) {
      Value_Free(&result);
      return sp;
    }
    sp = DropArgs(sp, argc);
    PushValue(sp, result);
    return sp;
  }
  Value_Free(&receiver);
  Value_Free(&converted);
  JS_ThrowTypeError("Invalid callv target #1");
  if (JS_Unwinding != 0) return sp;
  sp = DropArgs(sp, argc);
  PushValue(sp, RValue{{0}, 0, VALUE_UNDEFINED});
  return sp;
}

// ---------------------------------------------------------------------------------------------
// Return and exit

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  // Kept so that the release below can tell whether a value was taken off the stack.
  uint8_t* const found = sp;
  const uint8_t type = VM_TypeByte(word);
  RValue value;
  Value_Clear(&value);
  bool hasValue = true;
  if (type == kVMVar) {
    std::memcpy(&value, sp, sizeof value);
    sp += 16;
  } else if (type == 0x0F) {
    // undefined
  } else if (type >= 7) {
    // No value at all, unlike 0x0F above, which returns undefined. The two differ only at top
    // level, through topReturn; a calling script gets undefined either way.
    hasValue = false;
  } else {
    switch (type) {
      case kVMDouble:
        value = RealValue(VM_Read<double>(sp));
        break;
      case kVMFloat:
        value = RealValue(VM_Read<float>(sp));
        break;
      case kVMLong:
        value.v64 = VM_Read<int64_t>(sp);
        value.kind = VALUE_INT64;
        break;
      case kVMBool:
        value = RealValue(VM_Read<int32_t>(sp) != 0 ? 1 : 0);
        value.kind = VALUE_BOOL;
        break;
      case kVMString:
        // The stack's reference moves into the value, so the string is not released here.
        value.str = VM_Read<SharedString*>(sp);
        value.kind = VALUE_STRING;
        break;
      default:
        // Clears the whole payload, as v32 covers only half of it.
        value.v64 = 0;
        value.v32 = VM_Read<int32_t>(sp);
        value.kind = VALUE_INT32;
        break;
    }
    // These types take a full 8 bytes on the stack, even a 4-byte int or float.
    sp += 8;
  }
  // Whatever else the call's stack holds goes with it.
  VM_ReleaseStackAt(ctx, found, VM_CurrentInstruction(ctx), false, sp != found ? 1 : 0);
  if (ctx->callDepth == 0) {
    // At top level the value stays on the stack and becomes the run's result.
    if (hasValue) PushValue(sp, value);
    // topReturn tells how the run ended: 1 with a value, 2 without one, and 3 from DoExit. Setting
    // pc to the code's length leaves nothing more to run.
    ctx->topReturn = hasValue ? 1 : 2;
    ctx->pc = ctx->codeLength;
    return sp;
  }
  sp = VM_PopCallFrame(ctx);
  PushValue(sp, hasValue ? value : RValue{{0}, 0, VALUE_UNDEFINED});
  return sp;
}

// Inside a call this is a return of real 0, where DoRet without a value gives undefined. At top
// level it ends the run and pushes nothing.
uint8_t* DoExit(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)word;
  (void)operand;
  if (ctx->callDepth > 0) {
    VM_ReleaseStackAt(ctx, sp, VM_CurrentInstruction(ctx), false, 0);
    sp = VM_PopCallFrame(ctx);
    PushValue(sp, RealValue(0));
    return sp;
  }
  ctx->topReturn = 3;
  ctx->pc = ctx->codeLength;
  return sp;
}

// ---------------------------------------------------------------------------------------------
// Try hooks and the throw's walk

void VM_PushTryHook(int32_t catchTarget, int32_t finallyTarget) {
  // Hooks form a stack on each record, newest first, so they go away with the call that set them.
  // A target of -1 means that there is none.
  if (g_VMCurrent == nullptr || g_VMCurrent->frame == nullptr) return;
  VMCallFrame* frame = g_VMCurrent->frame;
  frame->hooks = new TryHook{frame->hooks, catchTarget, finallyTarget};
}

void VM_PopTryHook() {
  if (g_VMCurrent == nullptr || g_VMCurrent->frame == nullptr) return;
  VMCallFrame* frame = g_VMCurrent->frame;
  TryHook* top = frame->hooks;
  if (top == nullptr) return;
  frame->hooks = top->next;
  delete top;
}

namespace {

// A target the code may be resumed at with the thrown value alone on the stack.
bool CatchableTarget(VMExec* ctx, int32_t target) {
  // Code is laid out in 4-byte words, and offsetMap turns a word into an instruction number,
  // negative where no instruction starts. Target 12 looks at entry 3.
  if (target < 0 || target >= ctx->codeLength || target % 4 != 0) return false;
  const int32_t n = ctx->offsetMap[target / 4];
  return n >= 0 && VMPrepared_Catchable(ctx->buffer->m_prepared)[n] != 0;
}

}  // namespace

// Looks for a place to resume after a throw, from the innermost context outwards. Records without
// a hook are popped on the way: at depth 3 with a hook only on the first call's record, two are
// popped. The record at depth 0 stays even without a hook. Returns true once a context is set to
// go on at its handler.
bool VM_ArmExceptionHandler() {
  for (VMExec* ctx = g_VMCurrent; ctx != nullptr; ctx = ctx->outer) {
    while (ctx->callDepth >= 1 && ctx->frame->hooks == nullptr) VM_PopCallFrame(ctx);
    JS_SetHandlerFrame(ctx->frame);
    JS_SetUnwinding(true);
    if (TryHook* hook = ctx->frame->hooks) {
      // The catch part comes first; the finally part is the target only when there is no catch.
      const int32_t target = hook->catchTarget != -1 ? hook->catchTarget : hook->finallyTarget;
      if (target != -1 && CatchableTarget(ctx, target)) {
        VM_JumpTo(ctx, target);
        JS_SetHandlerContext(ctx);
        return true;
      }
    }
  }
  return false;
}

// Marks the locals as not owned by the call, so VM_PopCallFrame leaves them alive for the caller
// of this function.
KWObjectBase* VM_KeepCurrentLocals() {
  if (g_VMCurrent == nullptr || g_VMCurrent->locals == nullptr) return nullptr;
  g_VMCurrent->localsGiven = 1;
  return g_VMCurrent->locals;
}
