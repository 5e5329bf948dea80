/*
 * Keeps the package tree in vectors of owning pointers, so a record keeps its address while its
 * list grows. A list has to get its count first; its records are then filled in place through the
 * index getters, which answer null past the end. Lookups by name walk the lists in order and
 * return borrowed pointers, valid until the list shrinks or its owner goes.
 */
#include "extensions/extension_records.h"

#include <string>
#include <string_view>

#include "runtime/random.h"

namespace {

template <typename T>
void Resize(std::vector<std::unique_ptr<T>>* list, int32_t count) {
  // A negative count is taken as 0 and empties the list; cast directly it would become a huge
  // size.
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  if (list->size() > n) list->resize(n);
  while (list->size() < n) list->push_back(std::make_unique<T>());
}

template <typename T>
T* At(const std::vector<std::unique_ptr<T>>& list, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)].get() : nullptr;
}

// A null name matches nothing, not even another null.
bool SameName(const char* a, const char* b) { return a != nullptr && b != nullptr && std::string_view(a) == b; }

}  // namespace

CExtensionFunction::CExtensionFunction() {
  // The array has no initializer in the class; 2 agrees with what GetArgKind answers outside the
  // slots.
  for (int32_t& kind : argKinds_) kind = 2;
}

int32_t CExtensionFunction::GetArgKind(int32_t i) const { return i >= 0 && i < kArgumentSlots ? argKinds_[i] : 2; }

void CExtensionFunction::SetArgKind(int32_t i, int32_t kind) {
  if (i >= 0 && i < kArgumentSlots) argKinds_[i] = kind;
}

void CExtensionFile::SetFunctionCount(int32_t count) { Resize(&functions_, count); }
CExtensionFunction* CExtensionFile::GetFunction(int32_t i) const { return At(functions_, i); }
void CExtensionFile::SetConstantCount(int32_t count) { Resize(&constants_, count); }
CExtensionConstant* CExtensionFile::GetConstant(int32_t i) const { return At(constants_, i); }

CExtensionFunction* CExtensionFile::FindFunction(const char* name) const {
  for (const auto& f : functions_) {
    if (SameName(f->GetName(), name)) return f.get();
  }
  return nullptr;
}

CExtensionPackage::CExtensionPackage() {
  const std::string name = "temp" + std::to_string(Random_Mod(999));
  name_.Set(name.c_str());
}

void CExtensionPackage::SetFileCount(int32_t count) { Resize(&files_, count); }
CExtensionFile* CExtensionPackage::GetFile(int32_t i) const { return At(files_, i); }

CExtensionFunction* CExtensionPackage::FindFunction(const char* name) const {
  for (const auto& file : files_) {
    if (CExtensionFunction* f = file->FindFunction(name)) return f;
  }
  return nullptr;
}
