// The ds_list builtins over the list model.
#include "data/ds_list.h"

#include <cstring>
#include <memory>
#include <vector>

#include "data/ds_core.h"
#include "data/ds_handlers.h"
#include "data/ds_nested.h"
#include "data/ds_serialise.h"
#include "data/ds_sort.h"
#include "data/byte_stream.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

// ---------------------------------------------------------------------------------------------
// Builtins

namespace {

// A bad id has been reported by DsList_Find when this returns null, so handlers just skip their
// work and leave result as it came.
CDS_List* ListArg(RValue* args) { return DsList_Find(Arg_GetInt32(args, 0)); }

RZL_BUILTIN(F_DsListCreate) {
  Result_Real(result, DsListCreate());
}

RZL_BUILTIN(F_DsListDestroy) {
  DsList_DestroyById(Arg_GetInt32(args, 0));
}

RZL_BUILTIN(F_DsListClear) {
  if (CDS_List* list = ListArg(args)) list->Clear();
}

RZL_BUILTIN(F_DsListCopy) {
  auto* dst = static_cast<CDS_List*>(DsListTable.Get(Arg_GetInt32(args, 0)));
  auto* src = static_cast<CDS_List*>(DsListTable.Get(Arg_GetInt32(args, 1)));
  // Both ids are checked together, so this branch reports once even when both are bad.
  if (dst == nullptr || src == nullptr) {
    Ds_ReportBadId();
    return;
  }
  dst->Copy(src);
}

RZL_BUILTIN(F_DsListSize) {
  if (CDS_List* list = ListArg(args)) Result_Real(result, list->GetCount());
}

RZL_BUILTIN(F_DsListEmpty) {
  if (CDS_List* list = ListArg(args)) Result_Real(result, list->IsEmpty() ? 1.0 : 0.0);
}

RZL_BUILTIN(F_DsListAdd) {
  // The table gives this row -1 arguments, so the minimum of an id and one value is checked here.
  if (argc < 2) {
    Ds_ReportBadId();
    return;
  }
  CDS_List* list = ListArg(args);
  if (list == nullptr) return;
  // Values go in from left to right: a call with an id and three values appends three items in
  // that order.
  for (int32_t i = 1; i < argc; ++i) list->Add(&args[i]);
}

RZL_BUILTIN(F_DsListInsert) {
  if (CDS_List* list = ListArg(args)) list->Insert(Arg_GetInt32(args, 1), &args[2]);
}

RZL_BUILTIN(F_DsListReplace) {
  if (CDS_List* list = ListArg(args)) list->Replace(Arg_GetInt32(args, 1), &args[2]);
}

RZL_BUILTIN(F_DsListDelete) {
  if (CDS_List* list = ListArg(args)) list->Delete(Arg_GetInt32(args, 1));
}

RZL_BUILTIN(F_DsListFindIndex) {
  // FindIndex answers -1 when no value matches, and the script gets that number as it is.
  if (CDS_List* list = ListArg(args)) Result_Real(result, list->FindIndex(&args[1]));
}

// Looks up index, ORs the mark into the stored kind word, answers a copy without the top byte.
void FindAndMark(RValue& result, RValue* args, uint32_t mark) {
  CDS_List* list = ListArg(args);
  if (list == nullptr) return;
  RValue* item = list->GetItem(Arg_GetInt32(args, 1));
  // A place outside the list answers undefined, while a bad id leaves result untouched.
  if (item == nullptr) {
    Result_Undefined(result);
    return;
  }
  // A mark of 0 changes nothing, which lets the plain lookup share this path; any other mark stays
  // on the stored item after the call.
  item->kind |= mark;
  Ds_ResultCopy(result, item, 0x00FFFFFFu);
}

RZL_BUILTIN(F_DsListFindValue) {
  FindAndMark(result, args, 0);
}

RZL_BUILTIN(F_DsListMarkAsList) {
  FindAndMark(result, args, kDsListMark);
}

RZL_BUILTIN(F_DsListMarkAsMap) {
  FindAndMark(result, args, kDsMapMark);
}

RZL_BUILTIN(F_DsListSort) {
  if (CDS_List* list = ListArg(args)) list->Sort(Arg_GetBool(args, 1));
}

RZL_BUILTIN(F_DsListShuffle) {
  if (CDS_List* list = ListArg(args)) list->Shuffle();
}

RZL_BUILTIN(F_DsListWrite) {
  // WriteText hands over a block the caller must release, and Ds_ResultTakeText does that once the
  // text is in result.
  if (CDS_List* list = ListArg(args)) Ds_ResultTakeText(result, list->WriteText());
}

RZL_BUILTIN(F_DsListRead) {
  // Every argument is read before the id is checked.
  const int32_t id = Arg_GetInt32(args, 0);
  const char* text = Arg_GetString(args, 1);
  const bool legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
  // The outcome of ReadText is not passed on: after a malformed text the list keeps its values and
  // result is not set.
  if (CDS_List* list = DsList_Find(id)) list->ReadText(text, legacy);
}

RZL_BUILTIN(F_DsListSet) {
  if (CDS_List* list = ListArg(args)) list->Set(Arg_GetInt32(args, 1), &args[2], nullptr);
}

RZL_BUILTIN(F_DsListSetPost) {
  // result serves as the old argument of Set, so the script gets the value that was there before
  // the write.
  if (CDS_List* list = ListArg(args)) list->Set(Arg_GetInt32(args, 1), &args[2], &result);
}

RZL_BUILTIN(F_DsListSetPre) {
  CDS_List* list = ListArg(args);
  if (list == nullptr) return;
  list->Set(Arg_GetInt32(args, 1), &args[2], nullptr);
  // Answers the value just written, taken from the argument instead of the list; the full mask
  // keeps every bit of its kind word.
  Ds_ResultCopy(result, &args[2], 0xFFFFFFFFu);
}

}  // namespace

void DsList_RegisterBuiltins() {
  // The first number is the argument count; handlers such as F_DsListInsert index args up to it
  // without looking at argc, so the two must change together.
  static const BuiltinRow kRows[] = {
      {"ds_list_create", F_DsListCreate, 0, 1},
      {"ds_list_destroy", F_DsListDestroy, 1, 1},
      {"ds_list_clear", F_DsListClear, 1, 1},
      {"ds_list_copy", F_DsListCopy, 2, 1},
      {"ds_list_size", F_DsListSize, 1, 1},
      {"ds_list_empty", F_DsListEmpty, 1, 1},
      {"ds_list_add", F_DsListAdd, -1, 1},
      {"ds_list_insert", F_DsListInsert, 3, 1},
      {"ds_list_replace", F_DsListReplace, 3, 1},
      {"ds_list_delete", F_DsListDelete, 2, 1},
      {"ds_list_find_index", F_DsListFindIndex, 2, 1},
      {"ds_list_find_value", F_DsListFindValue, 2, 1},
      {"ds_list_mark_as_list", F_DsListMarkAsList, 2, 1},
      {"ds_list_mark_as_map", F_DsListMarkAsMap, 2, 1},
      {"ds_list_sort", F_DsListSort, 2, 1},
      {"ds_list_shuffle", F_DsListShuffle, 1, 1},
      {"ds_list_write", F_DsListWrite, 1, 1},
      {"ds_list_read", F_DsListRead, 2, 1},
      {"ds_list_set", F_DsListSet, 3, 1},
      {"ds_list_set_post", F_DsListSetPost, 3, 1},
      {"ds_list_set_pre", F_DsListSetPre, 3, 1},
  };
  Builtin_AddRows(kRows);
}
