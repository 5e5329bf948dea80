/*
 * Turns the extension chunk of an archive image into packages, files and functions, and gives
 * callers access to those functions by numeric id. Extension_LoadChunk checks and reads the nested
 * records, then Extension_Prepare builds the id table and registers each function that has a
 * non-negative id with DLL_Define; until that second step runs, calls by id find nothing.
 * Extension_CallById looks an id up in that table and hands the call to DLL_Call, while the init
 * and final runs go through the files in load order. All of them share one ExtensionState, which
 * Extension_FreeAll empties and each new load starts by clearing.
 */
#include "extensions/extension_packages.h"

#include <cstdio>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/archive.h"
#include "archive/chunk_image.h"
#include "extensions/external_functions.h"
#include "extensions/extension_records.h"
#include "runtime/error.h"
#include "runtime/script.h"
#include "runtime/value.h"
#include "world/instance.h"

namespace {

// The call kind that asks for the caller-removes convention; the convention is not used here.
constexpr int32_t kCallKindCdecl = 12;
constexpr int32_t kDllCdecl = 0;
constexpr int32_t kDllStdcall = 1;
// The maker's own package, which games carry but which is never bound.
constexpr std::string_view kMakerPackage = "TaviGames";

// What an id of 0 .. max id is bound to; an id without an entry has no function (DLL index -1,
// call kind -1). Ids come from the archive, so the tables hold only the ids in use.
struct IdSlot {
  // Borrowed from a package in ExtensionState::packages, so it is valid only while that package
  // lives.
  CExtensionFunction* function = nullptr;
  int32_t dllIndex = -1;
  int32_t callKind = 0;  // 0: call through the external library
};

// The packages own the functions and byId only points at them, so the two must be cleared or
// rebuilt together.
struct ExtensionState {
  std::vector<std::unique_ptr<CExtensionPackage>> packages;  // null slots are empty
  int32_t maxId = 0;
  std::unordered_map<int32_t, IdSlot> byId;
};

// Created on first use and never deleted, so the tables stay usable even while static objects are
// being destroyed at exit.
ExtensionState& State() {
  static auto* state = new ExtensionState;
  return *state;
}

// The records lie inside the chunk; their texts anywhere in the image.
struct ExtnView {
  ChunkImage image;
  uint64_t begin;
  uint64_t end;
  bool Holds(uint64_t offset, uint64_t length) const {
    // Subtracting from end rather than adding to offset keeps a huge length from wrapping round.
    // With begin 100 and end 200, offset 190 holds 10 bytes but not 11.
    return offset >= begin && offset <= end && length <= end - offset;
  }
};

// A text offset of a record; false (damaged) when the text does not lie inside the image.
bool ReadText(const ChunkImage& view, uint64_t at, const char** out) {
  uint32_t offset = 0;
  return view.U32(at, &offset) && view.Text(offset, out);
}

// A record is six 4-byte fields, 24 bytes, followed by one 4-byte kind per argument. Nothing is
// stored in f until all bounds checks have passed.
bool ReadFunction(const ExtnView& chunk, uint32_t offset, CExtensionFunction* f) {
  const ChunkImage& view = chunk.image;
  if (!chunk.Holds(offset, 24)) return Archive_Damaged("an extension function record lies outside its chunk");
  const char* name = nullptr;
  const char* external = nullptr;
  int32_t id = 0, callKind = 0, resultKind = 0, argc = 0;
  // The ull suffix makes the field offsets 64-bit sums, so an offset near the top of the 32-bit
  // range cannot wrap to the start of the image.
  if (!ReadText(view, offset, &name) || !view.I32(offset + 4ull, &id) || !view.I32(offset + 8ull, &callKind) ||
      !view.I32(offset + 12ull, &resultKind) || !ReadText(view, offset + 16ull, &external) ||
      !view.I32(offset + 20ull, &argc)) {
    return Archive_Damaged("a text of an extension function lies outside the archive");
  }
  const uint64_t kinds = offset + 24ull;
  if (argc > 0 && !chunk.Holds(kinds, uint64_t(argc) * 4)) {
    return Archive_Damaged("the %d argument kinds of extension function %s do not fit its chunk", argc,
                           name != nullptr ? name : "");
  }
  f->SetName(name);
  f->SetId(id);
  f->SetCallKind(callKind);
  f->SetReturnKind(resultKind);
  f->SetExternalName(external);
  f->SetArgCount(argc);
  // Kinds past the sixteenth are read over and dropped.
  for (int32_t i = 0; i < argc && i < CExtensionFunction::kArgumentSlots; ++i) {
    f->SetArgKind(i, view.Int(kinds + uint64_t(i) * 4));
  }
  return true;
}

// The record is 20 bytes: three text offsets, a kind and a function count, then a list of 4-byte
// offsets to the function records. With 3 functions the list takes bytes 20 to 31.
bool ReadFile(const ExtnView& chunk, uint32_t offset, CExtensionFile* file) {
  const ChunkImage& view = chunk.image;
  if (!chunk.Holds(offset, 20)) return Archive_Damaged("an extension file record lies outside its chunk");
  const char* name = nullptr;
  const char* final = nullptr;
  const char* init = nullptr;
  int32_t kind = 0;
  uint32_t count = 0;
  if (!ReadText(view, offset, &name) || !ReadText(view, offset + 4ull, &final) ||
      !ReadText(view, offset + 8ull, &init) || !view.I32(offset + 12ull, &kind) || !view.U32(offset + 16ull, &count)) {
    return Archive_Damaged("a text of an extension file lies outside the archive");
  }
  const uint64_t list = offset + 20ull;
  // The count is tested before it sizes anything, so a damaged value cannot ask for more functions
  // than the chunk has list entries for. The INT32_MAX test keeps the later cast from turning
  // negative.
  if (count > INT32_MAX || !chunk.Holds(list, uint64_t(count) * 4)) {
    return Archive_Damaged("%u extension functions do not fit their chunk", count);
  }
  file->SetFilename(name);
  file->SetFinal(final);
  file->SetInit(init);
  file->SetKind(kind);
  file->SetFunctionCount(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = view.Word(list + uint64_t(i) * 4);
    // An offset of 0 marks an entry without a record; it keeps its index and stays as
    // SetFunctionCount left it.
    if (at != 0 && !ReadFunction(chunk, at, file->GetFunction(static_cast<int32_t>(i)))) return false;
  }
  return true;
}

// Follows the same pattern as ReadFile one level up: 16 bytes with three text offsets and a file
// count, then the offsets of the file records. On false the package may be half filled, and the
// caller discards it.
bool ReadPackage(const ExtnView& chunk, uint32_t offset, CExtensionPackage* package) {
  const ChunkImage& view = chunk.image;
  if (!chunk.Holds(offset, 16)) return Archive_Damaged("an extension package record lies outside its chunk");
  const char* name = nullptr;
  const char* second = nullptr;
  const char* third = nullptr;
  uint32_t count = 0;
  if (!ReadText(view, offset, &name) || !ReadText(view, offset + 4ull, &second) ||
      !ReadText(view, offset + 8ull, &third) || !view.U32(offset + 12ull, &count)) {
    return Archive_Damaged("a text of an extension package lies outside the archive");
  }
  const uint64_t list = offset + 16ull;
  if (count > INT32_MAX || !chunk.Holds(list, uint64_t(count) * 4)) {
    return Archive_Damaged("%u extension files do not fit their chunk", count);
  }
  package->SetName(name);
  package->SetSecondText(second);
  package->SetThirdText(third);
  package->SetFileCount(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = view.Word(list + uint64_t(i) * 4);
    if (at != 0 && !ReadFile(chunk, at, package->GetFile(static_cast<int32_t>(i)))) return false;
  }
  return true;
}

bool IsMakerPackage(const CExtensionPackage* package) {
  const char* name = package->GetName();
  return name != nullptr && std::string_view(name) == kMakerPackage;
}

// Before Extension_Prepare has run, maxId is 0, so id 0 counts as in range although it has no
// slot.
bool ValidId(int32_t id) { return id >= 0 && id <= State().maxId; }

// The slot of a bound id, null when the id has no function.
const IdSlot* SlotOf(int32_t id) {
  if (!ValidId(id)) return nullptr;
  const auto found = State().byId.find(id);
  return found != State().byId.end() ? &found->second : nullptr;
}

// Runs each file's named function, trying a script of that name first and then a function of the
// same package. The first failure is shown and ends the run, so later files are not reached.
bool RunFileFunctions(bool init) {
  for (const auto& package : State().packages) {
    if (!package) continue;
    for (int32_t k = 0; k < package->GetFileCount(); ++k) {
      const CExtensionFile* file = package->GetFile(k);
      const char* name = init ? file->GetInit() : file->GetFinal();
      if (name == nullptr || name[0] == '\0') continue;
      auto* temporary = new CInstance(0, 0, 0, 0, false);
      RValue result;
      // The branch that finds no function never writes result, so it must be cleared here for
      // Value_Free to be valid on every path.
      Value_Clear(&result);
      bool ok = true;
      const int32_t script = Script_IndexOf(name);
      if (script >= 0) {
        // Dropping an earlier pending error first means the test after the call sees only what
        // this script raised.
        Error_SetPending(false);
        Script_RunWithArgs(script, temporary, temporary, 0, &result, ScriptArguments{0, nullptr});
        if (g_ErrorState.pendingError) {
          const SharedString* text = g_ErrorState.pendingErrorText;
          Error_Display(text != nullptr && text->m_text != nullptr ? text->m_text : "", true);
          ok = false;
        }
      } else if (const CExtensionFunction* f = package->FindFunction(name)) {
        Extension_CallById(f->GetId(), 0, nullptr, &result);
      } else {
        char message[1024];
        std::snprintf(message, sizeof message,
                      init ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
                      name);
        Error_Display(message, true);
        ok = false;
      }
      Value_Free(&result);
      delete temporary;
      // Failure is carried in ok rather than returned at once, so that the result and the
      // temporary instance are released first.
      if (!ok) return false;
    }
  }
  return true;
}

}  // namespace

