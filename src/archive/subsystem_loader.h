// Hands one library's record to the registries: the one caller of each of them in src/.
#pragma once
#include "runtime/subsystem_record.h"

// Fills the record's tables, then hands in its chunk readers, reset steps, builtin registrars,
// asset lookups and walks, builtin variables, runner globals and collector roots, then runs its
// start. Loading a record twice changes nothing the first load did not.
void Subsystem_Load(const SubsystemRecord& record);
