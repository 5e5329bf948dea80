// Libraries loaded at run time by full path, and their functions by exported name.
#pragma once

// Loads the library with every reference bound at once and its symbols kept to itself; null when
// it does not load (see the two readers below). The library's own dependencies are found through
// its run path ($ORIGIN), never through the current folder.
void* SharedLibrary_Open(const char* path);
// Drops one load of the library; its functions may go away.
void SharedLibrary_Close(void* library);
// The address of an exported symbol, null when the library has none of that name. Kept in a file of
// its own (shared_library_symbol.cpp) so a test program can stand in for it at link time.
void* SharedLibrary_Symbol(void* library, const char* name);
// *out = the exported function of that name, typed; false when the library has none.
template <typename F>
bool SharedLibrary_Bind(void* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(SharedLibrary_Symbol(library, name));
  return *out != nullptr;
}

// Why the last SharedLibrary_Open of this thread failed: errno at the failure and the loader's text
// ("" when none).
int SharedLibrary_LastErrorCode();
const char* SharedLibrary_LastErrorText();
