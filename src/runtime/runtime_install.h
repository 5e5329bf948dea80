// The runtime's share of the process: its builtin groups.
#pragma once

void Runtime_Install();
