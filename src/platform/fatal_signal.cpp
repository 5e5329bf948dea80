#include "platform/fatal_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<FatalSignalReport> g_report{nullptr};
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// A stack of its own, so that a stack overflow can still be reported.
alignas(16) char g_altStack[64 * 1024];
bool g_altStackSet = false;
// What the handler replaced, put back by FatalSignal_Uninstall.
struct sigaction g_previous[4];
bool g_installed = false;

uint32_t CodeOf(int signal) {
  switch (signal) {
    case SIGSEGV: return 0xC0000005u;
    case SIGILL: return 0xC000001Du;
    case SIGFPE: return 0xC0000094u;
    case SIGBUS: return 0xC0000006u;
    default: return 0xE0000000u;
  }
}

void Handler(int signal, siginfo_t* info, void*) {
  if (FatalSignalReport report = g_report.load()) report(CodeOf(signal), info != nullptr ? info->si_addr : nullptr);
  _exit(1);
}

}  // namespace

void FatalSignal_Install(FatalSignalReport report) {
  g_report.store(report);
  if (!g_altStackSet) {
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    g_altStackSet = sigaltstack(&stack, nullptr) == 0;
  }
  struct sigaction action {};
  action.sa_sigaction = &Handler;
  sigemptyset(&action.sa_mask);
  // A fault inside the report falls to the default action instead of looping.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], &action, g_installed ? nullptr : &g_previous[i]);
  }
  g_installed = true;
}

void FatalSignal_Uninstall() {
  g_report.store(nullptr);
  if (!g_installed) return;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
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
