// Fatal signals (invalid memory access, illegal instruction, arithmetic fault, bus error): the
// caller's handler writes its report and ends the process with exit code 1, as an unhandled
// exception does.
#pragma once
#include <cstdint>

// The system's record of the fault, read only through FatalSignal_Address.
struct FatalSignalInfo;
// The handler goes straight to the system, which calls it inside the signal on a stack of its own:
// it may call only the FatalSignal_* functions below (no allocation, no stdio, no locks) and ends
// with FatalSignal_Exit.
using FatalSignalHandler = void (*)(int signal, FatalSignalInfo* info, void* context);

// Hands the handler to the system for SIGSEGV, SIGBUS, SIGILL and SIGFPE; calling again replaces it.
void FatalSignal_Install(FatalSignalHandler handler);
// Puts back the dispositions the first install replaced.
void FatalSignal_Uninstall();

// The signal's exception code: 0xC0000005 invalid access, 0xC000001D illegal instruction,
// 0xC0000094 division by zero, 0xC0000006 bus error.
uint32_t FatalSignal_Code(int signal);
// The faulting address, or null.
const void* FatalSignal_Address(const FatalSignalInfo* info);
// Writes the text to standard output without buffering or allocation.
void FatalSignal_Write(const char* text);
// Writes the value in lower-case hexadecimal, at least minDigits digits (zeros in front).
void FatalSignal_WriteHex(uint64_t value, int32_t minDigits);
// Ends the process with exit code 1 at once.
[[noreturn]] void FatalSignal_Exit();
