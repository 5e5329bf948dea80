/*
 * Turns the answers of Steam workshop calls into maps that reach scripts as the Steam async event.
 * A tracking function takes a request id, starts a handler with it for the pending call, and
 * returns the id at once. When Steam answers, the handler casts the untyped record by the kind it
 * was started with, fills a map carrying the same id and posts it, so a script can match answer to
 * request. A failed transfer is reported as result 0 in place of the record's own code. Item
 * details share one set of keys whether they come from a single lookup or a query.
 */
#include "steam/steam_ugc_results.h"

#include <string>

#include "data/ds_builders.h"
#include "data/ds_list.h"
#include "http/async_requests.h"
#include "steam/steam_binding.h"
#include "steam/steam_callbacks.h"
#include "runtime/console.h"

namespace {

// Picks the callback number the base class is constructed with. It must agree with the cast made
// for the same kind in OnResult, since the record arrives as a bare pointer.
int32_t CallbackIdOf(UgcAnswer kind) {
  switch (kind) {
    case UgcAnswer::CreateItem: return CreateItemResult_t::kCallbackId;
    case UgcAnswer::SubmitItemUpdate: return SubmitItemUpdateResult_t::kCallbackId;
    case UgcAnswer::Subscribe: return RemoteStorageSubscribePublishedFileResult_t::kCallbackId;
    case UgcAnswer::Unsubscribe: return RemoteStorageUnsubscribePublishedFileResult_t::kCallbackId;
    case UgcAnswer::ItemDetails: return SteamUGCRequestUGCDetailsResult_t::kCallbackId;
    case UgcAnswer::Query: return SteamUGCQueryCompleted_t::kCallbackId;
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new kind is not handled.
  return 0;
}

// The item-details keys, in their order.
void AddDetails(int32_t map, const SteamUGCDetails_t& d) {
  // Ids and file handles go in as int64 because a double is exact only up to 2^53
  // (9007199254740992), and 64-bit Steam ids lie above that.
  DsMapAddInt64(map, "published_file_id", static_cast<int64_t>(d.publishedFileId));
  DsMapAddReal(map, "result", d.result);
  DsMapAddReal(map, "file_type", d.fileType);
  DsMapAddReal(map, "creator_app_id", d.creatorAppId);
  DsMapAddReal(map, "consumer_app_id", d.consumerAppId);
  SteamUGCDetails_t c = d;  // the texts end inside their fields whatever the library left there
  c.title[sizeof c.title - 1] = '\0';
  c.description[sizeof c.description - 1] = '\0';
  c.tags[sizeof c.tags - 1] = '\0';
  c.fileName[sizeof c.fileName - 1] = '\0';
  c.url[sizeof c.url - 1] = '\0';
  DsMapAddString(map, "title", c.title);
  DsMapAddString(map, "description", c.description);
  DsMapAddInt64(map, "steam_id_owner", static_cast<int64_t>(d.owner));
  DsMapAddReal(map, "time_created", d.timeCreated);
  DsMapAddReal(map, "time_updated", d.timeUpdated);
  DsMapAddReal(map, "time_added_to_user_list", d.timeAddedToUserList);
  DsMapAddReal(map, "visibility", d.visibility);
  DsMapAddReal(map, "banned", d.banned ? 1 : 0);
  DsMapAddReal(map, "accepted_for_use", d.acceptedForUse ? 1 : 0);
  DsMapAddReal(map, "tags_truncated", d.tagsTruncated ? 1 : 0);
  DsMapAddString(map, "tags", c.tags);
  DsMapAddInt64(map, "handle_file", static_cast<int64_t>(d.file));
  DsMapAddInt64(map, "handle_preview_file", static_cast<int64_t>(d.previewFile));
  DsMapAddString(map, "filename", c.fileName);
  DsMapAddReal(map, "file_size", d.fileSize);
  DsMapAddReal(map, "preview_file_size", d.previewFileSize);
  DsMapAddString(map, "url", c.url);
  DsMapAddReal(map, "votes_up", d.votesUp);
  DsMapAddReal(map, "votes_down", d.votesDown);
  DsMapAddReal(map, "score", d.score);
  DsMapAddReal(map, "num_children", d.numChildren);
  // The cast keeps the low 32 bits of the 64-bit Steam id, which hold the account number.
  DsMapAddReal(map, "account_id_owner", static_cast<uint32_t>(d.owner));
}

int32_t NewMap(const char* eventType, int32_t id) {
  // Each entry is a key, a number and a text; the half that does not apply is passed as 0.0 or
  // null.
  return CreateDsMap(2, "event_type", 0.0, eventType, "id", static_cast<double>(id), static_cast<const char*>(nullptr));
}

class UgcResultHandler final : public SteamCallResult {
 public:
  // The base is built before kind_ is set, so the callback number is worked out from the parameter
  // and not from the member.
  UgcResultHandler(UgcAnswer kind, int32_t id) : SteamCallResult(CallbackIdOf(kind)), kind_(kind), id_(id) {}

 private:
  bool OnResult(void* record, bool io) override {
    int32_t map = -1;
    switch (kind_) {
      case UgcAnswer::CreateItem: {
        const auto* r = static_cast<const CreateItemResult_t*>(record);
        map = NewMap("ugc_create_item", id_);
        DsMapAddReal(map, "result", io ? 0 : r->result);
        DsMapAddReal(map, "legal_agreement_required", r->userNeedsToAcceptWorkshopLegalAgreement ? 1 : 0);
        DsMapAddInt64(map, "published_file_id", static_cast<int64_t>(r->publishedFileId));
        break;
      }
      case UgcAnswer::SubmitItemUpdate: {
        const auto* r = static_cast<const SubmitItemUpdateResult_t*>(record);
        map = NewMap("ugc_update_item", id_);
        DsMapAddReal(map, "result", io ? 0 : r->result);
        DsMapAddReal(map, "legal_agreement_required", r->userNeedsToAcceptWorkshopLegalAgreement ? 1 : 0);
        break;
      }
      case UgcAnswer::Subscribe:
      case UgcAnswer::Unsubscribe: {
        // Both records begin with the result and the item.
        const auto* r = static_cast<const RemoteStorageSubscribePublishedFileResult_t*>(record);
        map = NewMap(kind_ == UgcAnswer::Subscribe ? "ugc_subscribe_item" : "ugc_unsubscribe_item", id_);
        DsMapAddReal(map, "result", io ? 0 : r->result);
        DsMapAddInt64(map, "published_file_id", static_cast<int64_t>(r->publishedFileId));
        break;
      }
      case UgcAnswer::ItemDetails: {
        const auto* r = static_cast<const SteamUGCRequestUGCDetailsResult_t*>(record);
        map = NewMap("ugc_item_details", id_);
        // The io flag decides first, so the code inside the record counts only when the transfer
        // worked. AddDetails then writes "result" again with the same value.
        const int32_t result = io ? 0 : r->details.result;
        DsMapAddReal(map, "result", result);
        DsMapAddReal(map, "cached_data", r->cachedData ? 1 : 0);
        if (result == kSteamResultOK) AddDetails(map, r->details);
        break;
      }
      case UgcAnswer::Query: map = QueryMap(static_cast<const SteamUGCQueryCompleted_t*>(record), io); break;
    }
    Async_PostMapEvent(map, kSteamAsyncEvent);
    return false;
  }

  int32_t QueryMap(const SteamUGCQueryCompleted_t* r, bool io) {
    // The summary keys are written even for a failed or empty query; only "results_list" depends
    // on success, on at least one result and on the interface being there.
    const int32_t map = NewMap("ugc_query", id_);
    const int32_t result = io ? 0 : r->result;
    DsMapAddReal(map, "result", result);
    DsMapAddReal(map, "num_results", r->numResultsReturned);
    DsMapAddReal(map, "total_matching", r->totalMatchingResults);
    DsMapAddInt64(map, "ugc_query_handle", static_cast<int64_t>(r->handle));
    DsMapAddReal(map, "cached_data", r->cachedData ? 1 : 0);
    ISteamUGC* ugc = Steam_Context().ugc;
    if (result == kSteamResultOK && r->numResultsReturned > 0 && ugc != nullptr) {
      const int32_t list = DsListCreate();
      DsMapAddList(map, "results_list", list);
      for (uint32_t i = 0; i < r->numResultsReturned; ++i) {
        SteamUGCDetails_t details{};
        // An entry Steam cannot deliver is skipped, so the list may be shorter than "num_results"
        // and its positions need not match the query's indices.
        if (!ugc->GetQueryUGCResult(r->handle, i, &details)) continue;
        const int32_t item = DsMapCreate();
        AddDetails(item, details);
        DsListAddMap(list, item);
      }
    }
    // Released whatever the result was, and only after the loop, which still reads through the
    // handle. By the time the script sees "ugc_query_handle" the query behind it is gone.
    if (ugc != nullptr) ugc->ReleaseQueryUGCRequest(r->handle);
    return map;
  }

  UgcAnswer kind_;
  int32_t id_;
};

class CUGCDownloadResultHandler final : public SteamCallResult {
 public:
  CUGCDownloadResultHandler(int32_t id, const char* destination)
      : SteamCallResult(RemoteStorageDownloadUGCResult_t::kCallbackId), id_(id), destination_(destination) {}

 private:
  bool OnResult(void* record, bool io) override {
    // Works on a copy, so that ending the file name inside its field leaves Steam's record
    // unchanged.
    auto r = *static_cast<const RemoteStorageDownloadUGCResult_t*>(record);
    r.fileName[sizeof r.fileName - 1] = '\0';
    const int32_t map = NewMap("ugc_download", id_);
    DsMapAddReal(map, "result", io ? 0 : r.result);
    DsMapAddString(map, "original_filename", r.fileName);
    DsMapAddString(map, "dest_filename", destination_.c_str());
    DsMapAddInt64(map, "ugc_handle", static_cast<int64_t>(r.file));
    Async_PostMapEvent(map, kSteamAsyncEvent);
    return false;
  }
  int32_t id_;
  // Held as an own string because the answer comes after the call that supplied the text has
  // returned.
  std::string destination_;
};

}  // namespace

double SteamUGC_Track(UgcAnswer kind, SteamAPICall_t call) {
  // The id is taken before the handler starts because the handler is constructed with it. An int32
  // fits a double exactly, so the script gets the same number that the event's "id" carries.
  const int32_t id = AsyncRequest_TakeId();
  SteamCallResult_Start<UgcResultHandler>(call, kind, id);
  return id;
}

double SteamUGC_TrackDownload(SteamAPICall_t call, const char* destination) {
  const int32_t id = AsyncRequest_TakeId();
  SteamCallResult_Start<CUGCDownloadResultHandler>(call, id, destination);
  return id;
}
