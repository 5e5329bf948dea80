// The game's extension packages: the EXTN chunk's tree of packages, files and functions, their
// binding to external library functions, the lookup of a function by name, the call by id and each
// file's init and final function.
//
// EXTN (little-endian u32 words; an offset counts from the start of the archive image, 0 absent):
//   chunk:    P, then P package offsets
//   package:  name, second text, third text, F, then F file offsets
//   file:     file name, final function, init function, kind, N, then N function offsets
//   function: name, id, call kind, result kind, external name, A, then A argument kinds
#pragma once
#include <cstddef>
#include <cstdint>

class CExtensionPackage;
struct RValue;

// The EXTN reader; false (the archive is damaged) when a record, count or text does not fit.
bool Extension_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
// Binds every function of every package (the maker's own package "TaviGames" is dropped) and
// builds the per-id tables. Answers true.
bool Extension_Prepare();
// The id of the first function of that name (packages, then files, in order); -1 when none.
int32_t Extension_FindFunctionId(const char* name);
// Calls the function of an extension id. False when no bound function has that id; otherwise the
// call's result (a real 0 when the library function could not be bound or the count differs).
bool Extension_CallById(int32_t id, int32_t argc, RValue* args, RValue* result);
// Each file's init (final) function, a script of that name first, else a function of the file's
// own package; false after the first that fails, with its error shown.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();

// Read access for the runner's reports and the tests.
int32_t Extension_PackageCount();
CExtensionPackage* Extension_GetPackage(int32_t i);  // null for an empty slot or outside the array
int32_t Extension_MaxId();
// The per-id tables: the DLL record index (-1 unbound) and the call kind (0 bound, -1 no function);
// -2 outside 0..max id.
int32_t Extension_DllIndexOf(int32_t id);
int32_t Extension_CallKindOf(int32_t id);

// Forgets every package and table (a new load, tests).
void Extension_FreeAll();
