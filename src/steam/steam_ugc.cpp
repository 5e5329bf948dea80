// Workshop items: the service's callbacks, the item operations and the folders of installed items,
// which join the file layer's read whitelist (never the write one: a game may read an item, not
// change it). The one-shot answers live in steam_ugc_results.cpp.
#include <memory>
#include <string>
#include <vector>

#include "data/ds_builders.h"
#include "data/ds_list.h"
#include "data/file_layer.h"
#include "http/async_requests.h"
#include "steam/steam_binding.h"
#include "steam/steam_callbacks.h"
#include "steam/steam_services.h"
#include "steam/steam_ugc_results.h"
#include "runtime/console.h"

namespace {

// Gives scripts the workshop: making and editing items, subscribing, querying, downloading, and
// reading the files of installed items. Calls that finish later pass their library handle to a
// tracking function, whose request id goes back to the script; the others return their result
// directly. An edit runs from StartItemUpdate through the Set calls to SubmitItemUpdate, and a
// query from a Create call through its options to SendQuery, both carried by a 64-bit handle the
// script keeps. Item folders reach the read whitelist at Init, on an install notice, or when
// install info is asked for.
constexpr uint32_t kItemLegacy = 1u << 1;
constexpr uint32_t kItemInstalled = 1u << 2;
constexpr uint32_t kItemNeedsUpdate = 1u << 3;
constexpr uint32_t kItemDownloading = 1u << 4;
constexpr uint32_t kItemDownloadPending = 1u << 5;

// One flag of an item's state as a script's real. A state of 12 has bits 2 and 3 set, so
// kItemInstalled (4) and kItemNeedsUpdate (8) give 1 while kItemLegacy (2) gives 0.
double Bit(uint32_t state, uint32_t bit) { return (state & bit) != 0 ? 1 : 0; }

ISteamUGC* Ugc() { return Steam_Context().ugc; }

// Makes an installed item readable by the game. An item without install info is passed over here;
// its folder can still be added later, when OnInstalled runs for it.
void WhitelistItemFolder(PublishedFileId_t item) {
  ISteamUGC* ugc = Ugc();
  if (ugc == nullptr) return;
  const uint32_t state = ugc->GetItemState(item);
  uint64_t size = 0;
  uint32_t stamp = 0;
  char folder[1024] = {};
  if (!ugc->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp)) return;
  folder[sizeof folder - 1] = '\0';
  // A legacy item reports its file: its folder is what the game reads.
  const std::string path = (state & kItemLegacy) != 0 ? File_GetPath(folder) : std::string(folder);
  // The same item can come through here several times, from Init, OnInstalled and
  // SteamUGC_GetItemInstallInfo, so a folder already listed is not added again.
  if (path.empty() || FileWhitelist_Contains(FileWhitelistKind::Read, path.c_str())) return;
  DebugConsole.Output("Adding Workshop Item to whitelist: %s\n", path.c_str());
  FileWhitelist_Add(FileWhitelistKind::Read, path.c_str(), true);
}

// Builds the event map with the item's id as a 64-bit integer: a real holds whole numbers exactly
// only up to 2^53, and published file ids span 64 bits.
void PostItem(const char* eventType, PublishedFileId_t item) {
  const int32_t map = CreateDsMap(1, "event_type", 0.0, eventType);
  DsMapAddInt64(map, "published_file_id", static_cast<int64_t>(item));
  Async_PostMapEvent(map, kSteamAsyncEvent);
}

// Turns the library's unprompted notices into events for the game. Each handler first compares the
// record's application id with the running one, so items of other applications cause no event and
// no whitelist entry.
class CUGCCallbacks {
 public:
  CUGCCallbacks()
      : subscribed_(this, &CUGCCallbacks::OnSubscribed),
        unsubscribed_(this, &CUGCCallbacks::OnUnsubscribed),
        installed_(this, &CUGCCallbacks::OnInstalled) {}

 private:
  void OnSubscribed(RemoteStoragePublishedFileSubscribed_t* r) {
    if (r->appId != Steam_AppId()) return;
    DebugConsole.Output("Steam UGC - an item was subscribed (%llu)\n",
                        static_cast<unsigned long long>(r->publishedFileId));
    PostItem("ugc_item_subscribed", r->publishedFileId);
  }
  void OnUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* r) {
    if (r->appId != Steam_AppId()) return;
    DebugConsole.Output("Steam UGC - an item was unsubscribed (%llu)\n",
                        static_cast<unsigned long long>(r->publishedFileId));
    PostItem("ugc_item_unsubscribed", r->publishedFileId);
  }
  void OnInstalled(ItemInstalled_t* r) {
    if (r->appId != Steam_AppId()) return;
    DebugConsole.Output("SteamUGC - an item was installed (%llx)\n",
                        static_cast<unsigned long long>(r->publishedFileId));
    // The folder is listed before the event is posted, so a game that opens the item's files in
    // its event handler finds them readable.
    WhitelistItemFolder(r->publishedFileId);
    PostItem("ugc_item_installed", r->publishedFileId);
  }

  SteamCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> subscribed_;
  SteamCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> unsubscribed_;
  SteamCallback<CUGCCallbacks, ItemInstalled_t> installed_;
};