// Requires data to point into image, because the record offsets count from the start of the image,
// not of the chunk. The old packages are freed first, so a failed load leaves the tables empty.
bool Extension_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  Extension_FreeAll();
  const ChunkImage view{image, imageSize};
  const uint64_t at = view.OffsetOf(data);
  if (at == UINT64_MAX || !view.Fits(at, size)) return Archive_Damaged("the extension chunk lies outside the archive");
  uint32_t count = 0;
  if (size < 4 || !view.U32(at, &count)) return Archive_Damaged("the extension chunk has no count");
  // The size < 4 test above keeps size - 4 from wrapping. A 20-byte chunk has 16 bytes left for
  // offsets, so it can declare at most 4 packages.
  if (count > INT32_MAX || uint64_t{count} * 4 > size - 4) {
    return Archive_Damaged("%u extension packages do not fit the extension chunk", count);
  }
  const ExtnView chunk{view, at, at + size};
  std::vector<std::unique_ptr<CExtensionPackage>> packages(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = view.Word(at + 4 + uint64_t{i} * 4);
    // The slot stays null and the later packages keep their indices, which is why every loop over
    // the packages tests for null.
    if (offset == 0) continue;
    packages[i] = std::make_unique<CExtensionPackage>();
    if (!ReadPackage(chunk, offset, packages[i].get())) return false;
  }
  // Stored only once every package has been read; an earlier return destroys the local vector and
  // what it holds.
  State().packages = std::move(packages);
  return true;
}

