/*
 * Keeps a process-wide table of functions bound from shared libraries, in which a function's index
 * is its position. DLL_Define checks the shape and the name, resolves the path, shares or opens
 * the library, looks up the symbol and appends a row; DLL_Call converts the values and calls
 * through that row. Rows of one path share a module handle. DLL_Free clears the handle but keeps
 * the rows, so other indices stay valid until DLL_FreeAll empties the table.
 */
#include "extensions/external_functions.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "data/ds_builders.h"
#include "data/file_layer.h"
#include "http/async_requests.h"
#include "extensions/external_calls.h"
#include "platform/shared_library.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/value.h"

namespace {

// One definition; defining the same function twice gives two rows and two indices.
struct DllFunction {
  std::string path;  // the resolved path the library was loaded from
  void* module = nullptr;  // null after DLL_Free
  std::string name;
  void* function = nullptr;
  bool decorated = false;  // bound by "_name@bytes"
  int32_t argc = 0;
  bool textArgs[kExternalMaxArguments] = {};
  bool textResult = false;
};

std::vector<DllFunction>& Functions() {
  // Allocated once and not deleted, so the table has no destructor that could run at exit before
  // its last user.
  static auto* functions = new std::vector<DllFunction>;
  return *functions;
}

// Borrowed, and read again at each use; null means that calls are on.
const bool* g_callsOff = nullptr;

// The entry points a library's "RegisterCallbacks" receives, in this order.
using RegisterCallbacksFn = void (*)(void* postMapEvent, void* createMap, void* addReal, void* addString);

bool EndsWithDll(const std::string& name) {
  // Without this, size() - 4 would wrap around for a shorter name and substr would throw.
  if (name.size() < 4) return false;
  const std::string tail = name.substr(name.size() - 4);
  return (tail[0] == '.') && (tail[1] == 'd' || tail[1] == 'D') && (tail[2] == 'l' || tail[2] == 'L') &&
         (tail[3] == 'l' || tail[3] == 'L');
}

// A library is named relative to the program folder: no absolute path, no "\" and no ".." part, so
// a name can never reach the save area (where a download could have put code) or leave the folder.
bool NameStaysInProgramFolder(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '/') return false;
  if (std::strchr(name, '\\') != nullptr) return false;
  const std::string text = name;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    // Only a whole part equal to ".." counts: "libs/../x.so" is refused at its second part, while
    // "..x/a.so" passes.
    if (text.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

// The full path of the library in the program folder, "" when it is not there or the name is
// refused. A name ending ".dll" looks for the same base name with ".so" first.
std::string ResolveLibrary(const char* name) {
  if (!NameStaysInProgramFolder(name)) return {};
  std::vector<std::string> candidates;
  const std::string given = name;
  // "Foo.DLL" is tried as "Foo.so", then as "Foo.DLL"; the first file that exists wins.
  if (EndsWithDll(given)) candidates.push_back(given.substr(0, given.size() - 4) + ".so");
  candidates.push_back(given);
  for (const std::string& c : candidates) {
    if (LoadSave_BundleFileExists(c.c_str())) return LoadSave_BundlePath(c.c_str());
  }
  return {};
}

// Also true for a row whose library was freed, so callers must check module as well.
bool ValidIndex(int32_t index) { return index >= 0 && static_cast<size_t>(index) < Functions().size(); }

}  // namespace

int32_t DLL_Define(const char* library, const char* name, int32_t /*convention*/, int32_t argc,
                   const bool* textArgs, bool textResult) {
  const char* shownName = name != nullptr ? name : "";
  if (argc > kExternalMaxArguments) {
    DebugConsole.Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", shownName,
                        argc);
    return -1;
  }
  if (argc < 0) {
    DebugConsole.Output("ERROR :: DLL_Define :: function %s has a parameter count of %d\n", shownName, argc);
    return -1;
  }
  bool anyText = false;
  // A null textArgs stands for all reals.
  for (int32_t i = 0; i < argc; ++i) anyText = anyText || (textArgs != nullptr && textArgs[i]);
  if (argc > kExternalMaxMixedArguments && anyText) {
    DebugConsole.Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
                        shownName);
    return -1;
  }
  if (name == nullptr || name[0] == '\0') return -1;

  const char* shownLibrary = library != nullptr ? library : "";
  if (!NameStaysInProgramFolder(library)) {
    DebugConsole.Output("ERROR :: DLL_Define :: library \"%s\" refused: libraries load from the program folder only\n",
                        shownLibrary);
    return -1;
  }
  const std::string path = ResolveLibrary(library);
  // The name has passed the folder check above, so an empty path can only mean that the file is
  // not there. No open was tried, hence the fixed ENOENT.
  if (path.empty()) {
    OutputConsole.Output("LoadLibraryA failed with error code %d\n", ENOENT);
    DebugConsole.Output("%s: no such library in the program folder\n", shownLibrary);
    return -1;
  }

  std::vector<DllFunction>& functions = Functions();
  void* module = nullptr;
  for (const DllFunction& f : functions) {
    // A freed row has no handle to share. If only such rows match, the library is opened again for
    // the new row, and the old ones stay unusable.
    if (f.path == path && f.module != nullptr) module = f.module;
  }
  // Remembers who opened the library: on a missing symbol only a handle opened here may be closed,
  // since a shared one still serves other rows.
  const bool loadedHere = module == nullptr;
  if (loadedHere) {
    module = SharedLibrary_Open(path.c_str());
    if (module == nullptr) {
      OutputConsole.Output("LoadLibraryA failed with error code %d\n", SharedLibrary_LastErrorCode());
      DebugConsole.Output("%s\n", SharedLibrary_LastErrorText());
      return -1;
    }
  }

  DllFunction f;
  f.path = path;
  f.module = module;
  f.name = name;
  f.function = SharedLibrary_Symbol(module, name);
  if (f.function == nullptr) {
    int32_t bytes = 0;
    // The decorated name counts argument bytes, 4 for a text pointer and 8 for a double: "Add"
    // with one text and one real is looked up as "_Add@12".
    for (int32_t i = 0; i < argc; ++i) bytes += (textArgs != nullptr && textArgs[i]) ? 4 : 8;
    const std::string decorated = "_" + f.name + "@" + std::to_string(bytes);
    f.function = SharedLibrary_Symbol(module, decorated.c_str());
    f.decorated = true;
  }
  if (f.function == nullptr) {
    // Nothing keeps a library that gave no function.
    if (loadedHere) SharedLibrary_Close(module);
    return -1;
  }
  f.argc = argc;
  for (int32_t i = 0; i < argc; ++i) f.textArgs[i] = textArgs != nullptr && textArgs[i];
  f.textResult = textResult;
  functions.push_back(f);
  // Taken before the callback below runs, so the answer does not depend on what the library does
  // in it.
  const int32_t index = static_cast<int32_t>(functions.size() - 1);
  // Under "-ext" not even this call runs.
  const bool callsOff = g_callsOff != nullptr && *g_callsOff;
  // The text may stand anywhere in the name. Such a function is called once during its definition,
  // with a fixed signature whatever argc and textArgs say.
  if (std::strstr(name, "RegisterCallbacks") != nullptr && !callsOff) {
    void (*post)(int32_t, int32_t) = &Async_PostMapEvent;
    int32_t (*create)(int32_t, ...) = &CreateDsMap;
    bool (*addReal)(int32_t, const char*, double) = &DsMapAddRealByIndex;
    bool (*addString)(int32_t, const char*, const char*) = &DsMapAddStringByIndex;
    reinterpret_cast<RegisterCallbacksFn>(functions.back().function)(
        reinterpret_cast<void*>(post), reinterpret_cast<void*>(create), reinterpret_cast<void*>(addReal),
        reinterpret_cast<void*>(addString));
  }
  return index;
}

