// The Steam library as the runner sees it: the handle types, the answer records, the callback base
// the library dispatches through, the interfaces with the calls the runner makes, and the entry
// points bound by name from libsteam_api.so. Only what the runner calls is declared; the library
// (or a test's stand-in) serves these classes through their virtual tables.
#pragma once
#include <cstdint>

using CSteamID = uint64_t;
using SteamAPICall_t = uint64_t;
using HSteamUser = int32_t;
using HSteamPipe = int32_t;
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using UGCHandle_t = uint64_t;
using PublishedFileId_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
using ScreenshotHandle = uint32_t;
using AppId_t = uint32_t;
using AccountID_t = uint32_t;

// The value the result fields of the answer records hold on success.
constexpr int32_t kSteamResultOK = 1;
constexpr int32_t kSteamResultInvalidParam = 8;
// The stored score is replaced just when the new one is better by the board's sort order; the
// force value below replaces it regardless.
constexpr int32_t kSteamLeaderboardKeepBest = 1;
constexpr int32_t kSteamLeaderboardForceUpdate = 2;
// As a 32-bit mask, -1 has the bits of all platforms set.
constexpr int32_t kSteamRemoteStoragePlatformAll = -1;
// Counted in 32-bit words, not bytes: 64 words are 256 bytes. The leaderboard code sizes its
// detail arrays by it and passes it as detailsMax.
constexpr int32_t kSteamLeaderboardDetailsMax = 64;

// What the library calls back: Run without a call handle for callbacks, with one for call results.
class CCallbackBase {
 public:
  // The order of the virtual functions decides their places in the table through which the library
  // calls, so they must not be reordered and nothing may be added between them.
  virtual void Run(void* record) = 0;
  // When ioFailure is true the call itself failed, and the record must not be read as an answer.
  virtual void Run(void* record, bool ioFailure, SteamAPICall_t call) = 0;
  virtual int32_t GetCallbackSizeBytes() = 0;

 protected:
  // Not virtual, because a virtual destructor would add entries to the table. Protected, so that
  // nobody can delete a handler through this base.
  ~CCallbackBase() = default;

 public:
  // These two fields follow the table pointer directly. On a 64-bit Linux build they lie at
  // offsets 8 and 12, and a field put before them would shift both.
  uint8_t callbackFlags = 0;
  int32_t callbackId = 0;
};