bool Extension_Prepare() {
  ExtensionState& s = State();
  for (auto& package : s.packages) {
    // Resetting instead of erasing leaves a null slot, so package indices and the package count do
    // not change.
    if (package && IsMakerPackage(package.get())) package.reset();
  }
  s.maxId = 0;
  for (const auto& package : s.packages) {
    if (!package) continue;
    for (int32_t k = 0; k < package->GetFileCount(); ++k) {
      const CExtensionFile* file = package->GetFile(k);
      for (int32_t j = 0; j < file->GetFunctionCount(); ++j) {
        // The maximum starts at 0, so negative ids never affect it: ids -1, 3 and 7 give 7.
        if (file->GetFunction(j)->GetId() > s.maxId) s.maxId = file->GetFunction(j)->GetId();
      }
    }
  }
  s.byId.clear();
  for (const auto& package : s.packages) {
    if (!package) continue;
    for (int32_t k = 0; k < package->GetFileCount(); ++k) {
      const CExtensionFile* file = package->GetFile(k);
      for (int32_t j = 0; j < file->GetFunctionCount(); ++j) {
        CExtensionFunction* f = file->GetFunction(j);
        f->SetPackage(package.get());
        const int32_t id = f->GetId();
        // A function with a negative id still gets its package, but no slot and no DLL_Define
        // call, so it cannot be called by id.
        if (id < 0) continue;
        // The array has one element more than there are argument slots; the loop does not reach
        // it, so it stays false.
        bool textArgs[CExtensionFunction::kArgumentSlots + 1] = {};
        for (int32_t i = 0; i < CExtensionFunction::kArgumentSlots; ++i) {
          textArgs[i] = f->GetArgKind(i) == CExtensionFunction::kKindText;
        }
        const int32_t convention = f->GetCallKind() == kCallKindCdecl ? kDllCdecl : kDllStdcall;
        const char* library = file->GetFilename();
        const char* external = f->GetExternalName();
        // A later function of the same id takes the slot over.
        IdSlot& slot = s.byId[id];
        slot.function = f;
        slot.dllIndex = DLL_Define(library != nullptr ? library : "", external != nullptr ? external : "", convention,
                                   f->GetArgCount(), textArgs, f->GetReturnKind() == CExtensionFunction::kKindText);
        slot.callKind = 0;
      }
    }
  }
  return true;
}

