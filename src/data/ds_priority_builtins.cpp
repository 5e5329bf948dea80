// The ds_priority builtins over the priority-queue model.
#include "data/ds_priority.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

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

// A null return makes every caller do nothing further, so for an id that names no queue the
// builtin leaves result as it received it.
CDS_Priority* PriorityArg(RValue* args) {
  return static_cast<CDS_Priority*>(DsPriorityTable.Find(Arg_GetInt32(args, 0)));
}

// Answers a find from a slot inside the queue: the value is copied because the slot stays part of
// the queue, and a null slot, meaning no entry was found, becomes undefined.
void ResultSlot(RValue& result, const RValue* slot) {
  if (slot == nullptr) {
    Result_Undefined(result);
  } else {
    Ds_ResultCopy(result, slot, 0xFFFFFFFFu);
  }
}

RZL_BUILTIN(F_DsPriorityCreate) {
  const int32_t id = DsPriorityTable.TakeSlot();
  // The id given to the script is the slot's index, so a queue in slot 3 is known as the real 3
  // until it is destroyed.
  DsPriorityTable.slots[id] = new CDS_Priority();
  Result_Real(result, id);
}

RZL_BUILTIN(F_DsPriorityDestroy) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (auto* q = static_cast<CDS_Priority*>(DsPriorityTable.Find(id))) {
    // The slot is emptied before the delete so that the table holds no pointer to a queue being
    // torn down.
    DsPriorityTable.slots[id] = nullptr;
    delete q;
  }
}

RZL_BUILTIN(F_DsPriorityClear) {
  if (CDS_Priority* q = PriorityArg(args)) q->Clear();
}

RZL_BUILTIN(F_DsPriorityCopy) {
  auto* dst = static_cast<CDS_Priority*>(DsPriorityTable.Get(Arg_GetInt32(args, 0)));
  auto* src = static_cast<CDS_Priority*>(DsPriorityTable.Get(Arg_GetInt32(args, 1)));
  // Both queues are looked up before anything changes, so one bad id leaves the destination
  // untouched. Equal ids pass the same queue to Copy as both sides.
  if (dst == nullptr || src == nullptr) {
    Ds_ReportBadId();
    return;
  }
  dst->Copy(src);
}

RZL_BUILTIN(F_DsPrioritySize) {
  if (CDS_Priority* q = PriorityArg(args)) Result_Real(result, q->GetCount());
}

RZL_BUILTIN(F_DsPriorityEmpty) {
  if (CDS_Priority* q = PriorityArg(args)) Result_Real(result, q->IsEmpty() ? 1.0 : 0.0);
}

RZL_BUILTIN(F_DsPriorityAdd) {
  if (CDS_Priority* q = PriorityArg(args)) q->Add(&args[1], &args[2]);
}

RZL_BUILTIN(F_DsPriorityChangePriority) {
  if (CDS_Priority* q = PriorityArg(args)) q->ChangePriority(&args[1], &args[2]);
}

RZL_BUILTIN(F_DsPriorityFindPriority) {
  if (CDS_Priority* q = PriorityArg(args)) ResultSlot(result, q->FindPriority(&args[1]));
}

RZL_BUILTIN(F_DsPriorityDeleteValue) {
  if (CDS_Priority* q = PriorityArg(args)) q->DeleteValue(&args[1]);
}

RZL_BUILTIN(F_DsPriorityDeleteMin) {
  // The entry is gone after this call, so its value goes straight into result instead of through a
  // slot pointer. An empty queue gives 0 here, where a find without an entry gives undefined.
  if (CDS_Priority* q = PriorityArg(args)) q->DeleteMin(&result);
}

RZL_BUILTIN(F_DsPriorityFindMin) {
  if (CDS_Priority* q = PriorityArg(args)) ResultSlot(result, q->FindMin());
}

RZL_BUILTIN(F_DsPriorityDeleteMax) {
  if (CDS_Priority* q = PriorityArg(args)) q->DeleteMax(&result);
}

RZL_BUILTIN(F_DsPriorityFindMax) {
  if (CDS_Priority* q = PriorityArg(args)) ResultSlot(result, q->FindMax());
}

RZL_BUILTIN(F_DsPriorityWrite) {
  if (CDS_Priority* q = PriorityArg(args)) Ds_ResultTakeText(result, q->WriteText());
}

RZL_BUILTIN(F_DsPriorityRead) {
  const int32_t id = Arg_GetInt32(args, 0);
  const char* text = Arg_GetString(args, 1);
  // args[2] is looked at only when exactly three arguments came in; with two, legacy is false.
  const bool legacy = argc == 3 && Arg_GetBool(args, 2);
  if (auto* q = static_cast<CDS_Priority*>(DsPriorityTable.Find(id))) q->ReadText(text, legacy);
}

}  // namespace

void DsPriority_RegisterBuiltins() {
  // The third column is the number of arguments a function needs: 3 for ds_priority_add, which
  // uses args[0] to args[2]. ds_priority_read has 2 because its legacy flag is optional.
  static const BuiltinRow kRows[] = {
      {"ds_priority_create", F_DsPriorityCreate, 0, 1},
      {"ds_priority_destroy", F_DsPriorityDestroy, 1, 1},
      {"ds_priority_clear", F_DsPriorityClear, 1, 1},
      {"ds_priority_copy", F_DsPriorityCopy, 2, 1},
      {"ds_priority_size", F_DsPrioritySize, 1, 1},
      {"ds_priority_empty", F_DsPriorityEmpty, 1, 1},
      {"ds_priority_add", F_DsPriorityAdd, 3, 1},
      {"ds_priority_change_priority", F_DsPriorityChangePriority, 3, 1},
      {"ds_priority_find_priority", F_DsPriorityFindPriority, 2, 1},
      {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2, 1},
      {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1, 1},
      {"ds_priority_find_min", F_DsPriorityFindMin, 1, 1},
      {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1, 1},
      {"ds_priority_find_max", F_DsPriorityFindMax, 1, 1},
      {"ds_priority_write", F_DsPriorityWrite, 1, 1},
      {"ds_priority_read", F_DsPriorityRead, 2, 1},
  };
  Builtin_AddRows(kRows);
}
