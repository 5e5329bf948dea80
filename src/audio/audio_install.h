// Plugs the audio subsystem into the runner: the interface table, the chunk readers of SOND, AUDO
// and AGRP, and the builtin registrar.
#pragma once

void Audio_Install();