// The first package with a match wins. A match with a negative id is passed over and the search
// goes on in the next package.
int32_t Extension_FindFunctionId(const char* name) {
  if (name == nullptr) return -1;
  for (const auto& package : State().packages) {
    if (!package) continue;
    const CExtensionFunction* f = package->FindFunction(name);
    if (f != nullptr && f->GetId() >= 0) return f->GetId();
  }
  return -1;
}

// True means that the call was passed to DLL_Call, not that it succeeded; false means that the id
// has no function, and result is then untouched.
bool Extension_CallById(int32_t id, int32_t argc, RValue* args, RValue* result) {
  const IdSlot* slot = SlotOf(id);
  if (slot == nullptr || slot->callKind != 0) return false;
  DLL_Call(slot->dllIndex, argc, args, result);
  return true;
}

bool Extension_RunInitFunctions() { return RunFileFunctions(true); }
bool Extension_RunFinalFunctions() { return RunFileFunctions(false); }

// Counts the empty slots too, so Extension_GetPackage can return null for an index below this
// number.
int32_t Extension_PackageCount() { return static_cast<int32_t>(State().packages.size()); }

CExtensionPackage* Extension_GetPackage(int32_t i) {
  const auto& packages = State().packages;
  return i >= 0 && static_cast<size_t>(i) < packages.size() ? packages[static_cast<size_t>(i)].get() : nullptr;
}

int32_t Extension_MaxId() { return State().maxId; }

// Separates two kinds of miss: with ids 2 and 5 bound, asking for 3 gives -1 (in range, no
// function) and 6 gives -2 (out of range).
int32_t Extension_DllIndexOf(int32_t id) {
  if (!ValidId(id)) return -2;
  const IdSlot* slot = SlotOf(id);
  return slot != nullptr ? slot->dllIndex : -1;
}

int32_t Extension_CallKindOf(int32_t id) {
  if (!ValidId(id)) return -2;
  const IdSlot* slot = SlotOf(id);
  return slot != nullptr ? slot->callKind : -1;
}

void Extension_FreeAll() {
  ExtensionState& s = State();
  s.packages.clear();
  s.maxId = 0;
  s.byId.clear();
}
