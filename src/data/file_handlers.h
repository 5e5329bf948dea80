// The file builtins' handlers, for the data library's registration and its tests (private to src/data).
#pragma once
#include <cstdint>

#include "runtime/builtin_kit.h"

// Handlers, for the registration.
RZL_BUILTIN(F_FileBinOpen);
RZL_BUILTIN(F_FileBinRewrite);
RZL_BUILTIN(F_FileBinClose);
RZL_BUILTIN(F_FileBinPosition);
RZL_BUILTIN(F_FileBinSize);
RZL_BUILTIN(F_FileBinSeek);
RZL_BUILTIN(F_FileBinReadByte);
RZL_BUILTIN(F_FileBinWriteByte);
// Text slots are a separate family from the binary ones above: besides opening by name they can be
// filled straight from a string, and they have an end-of-line test next to the end-of-file test.
RZL_BUILTIN(F_FileTextOpenFromString);
RZL_BUILTIN(F_FileTextOpenRead);
RZL_BUILTIN(F_FileTextOpenWrite);
RZL_BUILTIN(F_FileTextOpenAppend);
RZL_BUILTIN(F_FileTextClose);
RZL_BUILTIN(F_FileTextReadString);
RZL_BUILTIN(F_FileTextReadReal);
RZL_BUILTIN(F_FileTextReadln);
RZL_BUILTIN(F_FileTextEof);
RZL_BUILTIN(F_FileTextEoln);
RZL_BUILTIN(F_FileTextWriteString);
RZL_BUILTIN(F_FileTextWriteReal);
RZL_BUILTIN(F_FileTextWriteln);
// The legacy family mirrors the text one but works on a single current file, and it has neither an
// open-from-string nor an end-of-line test.
RZL_BUILTIN(F_FileOpenRead);
RZL_BUILTIN(F_FileOpenWrite);
RZL_BUILTIN(F_FileOpenAppend);
RZL_BUILTIN(F_FileClose);
RZL_BUILTIN(F_FileReadString);
RZL_BUILTIN(F_FileReadReal);
RZL_BUILTIN(F_FileReadln);
RZL_BUILTIN(F_FileEof);
RZL_BUILTIN(F_FileWriteString);
RZL_BUILTIN(F_FileWriteReal);
RZL_BUILTIN(F_FileWriteln);
// One directory listing serves these three; if a game leaves it open, File_CloseAll ends it when
// the game ends.
RZL_BUILTIN(F_FileFindFirst);
RZL_BUILTIN(F_FileFindNext);
RZL_BUILTIN(F_FileFindClose);
// File-system builtins.
RZL_BUILTIN(F_FileExists);
RZL_BUILTIN(F_FileDelete);
RZL_BUILTIN(F_FileRename);
RZL_BUILTIN(F_FileCopy);
RZL_BUILTIN(F_DirectoryExists);
RZL_BUILTIN(F_DirectoryCreate);
RZL_BUILTIN(F_DirectoryDestroy);
RZL_BUILTIN(F_FileAttributes);
RZL_BUILTIN(F_FilenameName);
RZL_BUILTIN(F_FilenamePath);
RZL_BUILTIN(F_FilenameDir);
RZL_BUILTIN(F_FilenameDrive);
RZL_BUILTIN(F_FilenameExt);
RZL_BUILTIN(F_FilenameChangeExt);
RZL_BUILTIN(F_ExecuteProgram);
RZL_BUILTIN(F_ExecuteShell);
RZL_BUILTIN(F_EnvironmentGetVariable);
// Parameters, zip and CSV.
RZL_BUILTIN(F_ParameterCount);
RZL_BUILTIN(F_ParameterString);
RZL_BUILTIN(F_ZipUnzip);
RZL_BUILTIN(F_LoadCsv);
