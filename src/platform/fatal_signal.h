// Fatal signals (invalid memory access, illegal instruction, arithmetic fault, bus error): the
// runner's report is written and the process ends with exit code 1, as an unhandled exception does.
#pragma once
#include <cstdint>

// The report: the signal's exception code (0xC0000005 for an invalid access, 0xC000001D illegal
// instruction, 0xC0000094 division by zero, 0xC0000006 bus error) and the faulting address. It runs
// inside the signal handler on a stack of its own, so it writes with FatalSignal_Write only.
using FatalSignalReport = void (*)(uint32_t code, const void* address);

// Installs the handler for SIGSEGV, SIGBUS, SIGILL and SIGFPE. Calling again replaces the report.
void FatalSignal_Install(FatalSignalReport report);
// Puts back the dispositions the first install replaced.
void FatalSignal_Uninstall();
// Writes the text to standard output without buffering or allocation.
void FatalSignal_Write(const char* text);
