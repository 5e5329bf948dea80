// File-system builtins: tests, deletes, renames and copies of files, folders, attributes, file-name
// texts, other programs and environment variables. Every change happens in the save area.
#include <cstdio>
#include <cstring>
#include <string>

#include "data/file_builtins.h"
#include "data/file_handlers.h"
#include "data/file_layer.h"
#include "runtime/console.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/environment.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"


namespace {
// Callers pass temporaries that die as soon as the call ends. Only c_str() goes on, so a text
// holding a zero byte is cut there.
void SetText(RValue& r, const std::string& s) { Result_String(r, s.c_str()); }

// The folder part of a path for filename_path and filename_dir; a bare name takes the folder of the
// file it names (save area, else program folder), or nothing.
std::string FolderOf(const char* path) {
  // A folder written in the path wins without a look at the disk. Only for a bare name does the
  // answer depend on whether the file exists at that moment.
  std::string folder = File_GetPath(path);
  if (!folder.empty()) return folder;
  const std::string full = LoadSave_ReadPath(path);
  return full.empty() ? std::string() : File_GetPath(full.c_str());
}

}  // namespace

RZL_BUILTIN(F_FileExists) {
  const char* name = Arg_GetString(args, 0);
  // Either place counts, so 1 does not mean the file can be changed: F_FileDelete and F_FileRename
  // ignore a file that is only in the program folder.
  Result_Real(result, (LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name)) ? 1 : 0);
}

RZL_BUILTIN(F_FileDelete) {
  const char* name = Arg_GetString(args, 0);
  if (!LoadSave_SaveFileExists(name)) return;  // only save-area files are ever deleted
  // Reached only when the file was there, so 0 means a failed delete. The early return above sets
  // no result at all.
  Result_Real(result, LoadSave_DeleteSaveFile(name) ? 1 : 0);
}

RZL_BUILTIN(F_FileRename) {
  const char* from = Arg_GetString(args, 0);
  const char* to = Arg_GetString(args, 1);
  // As in F_FileDelete, a missing source leaves the result unset; 0 is written only once the
  // source was found.
  if (!LoadSave_SaveFileExists(from)) return;
  const std::string source = LoadSave_SavePath(from);
  const std::string target = LoadSave_SavePath(to);
  // Set ahead so that the two guards below can simply return.
  Result_Real(result, 0);
  if (source.empty() || target.empty()) return;
  // A rename takes a file away at one path and makes one at the other, so both ends must lie in
  // the save area.
  if (!LoadSave_WriteStaysInSaveArea(source.c_str()) || !LoadSave_WriteStaysInSaveArea(target.c_str())) return;
  // An existing file is not replaced.
  Result_Real(result, File_RenameNoReplace(source.c_str(), target.c_str()) ? 1 : 0);
}

RZL_BUILTIN(F_FileCopy) {
  // Here 0 is success and -1 failure. Starting at -1 lets both error paths return without setting
  // it again.
  Result_Real(result, -1);
  const char* from = Arg_GetString(args, 0);
  const char* to = Arg_GetString(args, 1);
  // The source follows the read rule, so a file from the program folder can be copied; the target
  // is always a save-area path.
  const std::string source = LoadSave_ReadPath(from);
  const std::string target = LoadSave_SavePath(to);
  int64_t size = 0;
  uint8_t* bytes = source.empty() ? nullptr : LoadSave_ReadWholeFile(source.c_str(), &size);
  if (bytes == nullptr) {
    DebugConsole.Output("Unable to open source file %s\n", from != nullptr ? from : "");
    return;
  }
  // The outcome is kept in a flag so that the block is released once, whether the write worked or
  // not. An empty target path skips the write and ends in the same message.
  const bool ok = !target.empty() && LoadSave_WriteWholeFile(target.c_str(), bytes, size);
  MemoryManager::Release(bytes);
  if (!ok) {
    DebugConsole.Output("Unable to open destination file %s\n", to != nullptr ? to : "");
    return;
  }
  Result_Real(result, 0);
}

RZL_BUILTIN(F_DirectoryExists) {
  const char* name = Arg_GetString(args, 0);
  // The path strings are temporaries that last until the end of this whole statement, so their
  // c_str() pointers stay valid during the calls.
  const bool found =
      Directory_Exists(LoadSave_SavePath(name).c_str()) || Directory_Exists(LoadSave_BundlePath(name).c_str());
  Result_Real(result, found ? 1 : 0);
}

RZL_BUILTIN(F_DirectoryCreate) {
  const std::string path = LoadSave_SavePath(Arg_GetString(args, 0));
  Result_Real(result, (!path.empty() && Directory_CreateAll(path.c_str())) ? 1 : 0);
}

RZL_BUILTIN(F_DirectoryDestroy) {
  const char* name = Arg_GetString(args, 0);
  if (name == nullptr) return;
  const std::string path = LoadSave_SavePath(name);
  // The outcome is dropped and no result is set, so a script cannot tell from this call whether
  // the folder went.
  if (!path.empty()) Directory_Delete(path.c_str());
}