// ---- Answer records (each with its callback id) ----
struct UserStatsReceived_t {
  // A static member takes no room in the record. Handlers register with the id through the record
  // type, so the id and the layout cannot be paired wrongly.
  static constexpr int32_t kCallbackId = 1101;
  uint64_t gameId;
  int32_t result;
  CSteamID user;
};
// Reports how a StoreStats call ended; it comes later than the bool which that call returns.
struct UserStatsStored_t {
  static constexpr int32_t kCallbackId = 1102;
  uint64_t gameId;
  int32_t result;
};
// One record per achievement. The name is held inside the record, so it has to be copied if it is
// needed after the callback.
struct UserAchievementStored_t {
  static constexpr int32_t kCallbackId = 1103;
  uint64_t gameId;
  bool groupAchievement;
  char achievementName[128];
  uint32_t currentProgress;
  uint32_t maxProgress;
};
// The handle has meaning when found is not 0; the find handler checks that before it stores the
// handle.
struct LeaderboardFindResult_t {
  static constexpr int32_t kCallbackId = 1104;
  SteamLeaderboard_t leaderboard;
  uint8_t found;
};
// Holds a handle to the rows, not the rows themselves. They are fetched singly through
// GetDownloadedLeaderboardEntry with indexes from 0 to entryCount - 1.
struct LeaderboardScoresDownloaded_t {
  static constexpr int32_t kCallbackId = 1105;
  SteamLeaderboard_t leaderboard;
  SteamLeaderboardEntries_t entries;
  int32_t entryCount;
};
// The two flags are separate: success 1 with scoreChanged 0 means that the upload was accepted and
// the older score kept.
struct LeaderboardScoreUploaded_t {
  static constexpr int32_t kCallbackId = 1106;
  uint8_t success;
  SteamLeaderboard_t leaderboard;
  int32_t score;
  uint8_t scoreChanged;
  int32_t globalRankNew;
  int32_t globalRankPrevious;
};
// One row of a download, not an answer record, so it has no callback id.
struct LeaderboardEntry_t {
  CSteamID user;
  int32_t globalRank;
  int32_t score;
  // The number of detail words. The words themselves go to the separate array given to
  // GetDownloadedLeaderboardEntry.
  int32_t details;
  UGCHandle_t ugc;
};
struct GameOverlayActivated_t {
  static constexpr int32_t kCallbackId = 331;
  uint8_t active;
};
// Has no fields to read: its arrival is the whole message. An empty struct still has a size of 1
// in C++.
struct ScreenshotRequested_t {
  static constexpr int32_t kCallbackId = 2302;
};
// Answers FileShare. The handle is what other calls, such as UGCDownloadToLocation, take to name
// the shared file.
struct RemoteStorageFileShareResult_t {
  static constexpr int32_t kCallbackId = 1307;
  int32_t result;
  UGCHandle_t file;
  char fileName[260];
};
// Answers PublishWorkshopFile with the id of the new item.
struct RemoteStoragePublishFileResult_t {
  static constexpr int32_t kCallbackId = 1309;
  int32_t result;
  PublishedFileId_t publishedFileId;
  bool userNeedsToAcceptWorkshopLegalAgreement;
};
// Has the same fields as the unsubscribe answer below but another callback id, so the two types
// cannot be merged.
struct RemoteStorageSubscribePublishedFileResult_t {
  static constexpr int32_t kCallbackId = 1313;
  int32_t result;
  PublishedFileId_t publishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
  static constexpr int32_t kCallbackId = 1315;
  int32_t result;
  PublishedFileId_t publishedFileId;
};
// Answers UGCDownloadToLocation. The size is a signed 32-bit count of bytes.
struct RemoteStorageDownloadUGCResult_t {
  static constexpr int32_t kCallbackId = 1317;
  int32_t result;
  UGCHandle_t file;
  AppId_t appId;
  int32_t sizeInBytes;
  char fileName[260];
  CSteamID owner;
};
// Unlike the subscribe answer above it has no result field: it tells of a subscription that has
// taken place, and appId says which application it concerns.
struct RemoteStoragePublishedFileSubscribed_t {
  static constexpr int32_t kCallbackId = 1321;
  PublishedFileId_t publishedFileId;
  AppId_t appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
  static constexpr int32_t kCallbackId = 1322;
  PublishedFileId_t publishedFileId;
  AppId_t appId;
};
// One item's details, as queries and detail requests report them.
struct SteamUGCDetails_t {
  // The text arrays alone come to 129 + 8000 + 1025 + 260 + 256 = 9670 bytes, so an array of these
  // is costly on the stack.
  PublishedFileId_t publishedFileId;
  int32_t result;
  int32_t fileType;
  AppId_t creatorAppId;
  AppId_t consumerAppId;
  // Room for 128 bytes of text and a terminator; tags likewise has room for 1024 and one.
  char title[129];
  char description[8000];
  CSteamID owner;
  uint32_t timeCreated;
  uint32_t timeUpdated;
  uint32_t timeAddedToUserList;
  int32_t visibility;
  bool banned;
  bool acceptedForUse;
  bool tagsTruncated;
  char tags[1025];
  UGCHandle_t file;
  UGCHandle_t previewFile;
  char fileName[260];
  int32_t fileSize;
  int32_t previewFileSize;
  char url[256];
  uint32_t votesUp;
  uint32_t votesDown;
  float score;
  uint32_t numChildren;
};
// The record gives counts and the query handle, not the items. They are read with
// GetQueryUGCResult before the handle is released.
struct SteamUGCQueryCompleted_t {
  static constexpr int32_t kCallbackId = 3401;
  UGCQueryHandle_t handle;
  int32_t result;
  // The items on this page, and so the bound for the index of GetQueryUGCResult;
  // totalMatchingResults also counts the other pages.
  uint32_t numResultsReturned;
  uint32_t totalMatchingResults;
  bool cachedData;
};
// Contains the item's details outright, so unlike a query answer it needs no further call to read
// them, and the record is over 9 KB.
struct SteamUGCRequestUGCDetailsResult_t {
  static constexpr int32_t kCallbackId = 3402;
  SteamUGCDetails_t details;
  bool cachedData;
};
// Answers CreateItem. The new item is still empty; its id goes to StartItemUpdate, which opens the
// way to fill it.
struct CreateItemResult_t {
  static constexpr int32_t kCallbackId = 3403;
  int32_t result;
  PublishedFileId_t publishedFileId;
  bool userNeedsToAcceptWorkshopLegalAgreement;
};
// Has no item id, so whoever submits the update has to remember which item it was for.
struct SubmitItemUpdateResult_t {
  static constexpr int32_t kCallbackId = 3404;
  int32_t result;
  bool userNeedsToAcceptWorkshopLegalAgreement;
};
// Names the application as well as the item, so a receiver can pass over installs for another
// application.
struct ItemInstalled_t {
  static constexpr int32_t kCallbackId = 3405;
  AppId_t appId;
  PublishedFileId_t publishedFileId;
};

