/*
 * Constant tables of function pointers reached through one record, so nothing here runs until a
 * reader of the record calls a registrar or the root marker.
 */
#include "data/data_install.h"

#include "data/buffer_table.h"
#include "data/ds_builtins.h"
#include "data/file_builtins.h"
#include "runtime/builtin_kit.h"

namespace {
constexpr BuiltinGroupRow kBuiltins[] = {
    {kRZLFile, &File_RegisterFunctions},
    {kRZLDs, &Ds_RegisterFunctions},
    {kRZLBuffers, &Buffer_RegisterFunctions},
};
constexpr GCRootMarker kRoots[] = {&Ds_GCMarkRoots};
}  // namespace

const SubsystemRecord kDataSubsystem = {
    .name = "data",
    .builtins = kBuiltins,
    .gcRoots = kRoots,
};
