// The user-stats service: statistics and achievements, asked for at start, changed by the scripts
// and stored once per step while a change waits.
#include <cfloat>
#include <cmath>
#include <memory>

#include "steam/steam_binding.h"
#include "steam/steam_callbacks.h"
#include "steam/steam_services.h"
#include "runtime/console.h"

namespace {

// Lets scripts read and change Steam statistics and achievements, and sends the changes back in
// batches. Steam_UserStats_Init registers the callbacks and asks for the current values; until
// OnReceived sees a good answer for this game, Ready yields null and the operations leave the
// library alone. A setter the library accepts raises g_changed through Changed, and
// Steam_StoreStatsStep turns however many changes have gathered into one StoreStats call. Both
// flags are shared by the whole file, so Init and Shutdown each clear them.
class UserStatCallbacks {
 public:
  UserStatCallbacks()
      : stored_(this, &UserStatCallbacks::OnStored),
        achievementStored_(this, &UserStatCallbacks::OnAchievementStored),
        received_(this, &UserStatCallbacks::OnReceived) {}

 private:
  void OnReceived(UserStatsReceived_t* record);
  void OnStored(UserStatsStored_t* record);
  void OnAchievementStored(UserAchievementStored_t* record);

  SteamCallback<UserStatCallbacks, UserStatsStored_t> stored_;
  SteamCallback<UserStatCallbacks, UserAchievementStored_t> achievementStored_;
  SteamCallback<UserStatCallbacks, UserStatsReceived_t> received_;
};

bool g_received = false;
bool g_changed = false;
std::unique_ptr<UserStatCallbacks> g_callbacks;

// Opens the gate that Ready checks. A failed answer leaves g_received as it was, so it does not
// close a gate already open.
void UserStatCallbacks::OnReceived(UserStatsReceived_t* record) {
  // Another game's record must not mark this game's values as arrived.
  if (!Steam_IsOwnGameId(record->gameId)) return;
  if (record->result == kSteamResultOK) {
    DebugConsole.Output("Received stats and achievements from Steam\n");
    g_received = true;
  } else {
    DebugConsole.Output("RequestStats - failed: %d\n", record->result);
  }
}

void UserStatCallbacks::OnStored(UserStatsStored_t* record) {
  if (!Steam_IsOwnGameId(record->gameId)) return;
  if (record->result == kSteamResultOK) {
    DebugConsole.Output("StoreStats - success\n");
  } else if (record->result == kSteamResultInvalidParam) {
    DebugConsole.Output("StoreStats - some failed to validate\n");
  } else {
    DebugConsole.Output("Error storing stats\n");
  }
}

void UserStatCallbacks::OnAchievementStored(UserAchievementStored_t* record) {
  if (!Steam_IsOwnGameId(record->gameId)) return;
  DebugConsole.Output("achievement store SUCCESS\n");
}

// The interface, only once the statistics have arrived.
ISteamUserStats* Ready() { return g_received ? Steam_Context().userStats : nullptr; }

// A script's real as the library's single-precision value; beyond the float range it saturates
// rather than overflowing the conversion.
float Narrow(double value) {
  // Infinity has to be caught before the range tests, which would turn it into FLT_MAX. A finite
  // 1e300 passes on to the next test and becomes FLT_MAX.
  if (std::isinf(value) || std::isnan(value)) return static_cast<float>(value);
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

// A refused change leaves g_changed alone, so it neither starts a store nor cancels one that
// waits.
double Changed(bool ok) {
  if (ok) g_changed = true;
  return ok ? 1.0 : 0.0;
}

}  // namespace

void Steam_UserStats_Init() {
  // The callbacks must exist, and the flags be cleared, before RequestCurrentStats: its answer
  // needs a listener and must not be wiped afterwards.
  g_callbacks = std::make_unique<UserStatCallbacks>();
  Leaderboards_Init();
  g_received = false;
  g_changed = false;
  if (ISteamUserStats* stats = Steam_Context().userStats) stats->RequestCurrentStats();
}

void Steam_UserStats_Shutdown() {
  g_callbacks.reset();
  Leaderboards_Shutdown();
  g_received = false;
  g_changed = false;
}

void Steam_StoreStatsStep() {
  ISteamUserStats* stats = Ready();
  if (stats == nullptr || !g_changed) return;
  DebugConsole.Output("StoreStats called\n");
  // A false return keeps the flag set, so the next step tries again.
  g_changed = !stats->StoreStats();
}

bool Steam_StatsReceived() { return g_received; }
bool Steam_StatsChanged() { return g_changed; }

double Steam_SetAchievement(const char* name) {
  ISteamUserStats* stats = Ready();
  return stats != nullptr ? Changed(stats->SetAchievement(name)) : 0.0;
}

double Steam_GetAchievement(const char* name) {
  ISteamUserStats* stats = Ready();
  bool achieved = false;
  // An unknown name reads the same as a locked achievement: both give 0.
  return stats != nullptr && stats->GetAchievement(name, &achieved) && achieved ? 1.0 : 0.0;
}

double Steam_ClearAchievement(const char* name) {
  ISteamUserStats* stats = Ready();
  return stats != nullptr ? Changed(stats->ClearAchievement(name)) : 0.0;
}

double Steam_SetStatInt(const char* name, int32_t value) {
  ISteamUserStats* stats = Ready();
  // The int32_t argument picks the integer overload of SetStat; the float setter reaches the other
  // one through Narrow.
  return stats != nullptr ? Changed(stats->SetStat(name, value)) : 0.0;
}

double Steam_SetStatFloat(const char* name, double value) {
  ISteamUserStats* stats = Ready();
  return stats != nullptr ? Changed(stats->SetStat(name, Narrow(value))) : 0.0;
}

double Steam_SetStatAvgRate(const char* name, double count, double sessionLength) {
  ISteamUserStats* stats = Ready();
  return stats != nullptr ? Changed(stats->UpdateAvgRateStat(name, Narrow(count), sessionLength)) : 0.0;
}

double Steam_GetStatInt(const char* name) {
  ISteamUserStats* stats = Ready();
  int32_t value = 0;
  return stats != nullptr && stats->GetStat(name, &value) ? value : 0.0;
}

double Steam_GetStatFloat(const char* name) {
  ISteamUserStats* stats = Ready();
  float value = 0;
  return stats != nullptr && stats->GetStat(name, &value) ? value : 0.0;
}

void Steam_ResetAllStats(bool achievementsToo) {
  ISteamUserStats* stats = Ready();
  if (stats == nullptr) return;
  stats->ResetAllStats(achievementsToo);
  // The reset counts as a change, so the next step stores it.
  g_changed = true;
}
