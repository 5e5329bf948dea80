/*
 * Passes the rows of one record to the registries in a fixed order. The optional table-filling
 * hook runs before anything is handed in, and the optional start hook runs last, when the whole
 * record is registered.
 */
#include "archive/subsystem_loader.h"

#include "archive/archive.h"

void Subsystem_Load(const SubsystemRecord& record) {
  if (record.fillTables != nullptr) record.fillTables();
  for (const ChunkReaderRow& row : record.chunkReaders) Archive_SetChunkReader(row.tag, row.reader);
  for (const ResetStepRow& row : record.resetSteps) Archive_SetResetStep(row.step, row.reset);
  for (const BuiltinGroupRow& row : record.builtins) {
    // The row itself decides which of the two registrar lists it joins.
    if (row.late) {
      RZLFunctions_AddLateRegistrar(row.group, row.registrar);
    } else {
      RZLFunctions_AddRegistrar(row.group, row.registrar);
    }
  }
  for (const AssetRow& row : record.assets) {
    // Lookup and walk are independent: an asset kind may bring either, both or neither.
    if (row.lookup != nullptr) Constant_SetAssetLookup(row.kind, row.lookup);
    if (row.walk.count != nullptr) Constant_SetAssetTableWalk(row.kind, row.walk);
  }
  if (!record.variables.empty()) {
    BuiltinVariable_ProvideRows(record.variables.data(), static_cast<int32_t>(record.variables.size()));
  }
  for (const RunnerGlobalRow& row : record.globals) RunnerGlobals_SetEntry(row.slot, row.init, row.exit);
  for (GCRootMarker marker : record.gcRoots) GC_AddRootMarker(marker);
  Archive_SetLoadSteps(record.archiveSteps);
  if (record.start != nullptr) record.start();
}
