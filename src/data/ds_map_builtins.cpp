// The ds_map builtins over the map model.
#include "data/ds_map.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/ds_core.h"
#include "data/checksum.h"
#include "data/ds_handlers.h"
#include "data/ds_list.h"
#include "data/ds_nested.h"
#include "data/ds_serialise.h"
#include "data/byte_stream.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"

// ---------------------------------------------------------------------------------------------
// Builtins (each holds DsMutex from start to end)

namespace {

// Resolves argument 0 to its map. DsMap_Find has already reported a bad id when this returns null,
// so callers just skip their work. Take DsLock before calling and keep it while the pointer is in
// use, since the table is guarded by DsMutex.
DsMap* MapArg(RValue* args) { return DsMap_Find(Arg_GetInt32(args, 0)); }

}  // namespace

RZL_BUILTIN(F_DsMapCreate) {
  DsLock lock;
  int32_t buckets = 256;
  // The bucket count is optional and is read only when exactly one argument was passed.
  if (argc == 1) {
    buckets = Arg_GetInt32(args, 0);
    // Too few buckets to hold an entry: the default.
    if (buckets < 1) buckets = 256;
  }
  // The slot stays empty until the next line fills it, so the lock must span both lines; otherwise
  // another thread could be given the same id.
  const int32_t id = AllocDsMapSlot();
  DsMapTable.slots[id] = new DsMap(buckets);
  Result_Real(result, id);
}

RZL_BUILTIN(F_DsMapDestroy) {
  DsMap_DestroyId(Arg_GetInt32(args, 0));
}

RZL_BUILTIN(F_DsMapClear) {
  DsLock lock;
  if (DsMap* map = MapArg(args)) map->Clear();
}

namespace {

RZL_BUILTIN(F_DsMapCopy) {
  DsLock lock;
  // Both ids are looked up before either is judged, so one report covers one bad id or two.
  auto* dst = static_cast<DsMap*>(DsMapTable.Get(Arg_GetInt32(args, 0)));
  auto* src = static_cast<DsMap*>(DsMapTable.Get(Arg_GetInt32(args, 1)));
  if (dst == nullptr || src == nullptr) {
    Ds_ReportBadId();
    return;
  }
  dst->Copy(src);
}

RZL_BUILTIN(F_DsMapSize) {
  DsLock lock;
  // With a bad id the result is not written here, unlike the builtins below that set 0 first.
  if (DsMap* map = MapArg(args)) Result_Real(result, map->GetCount());
}

RZL_BUILTIN(F_DsMapEmpty) {
  DsLock lock;
  if (DsMap* map = MapArg(args)) Result_Real(result, map->IsEmpty() ? 1.0 : 0.0);
}

}  // namespace

RZL_BUILTIN(F_DsMapAdd) {
  DsLock lock;
  // Set first so that a bad id yields 0, the same answer as a key that was already present.
  Result_Real(result, 0);
  if (DsMap* map = MapArg(args)) Result_Real(result, map->Add(&args[1], &args[2]) ? 1.0 : 0.0);
}

namespace {

RZL_BUILTIN(F_DsMapSet) {
  DsLock lock;
  if (DsMap* map = MapArg(args)) map->Set(&args[1], &args[2], nullptr);
}

RZL_BUILTIN(F_DsMapSetPre) {
  DsLock lock;
  // The result is taken from the argument, not from the map, so it is filled in even when the id
  // turns out to be bad.
  Ds_ResultCopy(result, &args[2], 0xFFFFFFFFu);
  if (DsMap* map = MapArg(args)) map->Set(&args[1], &args[2], nullptr);
}

RZL_BUILTIN(F_DsMapSetPost) {
  DsLock lock;
  // Here Set itself fills the result through its out parameter, so a bad id leaves the result
  // unwritten.
  if (DsMap* map = MapArg(args)) map->Set(&args[1], &args[2], &result);
}

// The value must be a plain real naming a live structure of the table; it is stored marked.
void AddNested(RValue& result, RValue* args, const DsSlotTable& table, uint32_t mark, const char* invalid) {
  DsLock lock;
  Result_Real(result, 0);
  DsMap* map = MapArg(args);
  if (map == nullptr) return;
  RValue v = args[2];
  // The range test must precede the cast, because converting a double outside the int32 range is
  // undefined; NaN fails it too. The cast truncates: 3.7 names slot 3, and -0.5 passes the test
  // and names slot 0. Comparing the whole kind also turns away a value with extra bits set in it.
  const bool valid = v.kind == VALUE_REAL && v.real > -1.0 && v.real < 2147483648.0 &&
                     table.Get(static_cast<int32_t>(v.real)) != nullptr;
  if (!valid) {
    Error_Report(invalid, false);
    return;
  }
  // Marks the local copy, leaving the script's argument as it was. A plain real has kind 0, so the
  // mark alone is the complete new kind.
  v.kind = mark;
  // When the key is already present, Add keeps the old value and gives 0, so this map does not
  // become the owner of the nested structure.
  Result_Real(result, map->Add(&args[1], &v) ? 1.0 : 0.0);
}

}  // namespace

