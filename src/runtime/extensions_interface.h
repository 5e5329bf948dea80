// What the libraries below the extensions ask of them: the call ids of extension functions, the
// interpreter's calls by id and the external_* builtins. The runner calls them directly.
// Every slot has a do-nothing default (see subsystem_interfaces.h); the extensions record fills
// the table.
#pragma once
#include <cstdint>

struct RValue;

struct ExtensionsInterface {
  int32_t (*extensionFindFunction)(const char* name);  // -1 when no extension has it
  // The interpreter's call of extension function `id` (its call id less 500000); false when no
  // function has that id.
  bool (*extensionCallById)(int32_t id, int32_t argc, RValue* args, RValue* result);
  // The external_* builtins, registered among the miscellaneous ones; default: none.
  void (*externalRegisterFunctions)();
};
extern ExtensionsInterface g_Extensions;

// Puts every slot back to its default.
void ExtensionsInterface_Reset();
