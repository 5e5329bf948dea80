#include "platform/stop_signal.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>

namespace {

volatile sig_atomic_t g_requested = 0;
constexpr int kSignals[] = {SIGTERM, SIGINT};
struct sigaction g_previous[2];
bool g_installed = false;

void Handler(int) { g_requested = 1; }

}  // namespace

void StopSignal_Install() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  g_requested = 0;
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

void StopSignal_Uninstall() {
  if (!g_installed) return;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}

bool StopSignal_Requested() { return g_requested != 0; }