// ---- Interfaces ----
using SteamWarningHook = void (*)(int32_t severity, const char* text);

// As with the other interfaces here, calls go by position in the virtual table, so moving a
// declaration changes which function a call reaches.
class ISteamUser {
 public:
  virtual bool BLoggedOn() = 0;
  // The full 64-bit id; Steam_UserAccountId takes its low 32 bits.
  virtual CSteamID GetSteamID() = 0;

 protected:
  // Protected in each interface: the objects belong to the library, and this makes deleting one
  // through its pointer a compile error.
  ~ISteamUser() = default;
};

class ISteamFriends {
 public:
  virtual const char* GetPersonaName() = 0;
  // May have no name ready for a user not yet known locally; RequestUserInformation tells whether
  // it must be fetched first.
  virtual const char* GetFriendPersonaName(CSteamID user) = 0;
  // The overlay calls return void, so a caller cannot learn from them whether the overlay opened.
  virtual void ActivateGameOverlay(const char* dialog) = 0;
  virtual void ActivateGameOverlayToUser(const char* dialog, CSteamID user) = 0;
  virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
  virtual void ActivateGameOverlayToStore(AppId_t app, int32_t flag) = 0;
  // True when the information must first be fetched (an answer follows later).
  virtual bool RequestUserInformation(CSteamID user, bool nameOnly) = 0;

 protected:
  ~ISteamFriends() = default;
};

class ISteamUtils {
 public:
  virtual AppId_t GetAppID() = 0;
  virtual bool IsOverlayEnabled() = 0;

 protected:
  ~ISteamUtils() = default;
};

// Stats and achievements answer at once through bools, while the leaderboard calls return a call
// handle whose answer record arrives later.
class ISteamUserStats {
 public:
  // True means that the request was sent; the values are ready when UserStatsReceived_t arrives.
  virtual bool RequestCurrentStats() = 0;
  // The pointer's type picks the overload, and it must match the type the stat was defined with.
  virtual bool GetStat(const char* name, int32_t* value) = 0;
  virtual bool GetStat(const char* name, float* value) = 0;
  virtual bool SetStat(const char* name, int32_t value) = 0;
  // A call with a double does not compile, because int32_t and float are equally good conversions;
  // the caller has to cast.
  virtual bool SetStat(const char* name, float value) = 0;
  virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  // Values set before this are held locally; this call sends them on.
  virtual bool StoreStats() = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  // Sort method and display type matter when the board has to be created. The answer is the same
  // record type as for FindLeaderboard.
  virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
  virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
  virtual const char* GetLeaderboardName(SteamLeaderboard_t leaderboard) = 0;
  virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t leaderboard, int32_t request, int32_t start,
                                                    int32_t end) = 0;
  // Fills one row and up to detailsMax words of details, so the array must have room for that
  // many.
  virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                             LeaderboardEntry_t* entry, int32_t* details, int32_t detailsMax) = 0;
  // detailsCount is a number of words, not bytes.
  virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t leaderboard, int32_t method, int32_t score,
                                                const int32_t* details, int32_t detailsCount) = 0;

 protected:
  ~ISteamUserStats() = default;
};

