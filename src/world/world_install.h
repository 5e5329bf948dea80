// The world's share of the process: what the runtime and the archive ask of objects, instances and
// timelines.
#pragma once

// The object and timeline name services, the instance queues' start-up slot, the object and
// timeline builtins, and the archive's OBJT and TMLN readers with their reset and free steps. Run
// once at start-up, before RunnerGlobals_Start.
void World_Install();
// The archive's share alone: the OBJT and TMLN readers and the object and timeline table steps.
void World_InstallArchiveReaders();
