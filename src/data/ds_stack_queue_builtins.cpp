// The ds_stack and ds_queue builtins over their models.
#include "data/ds_stack_queue.h"

#include <cstdarg>
#include <cstring>

#include "data/ds_core.h"
#include "data/ds_handlers.h"
#include "data/ds_serialise.h"
#include "data/byte_stream.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

// ---------------------------------------------------------------------------------------------
// Builtins

namespace {

// When one of these two lookups gives null, the handler using it returns without an error and
// leaves result as it came in.
CDS_Queue* QueueById(int32_t id) { return static_cast<CDS_Queue*>(DsQueueTable.Find(id)); }
CDS_Stack* StackById(int32_t id) { return static_cast<CDS_Stack*>(DsStackTable.Find(id)); }

// Pop, Top and their queue counterparts give null when there is nothing to return, which becomes
// undefined here. Otherwise the value is copied out at once, because the slot belongs to the
// container and a later change may overwrite or move it.
void ResultSlot(RValue& result, const RValue* slot) {
  if (slot == nullptr) {
    Result_Undefined(result);
  } else {
    Ds_ResultCopy(result, slot, 0xFFFFFFFFu);
  }
}

// The id given to the script is the index of the table slot that holds the new stack.
RZL_BUILTIN(F_DsStackCreate) {
  const int32_t id = DsStackTable.TakeSlot();
  DsStackTable.slots[id] = new CDS_Stack();
  Result_Real(result, id);
}

RZL_BUILTIN(F_DsStackDestroy) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (CDS_Stack* stack = StackById(id)) {
    // The table entry is emptied before the delete, so no lookup can reach a stack that is being
    // destroyed.
    DsStackTable.slots[id] = nullptr;
    delete stack;
  }
}

RZL_BUILTIN(F_DsStackClear) {
  if (CDS_Stack* stack = StackById(Arg_GetInt32(args, 0))) stack->Clear();
}

// Both ids must name a stack, and here a bad one is reported instead of ignored. Copying a stack
// onto itself changes nothing.
RZL_BUILTIN(F_DsStackCopy) {
  auto* dst = static_cast<CDS_Stack*>(DsStackTable.Get(Arg_GetInt32(args, 0)));
  auto* src = static_cast<CDS_Stack*>(DsStackTable.Get(Arg_GetInt32(args, 1)));
  if (dst == nullptr || src == nullptr) {
    Ds_ReportBadId();
    return;
  }
  dst->Copy(src);
}

RZL_BUILTIN(F_DsStackSize) {
  if (CDS_Stack* stack = StackById(Arg_GetInt32(args, 0))) Result_Real(result, stack->GetCount());
}

// An unknown id does not count as empty: result is simply not set.
RZL_BUILTIN(F_DsStackEmpty) {
  if (CDS_Stack* stack = StackById(Arg_GetInt32(args, 0))) Result_Real(result, stack->IsEmpty() ? 1.0 : 0.0);
}

// Takes any number of values after the id and pushes them from left to right, so (id, 1, 2, 3)
// leaves 3 on top. A call without a value is reported before the id is looked up.
RZL_BUILTIN(F_DsStackPush) {
  if (argc < 2) {
    Ds_ReportBadId();
    return;
  }
  CDS_Stack* stack = StackById(Arg_GetInt32(args, 0));
  if (stack == nullptr) return;
  for (int32_t i = 1; i < argc; ++i) stack->Push(&args[i]);
}

RZL_BUILTIN(F_DsStackPop) {
  if (CDS_Stack* stack = StackById(Arg_GetInt32(args, 0))) ResultSlot(result, stack->Pop());
}

RZL_BUILTIN(F_DsStackTop) {
  if (CDS_Stack* stack = StackById(Arg_GetInt32(args, 0))) ResultSlot(result, stack->Top());
}

RZL_BUILTIN(F_DsStackWrite) {
  if (CDS_Stack* stack = StackById(Arg_GetInt32(args, 0))) Ds_ResultTakeText(result, stack->WriteText());
}

// The legacy flag needs exactly three arguments with the third above 0. The answer of ReadText is
// not passed on, so after a rejected text the stack keeps its old contents and the script gets no
// result.
RZL_BUILTIN(F_DsStackRead) {
  const int32_t id = Arg_GetInt32(args, 0);
  const char* text = Arg_GetString(args, 1);
  const bool legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
  if (CDS_Stack* stack = StackById(id)) stack->ReadText(text, legacy);
}

// Goes through the runner's helper, so script queues and the runner's own queues share one table
// and one range of ids.
RZL_BUILTIN(F_DsQueueCreate) {
  Result_Real(result, Ds_QueueCreate());
}

