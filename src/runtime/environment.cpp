/*
 * Copies an environment variable's value, terminator included, out of getenv's storage, so the
 * caller's text outlasts later changes to the environment.
 */
#include "runtime/environment.h"

#include <cstdlib>
#include <cstring>

#include "runtime/memory_manager.h"

char* Env_GetVariable(const char* name) {
  if (name == nullptr) return nullptr;
  const char* value = std::getenv(name);
  if (value == nullptr) return nullptr;
  size_t n = std::strlen(value);
  auto* copy = static_cast<char*>(MemoryManager::Allocate(n + 1, __FILE__, __LINE__, true));
  if (copy != nullptr) std::memcpy(copy, value, n + 1);
  return copy;
}
