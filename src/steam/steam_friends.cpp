// Screenshots, the overlay, persona names and the plain user and application queries.
#include <memory>
#include <string>

#include "data/ds_builders.h"
#include "http/async_requests.h"
#include "steam/steam_binding.h"
#include "steam/steam_callbacks.h"
#include "steam/steam_services.h"
#include "runtime/console.h"

namespace {

// The event number the persona name map is posted under; the leaderboard events use the same
// value.
constexpr int32_t kSteamEvent = 69;

// Turns the library's screenshot request into a flag that Steam_TakeScreenshotRequested polls and
// clears. Two requests that arrive between polls count as one.
class ScreenshotCallbacks {
 public:
  ScreenshotCallbacks() : requested_(this, &ScreenshotCallbacks::OnRequested) {}
  bool flag = false;

 private:
  void OnRequested(ScreenshotRequested_t*) { flag = true; }
  // Built with the address of its owner, so the owner must stay where it is; the globals below
  // keep it on the heap through unique_ptr.
  SteamCallback<ScreenshotCallbacks, ScreenshotRequested_t> requested_;
};

// Remembers what the last overlay record said. Until a record arrives active is false, even when
// the overlay was opened before Steam_Friends_Init ran.
class CSteamFriendsCallbacks {
 public:
  CSteamFriendsCallbacks() : overlay_(this, &CSteamFriendsCallbacks::OnOverlay) {}
  bool active = false;

 private:
  void OnOverlay(GameOverlayActivated_t* record) {
    active = record->active != 0;
    DebugConsole.Output(active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
  }
  SteamCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> overlay_;
};

// Null before Init and after Shutdown; the polling functions answer 0 then.
std::unique_ptr<ScreenshotCallbacks> g_screenshots;
std::unique_ptr<CSteamFriendsCallbacks> g_friends;

// The position is the index Steam_ActivateOverlay accepts: 0 opens Friends, 5 opens Achievements.
// Its range check has the 5 written out, so it must change together with this list.
constexpr const char* kOverlayDialogs[] = {"Friends",  "Community",         "Players",
                                           "Settings", "OfficialGameGroup", "Achievements"};

// Building a std::string from a null pointer is undefined, so null becomes empty text here. The
// result is a copy that no longer depends on the library's memory.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

void Steam_Screenshots_Init() {
  // The receiver exists before the hook is set, so a request that follows the hook finds it.
  g_screenshots = std::make_unique<ScreenshotCallbacks>();
  if (ISteamScreenshots* s = Steam_Context().screenshots) s->HookScreenshots(true);
}
void Steam_Screenshots_Shutdown() { g_screenshots.reset(); }
void Steam_Friends_Init() { g_friends = std::make_unique<CSteamFriendsCallbacks>(); }
void Steam_Friends_Shutdown() { g_friends.reset(); }

double Steam_TakeScreenshotRequested() {
  if (g_screenshots == nullptr || !g_screenshots->flag) return 0;
  g_screenshots->flag = false;
  return 1;
}

double Steam_SendScreenshot(const char* file, int32_t width, int32_t height) {
  const std::string path = Steam_LocalFilePath(file);
  if (path.empty()) {
    DebugConsole.Output("steam_send_screenshot: failed to find file %s\n", file);
    return -1;
  }
  ISteamScreenshots* s = Steam_Context().screenshots;
  if (s == nullptr) return -1;
  return static_cast<double>(s->AddScreenshotToLibrary(path.c_str(), nullptr, width, height));
}

double Steam_IsOverlayEnabled() {
  ISteamUtils* utils = Steam_Context().utils;
  return utils != nullptr && utils->IsOverlayEnabled() ? 1 : 0;
}

double Steam_IsOverlayActivated() { return g_friends != nullptr && g_friends->active ? 1 : 0; }

double Steam_ActivateOverlay(int32_t index) {
  ISteamFriends* friends = Steam_Context().friends;
  if (friends == nullptr || index < 0 || index > 5) return 0;
  // The overlay calls report nothing back, so the 1 returned below means handed over, not shown.
  friends->ActivateGameOverlay(kOverlayDialogs[index]);
  return 1;
}

double Steam_ActivateOverlayBrowser(const char* url) {
  ISteamFriends* friends = Steam_Context().friends;
  if (friends == nullptr) return 0;
  friends->ActivateGameOverlayToWebPage(url);
  return 1;
}

double Steam_ActivateOverlayUser(const char* dialog, int64_t user) {
  ISteamFriends* friends = Steam_Context().friends;
  if (friends == nullptr) return 0;
  // The cast keeps the 64 bits, so an id that reads as negative in the signed type still names the
  // same user.
  friends->ActivateGameOverlayToUser(dialog, static_cast<CSteamID>(user));
  return 1;
}

double Steam_ActivateOverlayStore(int32_t app) {
  ISteamFriends* friends = Steam_Context().friends;
  if (friends == nullptr) return 0;
  friends->ActivateGameOverlayToStore(static_cast<AppId_t>(app), 0);
  return 1;
}

std::string Steam_PersonaName() {
  ISteamFriends* friends = Steam_Context().friends;
  return friends != nullptr ? Text(friends->GetPersonaName()) : "Unknown";
}

// Answers -1 without Steam. A name that is already known still travels in an event, and the caller
// matches the returned id with the map's id entry.
double Steam_RequestUserPersonaName(int64_t user) {
  ISteamFriends* friends = Steam_Context().friends;
  if (friends == nullptr) return -1;
  const CSteamID id = static_cast<CSteamID>(user);
  // True: the name must be fetched first, and the library reports it later.
  if (friends->RequestUserInformation(id, true)) return AsyncRequest_TakeId();
  const std::string name = Text(friends->GetFriendPersonaName(id));
  const int32_t requestId = AsyncRequest_TakeId();
  const int32_t map = CreateDsMap(3, "id", static_cast<double>(requestId), static_cast<const char*>(nullptr),
                                  "event_type", 0.0, "user_persona_name", "persona_name", 0.0, name.c_str());
  // Added as an integer because a double holds whole numbers exactly just up to 2^53, and a Steam
  // id is larger.
  DsMapAddInt64(map, "steamid", user);
  Async_PostMapEvent(map, kSteamEvent);
  return requestId;
}

double Steam_IsUserLoggedOn() { return Steam_LoggedOn() ? 1 : 0; }

int64_t Steam_UserSteamId() {
  ISteamUser* user = Steam_Context().user;
  return user != nullptr ? static_cast<int64_t>(user->GetSteamID()) : 0;
}

double Steam_UserAccountId() {
  ISteamUser* user = Steam_Context().user;
  // The account number is the low half of the id: 0x0110000100000005 gives 5.
  return user != nullptr ? static_cast<double>(static_cast<uint32_t>(user->GetSteamID())) : 0;
}

double Steam_ApplicationId() { return static_cast<double>(Steam_AppId()); }

std::string Steam_CurrentGameLanguage() {
  ISteamApps* apps = Steam_Context().apps;
  return apps != nullptr ? Text(apps->GetCurrentGameLanguage()) : "";
}

std::string Steam_AvailableLanguages() {
  ISteamApps* apps = Steam_Context().apps;
  return apps != nullptr ? Text(apps->GetAvailableGameLanguages()) : "";
}