RZL_BUILTIN(F_DsMapAddList) {
  AddNested(result, args, DsListTable, kDsListMark, "Invalid list index for value");
}

namespace {

RZL_BUILTIN(F_DsMapAddMap) {
  AddNested(result, args, DsMapTable, kDsMapMark, "Invalid map index for value");
}

RZL_BUILTIN(F_DsMapReplace) {
  DsLock lock;
  Result_Real(result, 0);
  // 1 means an existing value was replaced. 0 means the pair was added, or that the id was bad.
  if (DsMap* map = MapArg(args)) Result_Real(result, map->Replace(&args[1], &args[2]) ? 1.0 : 0.0);
}

RZL_BUILTIN(F_DsMapReplaceList) {
  DsLock lock;
  Result_Real(result, 0);
  DsMap* map = MapArg(args);
  if (map == nullptr) return;
  if (DsListTable.Get(Arg_GetInt32(args, 2)) == nullptr) {
    Error_Report("Invalid list index for value", false);
    return;
  }
  RValue v = args[2];
  // Keeps the low 28 bits of the kind and swaps the top four for the list mark, so whatever the
  // argument carried there is not combined with it. A plain real, kind 0, ends up exactly as
  // AddNested would store it.
  v.kind = (v.kind & 0x0FFFFFFFu) | kDsListMark;
  Result_Real(result, map->Replace(&args[1], &v) ? 1.0 : 0.0);
}

RZL_BUILTIN(F_DsMapReplaceMap) {
  DsLock lock;
  Result_Real(result, 0);
  const int32_t id = Arg_GetInt32(args, 0);
  DsMap* map = DsMap_Find(id);
  if (map == nullptr) return;
  const int32_t nested = Arg_GetInt32(args, 2);
  // Storing the map in itself under the map mark would make it its own owner. Both sides are
  // converted integers, so 2 and 2.0 count as the same map.
  if (nested == id) {
    Error_Report("Unable to use same map for replace", false);
    return;
  }
  if (DsMapTable.Get(nested) == nullptr) {
    Error_Report("Invalid map index for value", false);
    return;
  }
  RValue v = args[2];
  v.kind = (v.kind & 0x0FFFFFFFu) | kDsMapMark;
  Result_Real(result, map->Replace(&args[1], &v) ? 1.0 : 0.0);
}

RZL_BUILTIN(F_DsMapDelete) {
  DsLock lock;
  if (DsMap* map = MapArg(args)) map->Delete(&args[1]);
}

RZL_BUILTIN(F_DsMapExists) {
  DsLock lock;
  if (DsMap* map = MapArg(args)) Result_Real(result, map->Exists(&args[1]) ? 1.0 : 0.0);
}

// Turns a missing entry into undefined, which is how a script sees an absent key or the end of a
// walk. A bad id never gets this far, as the callers return first.
void ResultEntryPart(RValue& result, const RValue* part, uint32_t mask) {
  if (part == nullptr) {
    Result_Undefined(result);
    return;
  }
  Ds_ResultCopy(result, part, mask);
}

RZL_BUILTIN(F_DsMapFindValue) {
  DsLock lock;
  DsMap* map = MapArg(args);
  if (map == nullptr) return;
  DsMapEntry* e = map->Find(&args[1]);
  // The null test has to be made on the entry: value lies after key, so its address taken from a
  // null entry would not compare equal to null.
  ResultEntryPart(result, e != nullptr ? &e->value : nullptr, kValueKindMask);
}

RZL_BUILTIN(F_DsMapFindPrevious) {
  DsLock lock;
  DsMap* map = MapArg(args);
  if (map == nullptr) return;
  DsMapEntry* e = map->FindPrevious(&args[1]);
  ResultEntryPart(result, e != nullptr ? &e->key : nullptr, kValueKindMask);
}

RZL_BUILTIN(F_DsMapFindNext) {
  DsLock lock;
  DsMap* map = MapArg(args);
  if (map == nullptr) return;
  // No cursor is kept between calls: the key passed in is the only record of the position, so a
  // script walks the map by feeding each returned key back in.
  DsMapEntry* e = map->FindNext(&args[1]);
  ResultEntryPart(result, e != nullptr ? &e->key : nullptr, kValueKindMask);
}

RZL_BUILTIN(F_DsMapFindFirst) {
  DsLock lock;
  DsMap* map = MapArg(args);
  if (map == nullptr) return;
  DsMapEntry* e = map->FindFirst();
  ResultEntryPart(result, e != nullptr ? &e->key : nullptr, 0xFFFFFFFFu);
}

RZL_BUILTIN(F_DsMapFindLast) {
  DsLock lock;
  DsMap* map = MapArg(args);
  if (map == nullptr) return;
  DsMapEntry* e = map->FindLast();
  ResultEntryPart(result, e != nullptr ? &e->key : nullptr, 0xFFFFFFFFu);
}

RZL_BUILTIN(F_DsMapWrite) {
  DsLock lock;
  // The buffer made by WriteText is handed over to the result and is not freed here.
  if (DsMap* map = MapArg(args)) Ds_ResultTakeText(result, map->WriteText());
}

RZL_BUILTIN(F_DsMapRead) {
  DsLock lock;
  DsMap* map = MapArg(args);
  if (map == nullptr) return;
  const char* text = Arg_GetString(args, 1);
  // The legacy switch is read for its argument check only: maps always read the current form.
  if (argc == 3) (void)Arg_GetInt32(args, 2);
  // The success flag is dropped, so a script can judge a failed read only by what the map then
  // holds; its former entries may be gone, since ReadText clears first.
  map->ReadText(text);
}

}  // namespace

