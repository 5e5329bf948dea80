// The sprite and background resource builtins (queries, settings, prefetch and flush, run-time
// creation, copies, deletion and saves).
#pragma once

void RegisterAssetFunctions();
// asset_get_index and asset_get_type.
void RegisterAssetLookupFunctions();
