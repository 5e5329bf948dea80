// The runner's side of the variable target forms: which instances a target selects.
#pragma once

// Installs the walk, the object-existence test and the instance's object index into g_Services.
void VariableTargets_Install();
