/*
 * Registers the data structure builtins and shows the collector the values they hold. The two
 * builtins that take no single kind are defined here, and the rest come from each kind's
 * registrar. For marking, one template walks a slot table and lets each structure mark its own
 * values, with DsMutex held across all the tables.
 */
#include "data/ds_builtins.h"

#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "data/ds_handlers.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/gc.h"

namespace {

RZL_BUILTIN(F_DsSetPrecision) {
  Ds_SetPrecision(Arg_GetReal(args, 0));
}

RZL_BUILTIN(F_DsExists) {
  DsLock lock;
  Result_Real(result, 1);
  const int32_t id = Arg_GetInt32(args, 0);
  const DsSlotTable* table = Ds_TableOfKind(Arg_GetInt32(args, 1));
  // Get is used rather than Find so that asking about a missing id answers 0 without an error
  // report; an unknown kind also answers 0.
  if (table == nullptr || table->Get(id) == nullptr) Result_Real(result, 0);
}

// T must be the class stored in that table, because the slots are void pointers and the cast is
// unchecked.
template <typename T>
void MarkTable(const DsSlotTable& table, DsMarkFn mark, uint32_t* bitmap, int32_t count) {
  for (int32_t i = 0; i < table.count; ++i) {
    if (const auto* s = static_cast<const T*>(table.slots[i])) s->MarkValues(mark, bitmap, count);
  }
}

}  // namespace

void Ds_MarkAllValues(DsMarkFn mark, uint32_t* bitmap, int32_t count) {
  DsLock lock;
  MarkTable<DsMap>(DsMapTable, mark, bitmap, count);
  MarkTable<CDS_List>(DsListTable, mark, bitmap, count);
  MarkTable<CDS_Stack>(DsStackTable, mark, bitmap, count);
  MarkTable<CDS_Queue>(DsQueueTable, mark, bitmap, count);
  MarkTable<DsGrid>(DsGridTable, mark, bitmap, count);
  MarkTable<CDS_Priority>(DsPriorityTable, mark, bitmap, count);
}

void Ds_GCMarkRoots(uint32_t* bitset, int32_t bitCount) { Ds_MarkAllValues(GC_MarkValue, bitset, bitCount); }

void Ds_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"ds_set_precision", F_DsSetPrecision, 1, 1},
      {"ds_exists", F_DsExists, 2, 1},
  };
  Builtin_AddRows(kRows);
  DsStack_RegisterBuiltins();
  DsQueue_RegisterBuiltins();
  DsList_RegisterBuiltins();
  DsMap_RegisterBuiltins();
  DsPriority_RegisterBuiltins();
  DsGrid_RegisterBuiltins();
}
