#include "platform/stop_signal.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>

std::atomic<int> g_StopSignalState{0};

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
struct sigaction g_previous[2];
bool g_installed = false;
bool g_earlyOnly = false;  // only the early install has run: its request counts

void Handler(int) { g_StopSignalState.store(1, std::memory_order_relaxed); }

void InstallHandlers() {
  struct sigaction action {};
  action.sa_handler = &Handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigset_t stops;
  sigemptyset(&stops);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], &action, g_installed ? nullptr : &g_previous[i]);
    sigaddset(&stops, kSignals[i]);
  }
  // A mask inherited blocked would hold every stop back; one that came meanwhile arrives now.
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
  g_installed = true;
}

}  // namespace

void StopSignal_InstallEarly() {
  InstallHandlers();
  g_earlyOnly = true;
}

void StopSignal_Install() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const bool keep = g_earlyOnly && StopSignal_Requested();
  g_earlyOnly = false;
  // A stop that came already keeps the default action for the next one.
  if (keep) return;
  g_StopSignalState.store(0, std::memory_order_relaxed);
  InstallHandlers();
}

void StopSignal_Settle() {
  int requested = 1;
  g_StopSignalState.compare_exchange_strong(requested, 2, std::memory_order_relaxed);
}

void StopSignal_Uninstall() {
  if (!g_installed) return;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
  g_earlyOnly = false;
}