std::unique_ptr<CUGCCallbacks> g_callbacks;

double Flag(bool b) { return b ? 1 : 0; }

// A destination inside the save area: relative, without "\" and without a ".." part.
bool DestinationStaysInSaveArea(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '/') return false;
  const std::string text = name;
  // The colon is refused as well, since on Windows a prefix such as "C:" names a drive instead of
  // a place below the save root.
  if (text.find('\\') != std::string::npos || text.find(':') != std::string::npos) return false;
  size_t start = 0;
  // Checks the name one part at a time. For "a/../b" the second part runs from 2 to 4, has length
  // 2 and equals "..", so the name is refused; "a..b" is a single part of length 4 and passes. The
  // last part has no "/" after it, so its end is the end of the text, which also catches "a/..".
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end - start == 2 && text.compare(start, 2, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

void Steam_UGC_Init() {
  // Registered ahead of the scan below and kept even when the interface turns out to be null;
  // Steam_UGC_Shutdown releases it.
  g_callbacks = std::make_unique<CUGCCallbacks>();
  if (Steam_LoggedOn()) {
    DebugConsole.Output("Logged in steam user id %llu\n",
                        static_cast<unsigned long long>(Steam_Context().user->GetSteamID()));
  }
  ISteamUGC* ugc = Ugc();
  if (ugc == nullptr) {
    DebugConsole.Output("SteamUGC is NULL, stopping init\n");
    return;
  }
  const uint32_t count = ugc->GetNumSubscribedItems();
  DebugConsole.Output("Found %d subscribed items\n", static_cast<int32_t>(count));
  if (count == 0) return;
  std::vector<PublishedFileId_t> items(count);
  const uint32_t read = ugc->GetSubscribedItems(items.data(), count);
  // Bounded by both numbers: read may be smaller than count, leaving unfilled entries, and must
  // not carry the loop past the vector if it is larger.
  for (uint32_t i = 0; i < read && i < count; ++i) WhitelistItemFolder(items[i]);
}

void Steam_UGC_Shutdown() { g_callbacks.reset(); }

// Starts the creation and returns the request id under which the answer will arrive, or -1 when
// there is no interface.
double SteamUGC_CreateItem(int32_t consumerApp, int32_t fileType) {
  if (Ugc() == nullptr) return -1;
  return SteamUGC_Track(UgcAnswer::CreateItem, Ugc()->CreateItem(static_cast<AppId_t>(consumerApp), fileType));
}

int64_t SteamUGC_StartItemUpdate(int32_t consumerApp, int64_t item) {
  if (Ugc() == nullptr) return 0;
  // The unsigned handle travels through the script as a signed number and is cast back by the
  // later calls with the same bits. A handle with its top bit set shows as negative, but still
  // comes back unchanged.
  return static_cast<int64_t>(Ugc()->StartItemUpdate(static_cast<AppId_t>(consumerApp), static_cast<uint64_t>(item)));
}

double SteamUGC_SetItemTitle(int64_t update, const char* title) {
  // The interface test comes first in the condition, so the library is not called on null. A
  // missing interface and a refusal by the library both answer 0; the other one-line setters below
  // work the same way.
  return Flag(Ugc() != nullptr && Ugc()->SetItemTitle(static_cast<uint64_t>(update), title));
}
double SteamUGC_SetItemDescription(int64_t update, const char* description) {
  return Flag(Ugc() != nullptr && Ugc()->SetItemDescription(static_cast<uint64_t>(update), description));
}
double SteamUGC_SetItemVisibility(int64_t update, int32_t visibility) {
  return Flag(Ugc() != nullptr && Ugc()->SetItemVisibility(static_cast<uint64_t>(update), visibility));
}

double SteamUGC_SetItemTags(int64_t update, const std::vector<std::string>& tags) {
  if (Ugc() == nullptr || tags.empty()) return 0;
  std::vector<const char*> texts;
  // The array borrows the characters of the strings in tags, which stay in place for the length of
  // the call.
  for (const std::string& t : tags) texts.push_back(t.c_str());
  return Flag(Ugc()->SetItemTags(static_cast<uint64_t>(update), texts.data(), static_cast<int32_t>(texts.size())));
}

double SteamUGC_SetItemContent(int64_t update, const char* folder) {
  char path[1024];
  LoadSave_GetSavePath(path, sizeof path, folder);
  // The save area wins over the program folder when both hold the directory. An empty path counts
  // as not found, and the second lookup reuses the same buffer, so path ends up naming the
  // directory that was found.
  if (path[0] == '\0' || !Directory_Exists(path)) {
    LoadSave_GetBundlePath(path, sizeof path, folder);
    if (path[0] == '\0' || !Directory_Exists(path)) {
      DebugConsole.Output("ERROR:failed to find content directory %s\n", folder);
      return 0;
    }
  }
  DebugConsole.Output("Found content directory: %s\n", path);
  if (Ugc() == nullptr) return 0;
  const bool result = Ugc()->SetItemContent(static_cast<uint64_t>(update), path);
  DebugConsole.Output("SetItemContent result=%d\n", result ? 1 : 0);
  return Flag(result);
}

double SteamUGC_SetItemPreview(int64_t update, const char* file) {
  // Uses the same order as the content folder: the save area first, then the program folder.
  const std::string path = Steam_LocalFilePath(file);
  if (path.empty()) {
    DebugConsole.Output("ERROR:failed to find preview file %s\n", file);
    return 0;
  }
  DebugConsole.Output("found preview file: %s\n", path.c_str());
  if (Ugc() == nullptr) return 0;
  const bool result = Ugc()->SetItemPreview(static_cast<uint64_t>(update), path.c_str());
  DebugConsole.Output("SetItemPreview result=%d\n", result ? 1 : 0);
  return Flag(result);
}

double SteamUGC_SubmitItemUpdate(int64_t update, const char* changeNote) {
  if (Ugc() == nullptr) return -1;
  // Sends off what the Set calls gathered under this handle, so they have to come before it.
  return SteamUGC_Track(UgcAnswer::SubmitItemUpdate, Ugc()->SubmitItemUpdate(static_cast<uint64_t>(update), changeNote));
}

// Reports how far a submitted update has come. The answer is 1 whenever the interface exists,
// whatever the status, so a script has to read the map to learn the state; a negative mapId skips
// the map.
double SteamUGC_GetItemUpdateProgress(int64_t update, int32_t mapId) {
  if (Ugc() == nullptr) return 0;
  uint64_t processed = 0, total = 0;
  const int32_t status = Ugc()->GetItemUpdateProgress(static_cast<uint64_t>(update), &processed, &total);
  if (mapId >= 0) {
    static constexpr const char* kStatus[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                              "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
    DsMapClear(mapId);
    DsMapAddReal(mapId, "status_code", status);
    // The range test keeps the index inside the six-entry table: status 3 gives
    // "UploadingContent", while 6 or -1 gives "unknown".
    DsMapAddString(mapId, "status_string", status >= 0 && status <= 5 ? kStatus[status] : "unknown");
    DsMapAddReal(mapId, "bytes_processed", static_cast<double>(processed));
    DsMapAddReal(mapId, "bytes_total", static_cast<double>(total));
  }
  return 1;
}

double SteamUGC_SubscribeItem(int64_t item) {
  if (Ugc() == nullptr) return -1;
  return SteamUGC_Track(UgcAnswer::Subscribe, Ugc()->SubscribeItem(static_cast<uint64_t>(item)));
}

double SteamUGC_UnsubscribeItem(int64_t item) {
  if (Ugc() == nullptr) return -1;
  return SteamUGC_Track(UgcAnswer::Unsubscribe, Ugc()->UnsubscribeItem(static_cast<uint64_t>(item)));
}

double SteamUGC_NumSubscribedItems() { return Ugc() != nullptr ? Ugc()->GetNumSubscribedItems() : 0; }

double SteamUGC_GetSubscribedItems(int32_t listId) {
  if (listId < 0 || Ugc() == nullptr) return 0;
  // Cleared only after the checks above, so a call without an interface leaves the list as it was,
  // while having no subscriptions leaves it empty.
  DsListClear(listId);
  const uint32_t count = Ugc()->GetNumSubscribedItems();
  if (count == 0) return 0;
  std::vector<PublishedFileId_t> items(count);
  // The second call may report a different number than the first; the smaller one keeps the loop
  // inside the vector and is also the count returned.
  const uint32_t read = std::min(Ugc()->GetSubscribedItems(items.data(), count), count);
  for (uint32_t i = 0; i < read; ++i) DsListAddInt64(listId, static_cast<int64_t>(items[i]));
  return read;
}

double SteamUGC_GetItemInstallInfo(int64_t item, int32_t mapId) {
  if (Ugc() == nullptr) return 0;
  const PublishedFileId_t id = static_cast<uint64_t>(item);
  const uint32_t state = Ugc()->GetItemState(id);
  uint64_t size = 0;
  uint32_t stamp = 0;
  char folder[512] = {};
  const bool ok = Ugc()->GetItemInstallInfo(id, &size, folder, sizeof folder, &stamp);
  folder[sizeof folder - 1] = '\0';
  if (mapId >= 0) {
    // Cleared even when the query failed, so the script sees an empty map and not the entries of
    // an earlier item.
    DsMapClear(mapId);
    if (ok) {
      DsMapAddReal(mapId, "size_on_disk", static_cast<double>(size));
      DsMapAddReal(mapId, "legacy_item", Bit(state, kItemLegacy));
      // This is the path just as the library reports it. For a legacy item that is the file
      // itself, while the whitelist receives the folder holding it.
      DsMapAddString(mapId, "folder", folder);
    }
  }
  // Makes the folder readable before the script gets its path back, in case no earlier step has
  // listed it.
  if (ok) WhitelistItemFolder(id);
  return Flag(ok);
}

// Fills the map with download progress and state flags. Both depend on GetItemDownloadInfo: when
// it fails, the map is left empty, although the state was read too.
double SteamUGC_GetItemUpdateInfo(int64_t item, int32_t mapId) {
  if (Ugc() == nullptr) return 0;
  const PublishedFileId_t id = static_cast<uint64_t>(item);
  uint64_t downloaded = 0, total = 0;
  const bool ok = Ugc()->GetItemDownloadInfo(id, &downloaded, &total);
  const uint32_t state = Ugc()->GetItemState(id);
  if (mapId >= 0) {
    DsMapClear(mapId);
    if (ok) {
      DsMapAddReal(mapId, "needs_update", Bit(state, kItemNeedsUpdate));
      DsMapAddReal(mapId, "is_downloading", Bit(state, kItemDownloading));
      DsMapAddReal(mapId, "bytes_downloaded", static_cast<double>(downloaded));
      DsMapAddReal(mapId, "bytes_total", static_cast<double>(total));
      DsMapAddReal(mapId, "is_legacy", Bit(state, kItemLegacy));
      DsMapAddReal(mapId, "is_download_pending", Bit(state, kItemDownloadPending));
      DsMapAddReal(mapId, "is_installed", Bit(state, kItemInstalled));
    }
  }
  return Flag(ok);
}

double SteamUGC_RequestItemDetails(int64_t item, int32_t maxAgeSeconds) {
  if (Ugc() == nullptr) return -1;
  return SteamUGC_Track(UgcAnswer::ItemDetails,
                        Ugc()->RequestUGCDetails(static_cast<uint64_t>(item), static_cast<uint32_t>(maxAgeSeconds)));
}

int64_t SteamUGC_CreateQueryUser(int32_t listKind, int32_t matchKind, int32_t sortOrder, int32_t page) {
  if (Ugc() == nullptr || Steam_Context().user == nullptr) return 0;
  // The account id is the low 32 bits of the 64-bit Steam id, and the cast keeps just those:
  // 76561197960265729 gives 1.
  const AccountID_t account = static_cast<uint32_t>(Steam_Context().user->GetSteamID());
  return static_cast<int64_t>(Ugc()->CreateQueryUserUGCRequest(account, listKind, matchKind, sortOrder, 0,
                                                               Steam_AppId(), static_cast<uint32_t>(page)));
}

// Like the shorter form, but the caller names the account and both applications, so no logged-on
// user is needed to build the query. An account id above 2147483647 arrives as a negative number
// and regains its value in the cast.
int64_t SteamUGC_CreateQueryUserEx(int32_t listKind, int32_t matchKind, int32_t sortOrder, int32_t page,
                                   int32_t account, int32_t creatorApp, int32_t consumerApp) {
  if (Ugc() == nullptr) return 0;
  return static_cast<int64_t>(Ugc()->CreateQueryUserUGCRequest(
      static_cast<AccountID_t>(account), listKind, matchKind, sortOrder, static_cast<AppId_t>(creatorApp),
      static_cast<AppId_t>(consumerApp), static_cast<uint32_t>(page)));
}

int64_t SteamUGC_CreateQueryAll(int32_t queryKind, int32_t matchKind, int32_t page) {
  if (Ugc() == nullptr) return 0;
  // Passes 0 as the creator application and the running one as the consumer; the Ex form takes
  // both from the caller.
  return static_cast<int64_t>(
      Ugc()->CreateQueryAllUGCRequest(queryKind, matchKind, 0, Steam_AppId(), static_cast<uint32_t>(page)));
}

int64_t SteamUGC_CreateQueryAllEx(int32_t queryKind, int32_t matchKind, int32_t page, int32_t creatorApp,
                                  int32_t consumerApp) {
  if (Ugc() == nullptr) return 0;
  return static_cast<int64_t>(Ugc()->CreateQueryAllUGCRequest(queryKind, matchKind, static_cast<AppId_t>(creatorApp),
                                                              static_cast<AppId_t>(consumerApp),
                                                              static_cast<uint32_t>(page)));
}

// This and the following functions adjust a query that has been created but not yet sent, so they
// belong between a Create call and SteamUGC_SendQuery.
double SteamUGC_QuerySetCloudFileNameFilter(int64_t query, const char* name) {
  return Flag(Ugc() != nullptr && Ugc()->SetCloudFileNameFilter(static_cast<uint64_t>(query), name));
}
double SteamUGC_QuerySetMatchAnyTag(int64_t query, int32_t flag) {
  return Flag(Ugc() != nullptr && Ugc()->SetMatchAnyTag(static_cast<uint64_t>(query), flag != 0));
}
double SteamUGC_QuerySetSearchText(int64_t query, const char* text) {
  return Flag(Ugc() != nullptr && Ugc()->SetSearchText(static_cast<uint64_t>(query), text));
}
double SteamUGC_QuerySetRankedByTrendDays(int64_t query, int32_t days) {
  return Flag(Ugc() != nullptr &&
              Ugc()->SetRankedByTrendDays(static_cast<uint64_t>(query), static_cast<uint32_t>(days)));
}
double SteamUGC_QueryAddRequiredTag(int64_t query, const char* tag) {
  return Flag(Ugc() != nullptr && Ugc()->AddRequiredTag(static_cast<uint64_t>(query), tag));
}
double SteamUGC_QueryAddExcludedTag(int64_t query, const char* tag) {
  return Flag(Ugc() != nullptr && Ugc()->AddExcludedTag(static_cast<uint64_t>(query), tag));
}
double SteamUGC_QuerySetReturnLongDescription(int64_t query, int32_t flag) {
  return Flag(Ugc() != nullptr && Ugc()->SetReturnLongDescription(static_cast<uint64_t>(query), flag != 0));
}
double SteamUGC_QuerySetReturnTotalOnly(int64_t query, int32_t flag) {
  return Flag(Ugc() != nullptr && Ugc()->SetReturnTotalOnly(static_cast<uint64_t>(query), flag != 0));
}
double SteamUGC_QuerySetAllowCachedResponse(int64_t query, int32_t maxAgeSeconds) {
  return Flag(Ugc() != nullptr &&
              Ugc()->SetAllowCachedResponse(static_cast<uint64_t>(query), static_cast<uint32_t>(maxAgeSeconds)));
}

// Sends the query and returns the request id its results will carry, or -1 when there is no
// interface.
double SteamUGC_SendQuery(int64_t query) {
  if (Ugc() == nullptr) return -1;
  return SteamUGC_Track(UgcAnswer::Query, Ugc()->SendQueryUGCRequest(static_cast<uint64_t>(query)));
}

// Downloads through the remote storage interface, not the workshop one, so it depends on that
// interface alone. The destination is checked before the path is built, and a refused name starts
// no download.
double SteamUGC_Download(int64_t file, const char* destination) {
  ISteamRemoteStorage* storage = Steam_Context().remoteStorage;
  if (storage == nullptr || !DestinationStaysInSaveArea(destination)) return -1;
  char path[2048];
  const int written = std::snprintf(path, sizeof path, "%s%s", LoadSave_GetSaveRoot(), destination);
  // snprintf returns the length the whole path needs, so 2047 characters still fit with the
  // terminator and 2048 do not. A cut path would name a different file, hence the refusal.
  if (written < 0 || static_cast<size_t>(written) >= sizeof path) return -1;
  const SteamAPICall_t call = storage->UGCDownloadToLocation(static_cast<uint64_t>(file), path, 0);
  // The tracker is given the name relative to the save area, as the script wrote it, and not the
  // full path.
  return SteamUGC_TrackDownload(call, destination);
}
