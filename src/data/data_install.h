// The data structures', buffers' and files' share of the process: their builtin groups.
#pragma once

void Data_Install();