void DsMap_RegisterBuiltins() {
  // The third column is the number of arguments a builtin reads without testing argc: ds_map_add
  // has 3 for args[0] to args[2], while ds_map_create has 0 because its bucket count is optional.
  // Keep it in step with the args indexes used above.
  static const BuiltinRow kRows[] = {
      {"ds_map_create", F_DsMapCreate, 0, 1},
      {"ds_map_destroy", F_DsMapDestroy, 1, 1},
      {"ds_map_clear", F_DsMapClear, 1, 1},
      {"ds_map_copy", F_DsMapCopy, 2, 1},
      {"ds_map_size", F_DsMapSize, 1, 1},
      {"ds_map_empty", F_DsMapEmpty, 1, 1},
      {"ds_map_add", F_DsMapAdd, 3, 1},
      {"ds_map_set", F_DsMapSet, 3, 1},
      {"ds_map_set_pre", F_DsMapSetPre, 3, 1},
      {"ds_map_set_post", F_DsMapSetPost, 3, 1},
      {"ds_map_add_list", F_DsMapAddList, 3, 1},
      {"ds_map_add_map", F_DsMapAddMap, 3, 1},
      {"ds_map_replace", F_DsMapReplace, 3, 1},
      {"ds_map_replace_list", F_DsMapReplaceList, 3, 1},
      {"ds_map_replace_map", F_DsMapReplaceMap, 3, 1},
      {"ds_map_delete", F_DsMapDelete, 2, 1},
      {"ds_map_exists", F_DsMapExists, 2, 1},
      {"ds_map_find_value", F_DsMapFindValue, 2, 1},
      {"ds_map_find_previous", F_DsMapFindPrevious, 2, 1},
      {"ds_map_find_next", F_DsMapFindNext, 2, 1},
      {"ds_map_find_first", F_DsMapFindFirst, 1, 1},
      {"ds_map_find_last", F_DsMapFindLast, 1, 1},
      {"ds_map_write", F_DsMapWrite, 1, 1},
      {"ds_map_read", F_DsMapRead, 2, 1},
  };
  Builtin_AddRows(kRows);
}