class ISteamApps {
 public:
  virtual const char* GetCurrentGameLanguage() = 0;
  virtual const char* GetAvailableGameLanguages() = 0;

 protected:
  ~ISteamApps() = default;
};

// File reads and writes finish within the call; FileShare, UGCDownloadToLocation and
// PublishWorkshopFile return a call handle and answer later.
class ISteamRemoteStorage {
 public:
  virtual bool FileWrite(const char* name, const void* data, int32_t length) = 0;
  // Returns the number of bytes read, and length is the room in data; GetFileSize gives the size
  // to allocate beforehand.
  virtual int32_t FileRead(const char* name, void* data, int32_t length) = 0;
  // Takes the file out of the cloud but leaves the local copy, whereas FileDelete removes both.
  virtual bool FileForget(const char* name) = 0;
  virtual bool FileDelete(const char* name) = 0;
  virtual SteamAPICall_t FileShare(const char* name) = 0;
  virtual bool SetSyncPlatforms(const char* name, int32_t platforms) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual int32_t GetFileSize(const char* name) = 0;
  virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
  // The user's account and the application each have their own switch, and files are synchronised
  // when both are on.
  virtual bool IsCloudEnabledForAccount() = 0;
  virtual bool IsCloudEnabledForApp() = 0;
  virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) = 0;
  // The tags are a plain array with tagCount as its length, so no closing null pointer is needed.
  virtual SteamAPICall_t PublishWorkshopFile(const char* file, const char* previewFile, AppId_t consumerApp,
                                             const char* title, const char* description, int32_t visibility,
                                             const char* const* tags, int32_t tagCount, int32_t fileType) = 0;

 protected:
  ~ISteamRemoteStorage() = default;
};

class ISteamScreenshots {
 public:
  virtual ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                                  int32_t height) = 0;
  // Once hooked, a screenshot request reaches the program as ScreenshotRequested_t, and the
  // program has to supply the picture itself.
  virtual void HookScreenshots(bool hook) = 0;

 protected:
  ~ISteamScreenshots() = default;
};

// Works through two kinds of handle. A query is created, given its filters, sent, read and
// released; an update is started, given its fields and submitted. Filters and fields have to be
// set before the send or submit.
class ISteamUGC {
 public:
  // Takes the 32-bit account number, not the 64-bit id, so the caller passes the low half.
  virtual UGCQueryHandle_t CreateQueryUserUGCRequest(AccountID_t account, int32_t listKind, int32_t matchKind,
                                                     int32_t sortOrder, AppId_t creatorApp, AppId_t consumerApp,
                                                     uint32_t page) = 0;
  virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryKind, int32_t matchKind, AppId_t creatorApp,
                                                    AppId_t consumerApp, uint32_t page) = 0;
  virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) = 0;
  // Valid after SteamUGCQueryCompleted_t has arrived and until the query is released.
  virtual bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
  // Needed for queries that were created but not sent as well, since the handle holds resources in
  // the library.
  virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) = 0;
  virtual bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) = 0;
  virtual bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) = 0;
  virtual bool SetReturnLongDescription(UGCQueryHandle_t query, bool on) = 0;
  virtual bool SetReturnTotalOnly(UGCQueryHandle_t query, bool on) = 0;
  virtual bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) = 0;
  virtual bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* name) = 0;
  virtual bool SetMatchAnyTag(UGCQueryHandle_t query, bool on) = 0;
  virtual bool SetSearchText(UGCQueryHandle_t query, const char* text) = 0;
  virtual bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) = 0;
  virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) = 0;
  virtual SteamAPICall_t CreateItem(AppId_t consumerApp, int32_t fileType) = 0;
  // Returns an update handle at once and sends nothing yet; the SetItem calls collect changes
  // under it.
  virtual UGCUpdateHandle_t StartItemUpdate(AppId_t consumerApp, PublishedFileId_t item) = 0;
  virtual bool SetItemTitle(UGCUpdateHandle_t update, const char* title) = 0;
  virtual bool SetItemDescription(UGCUpdateHandle_t update, const char* description) = 0;
  virtual bool SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility) = 0;
  virtual bool SetItemTags(UGCUpdateHandle_t update, const char* const* tags, int32_t count) = 0;
  virtual bool SetItemContent(UGCUpdateHandle_t update, const char* folder) = 0;
  virtual bool SetItemPreview(UGCUpdateHandle_t update, const char* file) = 0;
  // Sends the collected changes. SubmitItemUpdateResult_t tells later how it went.
  virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* changeNote) = 0;
  virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) = 0;
  virtual SteamAPICall_t SubscribeItem(PublishedFileId_t item) = 0;
  virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) = 0;
  virtual uint32_t GetNumSubscribedItems() = 0;
  // The room in items is max; the return value says how many ids were written.
  // GetNumSubscribedItems gives the size to allocate.
  virtual uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t max) = 0;
  // Returns a set of bit flags, so test single bits instead of comparing the whole value.
  virtual uint32_t GetItemState(PublishedFileId_t item) = 0;
  // The folder path is written into the caller's buffer of folderSize bytes, and the other values
  // through the pointers.
  virtual bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                  uint32_t* timeStamp) = 0;
  virtual bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) = 0;

 protected:
  ~ISteamUGC() = default;
};

