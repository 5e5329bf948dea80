#include "platform/fatal_signal.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// A stack of its own, so that a stack overflow can still be reported.
alignas(16) char g_altStack[64 * 1024];
bool g_altStackSet = false;
// What the handler replaced, put back by FatalSignal_Uninstall.
struct sigaction g_previous[4];
bool g_installed = false;

}  // namespace

void FatalSignal_Install(FatalSignalHandler handler) {
  if (!g_altStackSet) {
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    g_altStackSet = sigaltstack(&stack, nullptr) == 0;
  }
  struct sigaction action {};
  // The system calls the handler by the C calling convention, where FatalSignalInfo* and
  // siginfo_t* pass alike; FatalSignal_Address reads the record as what it is.
  action.sa_sigaction = reinterpret_cast<void (*)(int, siginfo_t*, void*)>(handler);
  sigemptyset(&action.sa_mask);
  // A fault inside the report falls to the default action instead of looping.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], &action, g_installed ? nullptr : &g_previous[i]);
  }
  g_installed = true;
}

void FatalSignal_Uninstall() {
  if (!g_installed) return;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}

uint32_t FatalSignal_Code(int signal) {
  switch (signal) {
    case SIGSEGV: return 0xC0000005u;
    case SIGILL: return 0xC000001Du;
    case SIGFPE: return 0xC0000094u;
    case SIGBUS: return 0xC0000006u;
    default: return 0xE0000000u;
  }
}

const void* FatalSignal_Address(const FatalSignalInfo* info) {
  return info != nullptr ? reinterpret_cast<const siginfo_t*>(info)->si_addr : nullptr;
}

void FatalSignal_Write(const char* text) {
  if (text == nullptr) return;
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

void FatalSignal_WriteHex(uint64_t value, int32_t minDigits) {
  char text[17];
  char* p = text + sizeof text;
  *--p = '\0';
  int32_t digits = 0;
  do {
    *--p = "0123456789abcdef"[value & 0xF];
    value >>= 4;
    ++digits;
  } while ((value != 0 || digits < minDigits) && p > text);
  FatalSignal_Write(p);
}

void FatalSignal_Exit() { _exit(1); }