void DLL_Call(int32_t index, int32_t argc, const RValue* args, RValue* result) {
  // Set first, so each early return below answers 0: a bad index, a freed library, a wrong count,
  // calls switched off.
  Result_Real(*result, 0);
  if (!ValidIndex(index)) return;
  // Only what the call needs is kept: the function may define others, which can move the table.
  const DllFunction& record = Functions()[static_cast<size_t>(index)];
  // Equality also bounds argc, as DLL_Define accepted only 0 to the maximum; the arrays below rely
  // on it.
  if (argc != record.argc || record.module == nullptr) return;
  void* const function = record.function;
  const bool textResult = record.textResult;
  bool textArgs[kExternalMaxArguments] = {};
  for (int32_t i = 0; i < argc; ++i) textArgs[i] = record.textArgs[i];

  ExternalArgument passed[kExternalMaxArguments] = {};
  for (int32_t i = 0; i < argc; ++i) {
    const RValue& v = args[i];
    // A string fills both fields, and textArgs later decides which one is passed. A number given
    // for a text argument arrives as a null pointer, and a pointer given for a real one as 0.
    switch (v.Kind()) {
      case VALUE_REAL:
      case VALUE_STRING:
      case VALUE_OBJECT:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL: passed[i].real = Arg_GetReal(args, i); break;
      default: break;
    }
    if (v.Kind() == VALUE_PTR) passed[i].pointer = static_cast<const char*>(v.ptr);
    if (v.Kind() == VALUE_STRING) passed[i].pointer = Value_GetText(&v);
  }
  if (g_callsOff != nullptr && *g_callsOff) return;

  if (textResult) {
    const char* text = nullptr;
    if (!ExternalCall_Text(function, argc, textArgs, passed, &text)) return;
    // A null answer is the empty text.
    Result_String(*result, text);
    return;
  }
  double real = 0;
  if (ExternalCall_Real(function, argc, textArgs, passed, &real)) Result_Real(*result, real);
}

void DLL_Free(const char* library) {
  if (library == nullptr) return;
  // The name given to the definition or the path it resolved to.
  const std::string resolved = ResolveLibrary(library);
  // Matching rows share one handle, so it is closed at the first match and only cleared in the
  // others.
  void* closed = nullptr;
  for (DllFunction& f : Functions()) {
    if (f.module == nullptr) continue;
    // If the file has gone since the definition, resolved is empty and only the stored full path
    // still matches.
    if (f.path != library && (resolved.empty() || f.path != resolved)) continue;
    if (closed == nullptr) {
      closed = f.module;
      SharedLibrary_Close(closed);
    }
    f.module = nullptr;
  }
}

void DLL_FreeAll() {
  std::vector<DllFunction>& functions = Functions();
  // Collects each distinct handle once, because rows of one library share it and it must not be
  // closed twice.
  std::vector<void*> modules;
  for (const DllFunction& f : functions) {
    bool seen = f.module == nullptr;
    for (void* m : modules) seen = seen || m == f.module;
    if (!seen) modules.push_back(f.module);
  }
  for (void* m : modules) SharedLibrary_Close(m);
  // Indices start again at 0, so one kept from before may now name another function.
  functions.clear();
}

void External_BindCallSwitch(const bool* callsOff) { g_callsOff = callsOff; }
