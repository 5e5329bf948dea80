// Cloud files and the older publish to the workshop built on them: the file and its preview are
// shared first, one publish at a time, and published once every share has succeeded.
#include <cstring>
#include <memory>
#include <string>

#include "data/file_layer.h"
#include "steam/steam_binding.h"
#include "steam/steam_callbacks.h"
#include "steam/steam_services.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

// The one publish under way. It outlives the builtin call that began it because the publish itself
// is sent from a later callback: pending counts the shares still unanswered, and shareFailed
// remembers a failure until the last of them is in.
struct PublishState {
  bool inProgress = false;
  bool shareFailed = false;
  int32_t pending = 0;
  std::string file, preview, title, description;
};
PublishState g_publish;

// Hears the answer to the publish call. One object serves every publish, which is why it answers
// true to being kept.
class RemoteStorageCallbacks final : public SteamCallResult {
 public:
  RemoteStorageCallbacks() : SteamCallResult(RemoteStoragePublishFileResult_t::kCallbackId) {
    SetRecordSize(sizeof(RemoteStoragePublishFileResult_t));
  }

 private:
  bool OnResult(void* record, bool ioFailure) override {
    const auto* r = static_cast<const RemoteStoragePublishFileResult_t*>(record);
    if (ioFailure || r->result != kSteamResultOK) {
      DebugConsole.Output("Error publishing to workshop - error code %d\n", r->result);
    } else {
      DebugConsole.Output("workshop publish success\n");
    }
    // Cleared after success and failure alike; otherwise one failed publish would block all later
    // ones.
    g_publish.inProgress = false;
    return true;  // kept for the next publish
  }
};
// Owned here and not by its own answer. The object is on the list of live handlers as well, so
// Steam_RemoteStorage_Shutdown has to reset it before SteamCallResult_DeleteAll runs.
std::unique_ptr<RemoteStorageCallbacks> g_publishHandler;

// Runs from the answer to the last share, when the files are in the cloud, and uses the texts
// saved in g_publish because the script's arguments are long gone.
void Publish() {
  ISteamRemoteStorage* storage = Steam_Context().remoteStorage;
  const SteamAPICall_t call = storage->PublishWorkshopFile(
      g_publish.file.c_str(), g_publish.preview.c_str(), Steam_AppId(), g_publish.title.c_str(),
      g_publish.description.c_str(), 0, nullptr, 0, 0);
  g_publishHandler->Bind(call);
}

// Hears the answer to one file share. With forPublish set it also counts towards the running
// publish; without it, the answer only goes to the console.
class CFileShareResultHandler final : public SteamCallResult {
 public:
  explicit CFileShareResultHandler(bool forPublish)
      : SteamCallResult(RemoteStorageFileShareResult_t::kCallbackId), forPublish_(forPublish) {
    SetRecordSize(sizeof(RemoteStorageFileShareResult_t));
  }

 private:
  bool OnResult(void* record, bool ioFailure) override {
    const auto* r = static_cast<const RemoteStorageFileShareResult_t*>(record);
    bool failed = true;
    if (ioFailure) {
      DebugConsole.Output(forPublish_ ? "File share failed: IO Failure\n" : "File share failed : IO Failure\n");
    } else if (r->result != kSteamResultOK) {
      DebugConsole.Output("File share failed with error: %d\n", r->result);
    } else {
      DebugConsole.Output("File share success\n");
      failed = false;
    }
    // A share asked for by steam_file_share must not touch the counter, even when a publish is
    // running beside it.
    if (!forPublish_ || !g_publish.inProgress) return false;
    if (failed) g_publish.shareFailed = true;
    // With a preview, pending starts at 2: the first answer lowers it to 1 and stops here, the
    // second reaches 0 and decides. A failure in the first share waits for the second too, so no
    // late answer can be counted against a newer publish.
    if (--g_publish.pending > 0) return false;
    if (g_publish.shareFailed) {
      g_publish.inProgress = false;
    } else {
      Publish();
    }
    return false;
  }
  bool forPublish_;
};

ISteamRemoteStorage* Storage() { return Steam_Context().remoteStorage; }

// Forgets the name, writes it, then sets the platforms, which needs the file to exist. When the
// write fails, the name has already been forgotten.
bool CloudWrite(const char* name, const void* data, int32_t length) {
  ISteamRemoteStorage* storage = Storage();
  if (storage == nullptr) return false;
  storage->FileForget(name);
  if (!storage->FileWrite(name, data, length)) return false;
  storage->SetSyncPlatforms(name, kSteamRemoteStoragePlatformAll);
  return true;
}

}  // namespace

void Steam_RemoteStorage_Init() {
  g_publishHandler = std::make_unique<RemoteStorageCallbacks>();
  g_publish = PublishState{};
}

void Steam_RemoteStorage_Shutdown() {
  g_publishHandler.reset();
  g_publish = PublishState{};
}

// The save area is searched before the bundle, so a saved file hides a bundled one of the same
// name. An empty path means not found, or no name given.
std::string Steam_LocalFilePath(const char* name) {
  if (name == nullptr || name[0] == '\0') return {};
  if (LoadSave_SaveFileExists(name)) return LoadSave_SavePath(name);
  if (LoadSave_BundleFileExists(name)) return LoadSave_BundlePath(name);
  return {};
}

double SteamCloud_IsEnabledForApp() { return Storage() != nullptr && Storage()->IsCloudEnabledForApp() ? 1 : 0; }
double SteamCloud_IsEnabledForAccount() {
  return Storage() != nullptr && Storage()->IsCloudEnabledForAccount() ? 1 : 0;
}

