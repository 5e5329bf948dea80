/*
 * Tracks every call-result handler from construction to destruction, so that an answer reaches
 * only the handler bound to its handle and the shutdown can find those still waiting.
 */
#include "steam/steam_callbacks.h"

#include <algorithm>
#include <vector>

namespace {

// The one-shot handlers waiting for their answer.
std::vector<SteamCallResult*>& Live() {
  static std::vector<SteamCallResult*> live;
  return live;
}

}  // namespace

SteamCallResult::SteamCallResult(int32_t id) {
  callbackId = id;
  callbackFlags = 0;
  Live().push_back(this);
}

SteamCallResult::~SteamCallResult() {
  Cancel();
  std::vector<SteamCallResult*>& live = Live();
  live.erase(std::find(live.begin(), live.end(), this));
}

void SteamCallResult::Bind(SteamAPICall_t call) {
  Cancel();
  call_ = call;
  if (call_ != 0) SteamBinding_RegisterCallResult(this, call_);
}

void SteamCallResult::Cancel() {
  if (call_ != 0) SteamBinding_UnregisterCallResult(this, call_);
  call_ = 0;
}

void SteamCallResult::Run(void* record, bool ioFailure, SteamAPICall_t call) {
  if (call != call_) return;
  // The library has answered this handle: it is no longer registered.
  if (OnResult(record, ioFailure)) return;
  delete this;
}

// Ends because each destructor takes its handler off the list. Handlers with another owner are
// listed too, so that owner must release them first or they are deleted twice.
void SteamCallResult_DeleteAll() {
  while (!Live().empty()) delete Live().back();
}