// Interfaces the runner acquires and keeps but never calls.
class ISteamMatchmaking;
// Declared without a body, which is enough to hold a pointer; calling a method on one would not
// compile.
class ISteamMatchmakingServers;
class ISteamNetworking;
class ISteamHTTP;
class ISteamUnifiedMessages;
class ISteamController;
class ISteamAppList;
class ISteamMusic;
class ISteamMusicRemote;
class ISteamHTMLSurface;
class ISteamInventory;
class ISteamVideo;

// Hands out the other interfaces. The version text says which layout the caller was built for, so
// it has to agree with the class declared here.
class ISteamClient {
 public:
  virtual ISteamUser* GetISteamUser(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamFriends* GetISteamFriends(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  // Takes the pipe but no user, unlike the other getters.
  virtual ISteamUtils* GetISteamUtils(HSteamPipe pipe, const char* version) = 0;
  virtual ISteamMatchmaking* GetISteamMatchmaking(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamMatchmakingServers* GetISteamMatchmakingServers(HSteamUser user, HSteamPipe pipe,
                                                                const char* version) = 0;
  virtual ISteamUserStats* GetISteamUserStats(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamApps* GetISteamApps(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamNetworking* GetISteamNetworking(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamRemoteStorage* GetISteamRemoteStorage(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamScreenshots* GetISteamScreenshots(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamHTTP* GetISteamHTTP(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamUnifiedMessages* GetISteamUnifiedMessages(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamController* GetISteamController(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamUGC* GetISteamUGC(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamAppList* GetISteamAppList(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamMusic* GetISteamMusic(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamMusicRemote* GetISteamMusicRemote(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamHTMLSurface* GetISteamHTMLSurface(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamInventory* GetISteamInventory(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamVideo* GetISteamVideo(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  // The hook is a plain function pointer, so it cannot carry an object of its own.
  virtual void SetWarningMessageHook(SteamWarningHook hook) = 0;

 protected:
  ~ISteamClient() = default;
};

// ---- Entry points, bound by these names ----
using SteamApiInitFn = bool (*)();
using SteamApiInitSafeFn = bool (*)();
using SteamClientFn = ISteamClient* (*)();
using SteamApiRunCallbacksFn = void (*)();
using SteamApiShutdownFn = void (*)();
using SteamApiGetHSteamUserFn = HSteamUser (*)();
using SteamApiGetHSteamPipeFn = HSteamPipe (*)();
using SteamApiRegisterCallbackFn = void (*)(CCallbackBase* callback, int32_t callbackId);
using SteamApiUnregisterCallbackFn = void (*)(CCallbackBase* callback);
using SteamApiRegisterCallResultFn = void (*)(CCallbackBase* callback, SteamAPICall_t call);
using SteamApiUnregisterCallResultFn = void (*)(CCallbackBase* callback, SteamAPICall_t call);