double SteamCloud_QuotaTotal() {
  // Both start at 0, so without the interface the answer is 0 and not an undefined number.
  int32_t total = 0, available = 0;
  if (Storage() != nullptr) Storage()->GetQuota(&total, &available);
  return total;
}

double SteamCloud_QuotaFree() {
  int32_t total = 0, available = 0;
  if (Storage() != nullptr) Storage()->GetQuota(&total, &available);
  return available;
}

double SteamCloud_FilePersisted(const char* name) {
  return Storage() != nullptr && Storage()->FilePersisted(name) ? 1 : 0;
}
double SteamCloud_FileExists(const char* name) { return Storage() != nullptr && Storage()->FileExists(name) ? 1 : 0; }
double SteamCloud_FileSize(const char* name) { return Storage() != nullptr ? Storage()->GetFileSize(name) : 0; }
double SteamCloud_FileDelete(const char* name) { return Storage() != nullptr && Storage()->FileDelete(name) ? 1 : 0; }

double SteamCloud_FileWrite(const char* name, const char* data, int32_t length) {
  const char* text = data != nullptr ? data : "";
  // The bytes end at the text's first zero, whatever length the script gives: with "hello", 3
  // sends "hel" and 10 sends all 5. The negative case is tested first because -1 turned into
  // size_t would be huge.
  const size_t own = std::strlen(text);
  // Never past the text: a length beyond its bytes sends only those.
  const int32_t n = length < 0 ? 0 : (static_cast<size_t>(length) > own ? static_cast<int32_t>(own) : length);
  return CloudWrite(name, text, n) ? 1 : 0;
}

double SteamCloud_FileWriteFile(const char* name, const char* localFile) {
  const std::string path = Steam_LocalFilePath(localFile);
  if (path.empty()) {
    DebugConsole.Output("Failed to find local file %s\n", localFile);
    return 0;
  }
  int64_t size = 0;
  uint8_t* bytes = LoadSave_ReadWholeFile(path.c_str(), &size);
  if (bytes == nullptr) {
    DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return 0;
  }
  // The size is tested before the cast, so a file over 2147483647 bytes is refused and not cut to
  // a wrong length. The result is kept in ok so that the buffer is released on both outcomes.
  const bool ok = size <= INT32_MAX && CloudWrite(name, bytes, static_cast<int32_t>(size));
  MemoryManager::Release(bytes);
  return ok ? 1 : 0;
}

std::string SteamCloud_FileRead(const char* name) {
  ISteamRemoteStorage* storage = Storage();
  if (storage == nullptr) return {};
  if (!storage->FileExists(name)) {
    DebugConsole.Output("File read failed: file does not exist\n");
    return {};
  }
  const int32_t size = storage->GetFileSize(name);
  if (size <= 0) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  // A short read answers empty text; a partial content is never passed on.
  if (storage->FileRead(name, bytes.data(), size) < size) return {};
  // The content answers as a text: it ends at its first zero byte.
  return std::string(bytes.c_str());
}

// Answers 1 when the upload has been requested. The handler then deletes itself once the answer is
// in.
double SteamCloud_FileShare(const char* name) {
  ISteamRemoteStorage* storage = Storage();
  if (storage == nullptr) return 0;
  if (!Steam_LoggedOn()) {
    DebugConsole.Output("File share failed: must be logged on\n");
    return 0;
  }
  if (!storage->FileExists(name)) {
    DebugConsole.Output("File share failed: \"%s\" does not exist, must write first\n", name);
    return 0;
  }
  DebugConsole.Output("Uploading %s to cloud...\n", name);
  SteamCallResult_Start<CFileShareResultHandler>(storage->FileShare(name), false);
  return 1;
}

double SteamCloud_PublishWorkshopFile(const char* file, const char* preview, const char* title,
                                      const char* description) {
  ISteamRemoteStorage* storage = Storage();
  if (storage == nullptr || g_publishHandler == nullptr) return 0;
  if (g_publish.inProgress) {
    DebugConsole.Output("Workshop publish already in progress...\n");
    return 0;
  }
  const bool withPreview = preview != nullptr && preview[0] != '\0';
  // Names the first file not yet in the cloud, the main file before the preview. An absent or
  // empty preview is not looked up.
  const char* missing = !storage->FileExists(file)                     ? file
                        : withPreview && !storage->FileExists(preview) ? preview
                                                                       : nullptr;
  if (missing != nullptr) {
    DebugConsole.Output("Write file \"%s\" to remote storage first\n", missing);
    return 0;
  }
  if (!Steam_LoggedOn()) {
    DebugConsole.Output("Workshop publish error - user must be logged on\n");
    return 0;
  }
  DebugConsole.Output("workshop publish - uploading to cloud...\n");
  // The state is complete before the first share is requested, because the handlers read it. A
  // count raised one share at a time could reach 0 after the first answer and publish without the
  // preview.
  g_publish.inProgress = true;
  g_publish.shareFailed = false;
  g_publish.pending = withPreview ? 2 : 1;
  // The strings are copied, since Publish needs them in a later step.
  g_publish.file = file;
  g_publish.preview = withPreview ? preview : "";
  g_publish.title = title != nullptr ? title : "";
  g_publish.description = description != nullptr ? description : "";
  SteamCallResult_Start<CFileShareResultHandler>(storage->FileShare(file), true);
  if (withPreview) SteamCallResult_Start<CFileShareResultHandler>(storage->FileShare(preview), true);
  return 1;
}
