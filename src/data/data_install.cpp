#include "data/data_install.h"

#include "data/buffer_table.h"
#include "data/ds_builtins.h"
#include "data/file_builtins.h"
#include "runtime/builtin_kit.h"

void Data_Install() {
  RZLFunctions_AddRegistrar(kRZLFile, &File_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLDs, &Ds_RegisterFunctions);
  RZLFunctions_AddRegistrar(kRZLBuffers, &Buffer_RegisterFunctions);
}
