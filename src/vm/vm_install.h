// The interpreter's one install: fills g_VM.
#pragma once

void VM_Install();