RZL_BUILTIN(F_DsQueueDestroy) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (CDS_Queue* queue = QueueById(id)) {
    // Emptied before the delete, as for stacks, so the table does not point at a freed queue.
    DsQueueTable.slots[id] = nullptr;
    delete queue;
  }
}

RZL_BUILTIN(F_DsQueueClear) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) queue->Clear();
}

RZL_BUILTIN(F_DsQueueCopy) {
  auto* dst = static_cast<CDS_Queue*>(DsQueueTable.Get(Arg_GetInt32(args, 0)));
  auto* src = static_cast<CDS_Queue*>(DsQueueTable.Get(Arg_GetInt32(args, 1)));
  if (dst == nullptr || src == nullptr) {
    Ds_ReportBadId();
    return;
  }
  dst->Copy(src);
}

RZL_BUILTIN(F_DsQueueSize) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) Result_Real(result, queue->GetCount());
}

RZL_BUILTIN(F_DsQueueEmpty) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) Result_Real(result, queue->IsEmpty() ? 1.0 : 0.0);
}

// Values join in argument order, so after (id, 1, 2) the 1 leaves first. A call without a value
// does nothing, where the stack's push reports an error.
RZL_BUILTIN(F_DsQueueEnqueue) {
  if (argc < 2) return;
  CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0));
  if (queue == nullptr) return;
  for (int32_t i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

RZL_BUILTIN(F_DsQueueDequeue) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) ResultSlot(result, queue->Dequeue());
}

// Returns the value the next dequeue would take, without removing it.
RZL_BUILTIN(F_DsQueueHead) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) ResultSlot(result, queue->Head());
}

RZL_BUILTIN(F_DsQueueTail) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) ResultSlot(result, queue->Tail());
}

RZL_BUILTIN(F_DsQueueWrite) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) Ds_ResultTakeText(result, queue->WriteText());
}

// Follows the same argument rules as the stack's read. ReadText also turns down a text whose head
// and tail do not fit its array, and the queue then keeps what it held.
RZL_BUILTIN(F_DsQueueRead) {
  const int32_t id = Arg_GetInt32(args, 0);
  const char* text = Arg_GetString(args, 1);
  const bool legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
  if (CDS_Queue* queue = QueueById(id)) queue->ReadText(text, legacy);
}

}  // namespace

// The push row carries -1 in place of an argument count because its handler walks argc itself. The
// rows are static and so stay in place after the call.
void DsStack_RegisterBuiltins() {
  static const BuiltinRow kRows[] = {
      {"ds_stack_create", F_DsStackCreate, 0, 1},
      {"ds_stack_destroy", F_DsStackDestroy, 1, 1},
      {"ds_stack_clear", F_DsStackClear, 1, 1},
      {"ds_stack_copy", F_DsStackCopy, 2, 1},
      {"ds_stack_size", F_DsStackSize, 1, 1},
      {"ds_stack_empty", F_DsStackEmpty, 1, 1},
      {"ds_stack_push", F_DsStackPush, -1, 1},
      {"ds_stack_pop", F_DsStackPop, 1, 1},
      {"ds_stack_top", F_DsStackTop, 1, 1},
      {"ds_stack_write", F_DsStackWrite, 1, 1},
      {"ds_stack_read", F_DsStackRead, 2, 1},
  };
  Builtin_AddRows(kRows);
}

// As in the stack table, the row whose handler takes a varying number of values, here enqueue,
// carries -1.
void DsQueue_RegisterBuiltins() {
  static const BuiltinRow kRows[] = {
      {"ds_queue_create", F_DsQueueCreate, 0, 1},
      {"ds_queue_destroy", F_DsQueueDestroy, 1, 1},
      {"ds_queue_clear", F_DsQueueClear, 1, 1},
      {"ds_queue_copy", F_DsQueueCopy, 2, 1},
      {"ds_queue_size", F_DsQueueSize, 1, 1},
      {"ds_queue_empty", F_DsQueueEmpty, 1, 1},
      {"ds_queue_enqueue", F_DsQueueEnqueue, -1, 1},
      {"ds_queue_dequeue", F_DsQueueDequeue, 1, 1},
      {"ds_queue_head", F_DsQueueHead, 1, 1},
      {"ds_queue_tail", F_DsQueueTail, 1, 1},
      {"ds_queue_write", F_DsQueueWrite, 1, 1},
      {"ds_queue_read", F_DsQueueRead, 2, 1},
  };
  Builtin_AddRows(kRows);
}