RZL_BUILTIN(F_FileAttributes) {
  const char* name = Arg_GetString(args, 0);
  std::string path = LoadSave_ReadPath(name);
  // No file path came back, so the name is tried as a folder, the save area before the program
  // folder.
  if (path.empty()) {
    const std::string save = LoadSave_SavePath(name);
    const std::string bundle = LoadSave_BundlePath(name);
    if (Directory_Exists(save.c_str())) {
      path = save;
    } else if (Directory_Exists(bundle.c_str())) {
      path = bundle;
    }
  }
  // The mask 0x37 keeps bits 0, 1, 2, 4 and 5: attribute bits 0xA1 come out as 0x21. A result of 0
  // stands both for nothing found and for none of these bits set.
  Result_Real(result, path.empty() ? 0 : (File_AttributeBits(path.c_str()) & 0x37));
}

RZL_BUILTIN(F_FilenameName) {
  SetText(result, File_GetName(Arg_GetString(args, 0)));
}

RZL_BUILTIN(F_FilenamePath) {
  const char* path = Arg_GetString(args, 0);
  if (path == nullptr) {
    Error_Report("null string passed to filename_path", true);
    return;
  }
  const std::string folder = FolderOf(path);
  // Without this case the separator choice below would turn an empty folder into a lone backslash.
  if (folder.empty()) {
    SetText(result, "");
    return;
  }
  // The separator the folder already uses; a folder written with "\" keeps "\".
  const char separator = folder.find('/') != std::string::npos ? '/' : '\\';
  SetText(result, folder + separator);
}

RZL_BUILTIN(F_FilenameDir) {
  const char* path = Arg_GetString(args, 0);
  if (path == nullptr) {
    Error_Report("null string passed to filename_dir", true);
    return;
  }
  std::string folder = FolderOf(path);
  // Takes off at most one trailing separator, so "saves/" becomes "saves". The size test keeps a
  // folder that is just "/" from becoming empty.
  if (folder.size() >= 2 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  SetText(result, folder);
}

RZL_BUILTIN(F_FilenameDrive) {
  SetText(result, File_GetDrive(Arg_GetString(args, 0)));
}

RZL_BUILTIN(F_FilenameExt) {
  SetText(result, File_GetExtension(Arg_GetString(args, 0)));
}

RZL_BUILTIN(F_FilenameChangeExt) {
  const char* path = Arg_GetString(args, 0);
  const char* ext = Arg_GetString(args, 1);
  if (path == nullptr) {
    SetText(result, "");
    return;
  }
  const std::string p(path);
  const std::string e = ext != nullptr ? ext : "";
  // The cut is at the last dot and the new extension goes in as written: "a.tar.gz" with ".zip"
  // gives "a.tar.zip", and "a.txt" with an empty extension gives "a".
  const size_t dot = p.rfind('.');
  if (dot != std::string::npos) {
    SetText(result, p.substr(0, dot) + e);
  } else if (!e.empty() && e[0] != '.') {
    // With no dot in the path, one is supplied: "save" with "ini" gives "save.ini".
    SetText(result, p + "." + e);
  } else {
    // The extension brings its own dot or is empty, so "save" with ".ini" gives "save.ini" and
    // with "" stays "save".
    SetText(result, p + e);
  }
}

RZL_BUILTIN(F_ExecuteProgram) {
  const char* program = Arg_GetString(args, 0);
  const char* arguments = Arg_GetString(args, 1);
  const bool wait = Arg_GetBool(args, 2);
  const std::string folder = File_GetCurrentDirectory();
  // The current directory at the time of the call is handed over with the program. The result is 0
  // on success and -1 on failure, with a console line.
  if (!File_CreateProcess(program, arguments, folder.c_str(), wait)) {
    DebugConsole.Output("Cannot execute %s\n", program != nullptr ? program : "");
    Result_Real(result, -1);
    return;
  }
  Result_Real(result, 0);
}

RZL_BUILTIN(F_ExecuteShell) {
  // Set first, so a null file name returns 0 without starting anything.
  Result_Real(result, 0);
  const char* file = Arg_GetString(args, 0);
  if (file == nullptr) return;
  const char* arguments = Arg_GetString(args, 1);
  const std::string folder = File_GetCurrentDirectory();
  if (!File_ShellExecute(file, arguments, folder.c_str())) {
    DebugConsole.Output("Cannot execute %s\n", file);
    Result_Real(result, -1);
  }
}

RZL_BUILTIN(F_EnvironmentGetVariable) {
  const char* name = Arg_GetString(args, 0);
  char* value = Env_GetVariable(name);
  SetText(result, value != nullptr ? value : "");
  // The block is this function's to release, and only after SetText has built its own string from
  // it. An unset variable and an empty one both give "".
  if (value != nullptr) MemoryManager::Release(value);
}
