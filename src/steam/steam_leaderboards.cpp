// Leaderboards: a table of the names asked for, finds and find-or-creates with retries, score
// uploads with detail words, and downloads answered through records of the request list. Requests
// for a board not found yet wait in a queue (newest first) until its find answers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/checksum.h"
#include "data/ds_builders.h"
#include "http/async_requests.h"
#include "steam/steam_binding.h"
#include "steam/steam_callbacks.h"
#include "steam/steam_services.h"
#include "runtime/console.h"

namespace {

// Names keep 127 bytes and their terminator: a longer one is cut, compared and logged cut.
constexpr size_t kNameBytes = 128;
// Sizes both arrays in the download block, so the entry count is clamped to it before the rows are
// filled; rows past it are not fetched.
constexpr int32_t kEntriesMax = 100;
// Equals kSteamLeaderboardDetailsMax words of 4 bytes, 64 * 4. EntriesJson sizes its byte area by
// this and fills it by the word count, so the two limits must change together.
constexpr int32_t kDetailBytesMax = 256;
constexpr int32_t kTableGrowth = 64;
constexpr int32_t kSteamEvent = 69;

// Taking the array by reference fixes its size at compile time. snprintf cuts the text to fit and
// terminates it, and null becomes an empty name.
void CopyName(char (&dest)[kNameBytes], const char* name) {
  std::snprintf(dest, kNameBytes, "%s", name != nullptr ? name : "");
}

// One board by name. It is added when a find starts, gains its handle when the find succeeds and
// is removed when the library does not know the board.
struct LeaderboardEntry {
  SteamLeaderboard_t handle = 0;
  char name[kNameBytes] = {};
  bool found = false;
  // Lets a create go out for a board whose plain find is still pending, while a second create for
  // it is held back.
  bool createRequested = false;
};

// One waiting upload or download. Uploads use score, postId and details; downloads use
// requestKind, the range and requestId. The queue owns it from Push until SendQueued, DropQueued
// or DeleteQueue deletes it.
struct LeaderboardRequest {
  char name[kNameBytes] = {};
  bool upload = false;
  int32_t requestKind = 0;
  int32_t score = 0;
  int32_t rangeStart = 0;
  int32_t rangeEnd = 0;
  int32_t requestId = -1;  // a download's record, looked up again in the request list when used
  LeaderboardRequest* next = nullptr;
  int32_t postId = 0;
  std::vector<int32_t> details;
};

// The first count words are valid; the download handler clamps count to the array, and EntriesJson
// relies on that.
struct DetailRecord {
  int32_t count;
  int32_t words[kSteamLeaderboardDetailsMax];
};

// The data block of a download's record (every byte 0xFF when made).
struct LeaderboardDownloadData {
  SteamLeaderboard_t handle;
  char name[kNameBytes];
  int32_t entryCount;
  LeaderboardEntry_t entries[kEntriesMax];
  DetailRecord details[kEntriesMax];
  int32_t result;  // 1 answered, -1 failed or dropped
};

// Names are unique, because callers append after FindEntry has missed. Appending can move the
// entries and removal reorders them, so a pointer from FindEntry must not be kept across either.
std::vector<LeaderboardEntry> g_table;
LeaderboardRequest* g_queue = nullptr;
int32_t g_nextPostId = 1;

// Cuts the name the same way as the stored one, so a 200-byte name still matches its 127 stored
// bytes. Names that share their first 127 bytes therefore mean the same board. On a miss index
// stays as it was.
LeaderboardEntry* FindEntry(const char* name, size_t* index = nullptr) {
  char cut[kNameBytes];
  CopyName(cut, name);
  for (size_t i = 0; i < g_table.size(); ++i) {
    if (std::strcmp(g_table[i].name, cut) != 0) continue;
    if (index != nullptr) *index = i;
    return &g_table[i];
  }
  return nullptr;
}

LeaderboardEntry* AppendEntry(const char* name) {
  // Grows in fixed steps, for example from 64 to 128 to 192 places, by reserving before the vector
  // would choose its own growth.
  if (g_table.size() == g_table.capacity()) g_table.reserve(g_table.capacity() + kTableGrowth);
  g_table.emplace_back();
  CopyName(g_table.back().name, name);
  return &g_table.back();
}

// Needs a non-null userStats. The name comes back cut like the table's names, and empty when the
// library gives null.
std::string BoardName(SteamLeaderboard_t handle) {
  const char* name = Steam_Context().userStats->GetLeaderboardName(handle);
  char cut[kNameBytes];
  CopyName(cut, name);
  return cut;
}

// Valid for records made by Leaderboard_DownloadScores, which asks for a data block of exactly
// this size.
LeaderboardDownloadData* DownloadData(HTTP_REQ_CONTEXT* record) {
  return reinterpret_cast<LeaderboardDownloadData*>(record->data);
}

// Declared early because its address also serves as the mark by which DownloadRecord recognises a
// leaderboard download.
int32_t BuildDownloadEvent(HTTP_REQ_CONTEXT* request, void*, int32_t* mapId);

// The download record of a request id, null when the list no longer holds it.
HTTP_REQ_CONTEXT* DownloadRecord(int32_t requestId) {
  for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r != nullptr; r = r->next) {
    // The id alone does not prove the type of the data block, since the list is shared with other
    // requests; the builder does, and it makes the cast in DownloadData valid.
    if (r->id == requestId && r->builder == &BuildDownloadEvent && r->data != nullptr) return r;
  }
  return nullptr;
}

// Holds its own copy of the name and the create arguments, since the answer comes later and a
// retry has to repeat the same call. OnResult returns true where it has bound itself to a new
// call, and false when it is done.
class CLeaderboardFindHandler final : public SteamCallResult {
 public:
  CLeaderboardFindHandler(const char* name, bool create, int32_t sortMethod, int32_t displayType)
      : SteamCallResult(LeaderboardFindResult_t::kCallbackId),
        create_(create),
        sortMethod_(sortMethod),
        displayType_(displayType) {
    CopyName(name_, name);
    SetRecordSize(sizeof(LeaderboardFindResult_t));
  }
  // Changes nothing in the handler, so it serves the first call and the retries alike.
  SteamAPICall_t Issue() const {
    ISteamUserStats* stats = Steam_Context().userStats;
    return create_ ? stats->FindOrCreateLeaderboard(name_, sortMethod_, displayType_) : stats->FindLeaderboard(name_);
  }

 private:
  bool OnResult(void* record, bool ioFailure) override;

  char name_[kNameBytes];
  bool create_;
  int32_t sortMethod_;
  int32_t displayType_;
};

// Carries just the post id, which the event returns so that a script can match it with what
// Leaderboard_UploadScore gave it.
class CLeaderboardUploadHandler final : public SteamCallResult {
 public:
  explicit CLeaderboardUploadHandler(int32_t postId)
      : SteamCallResult(LeaderboardScoreUploaded_t::kCallbackId), postId_(postId) {
    SetRecordSize(sizeof(LeaderboardScoreUploaded_t));
  }

 private:
  bool OnResult(void* record, bool ioFailure) override;
  int32_t postId_;
};

// Keeps the request id, not a pointer to the record, because the record may have left the list by
// the time the answer arrives.
class CLeaderboardDownloadHandler final : public SteamCallResult {
 public:
  explicit CLeaderboardDownloadHandler(int32_t requestId)
      : SteamCallResult(LeaderboardScoresDownloaded_t::kCallbackId), requestId_(requestId) {
    SetRecordSize(sizeof(LeaderboardScoresDownloaded_t));
  }

 private:
  bool OnResult(void* record, bool ioFailure) override;
  int32_t requestId_;
};

// The handler is made first because the call is built from its stored arguments; only then is
// there a call handle to bind.
void StartFind(const char* name, bool create, int32_t sortMethod, int32_t displayType) {
  auto* handler = new CLeaderboardFindHandler(name, create, sortMethod, displayType);
  handler->Bind(handler->Issue());
}

void SendUpload(SteamLeaderboard_t handle, int32_t method, int32_t score, const int32_t* details, int32_t count,
                int32_t postId) {
  // With no details the library gets null and 0, whatever pointer an empty vector returned.
  const SteamAPICall_t call =
      Steam_Context().userStats->UploadLeaderboardScore(handle, method, score, count > 0 ? details : nullptr, count);
  SteamCallResult_Start<CLeaderboardUploadHandler>(call, postId);
}

void SendDownload(SteamLeaderboard_t handle, int32_t kind, int32_t start, int32_t end, int32_t requestId) {
  const SteamAPICall_t call = Steam_Context().userStats->DownloadLeaderboardEntries(handle, kind, start, end);
  SteamCallResult_Start<CLeaderboardDownloadHandler>(call, requestId);
}

void SendRequest(const LeaderboardRequest& r, SteamLeaderboard_t handle) {
  const std::string name = BoardName(handle);
  if (r.upload) {
    DebugConsole.Output("Sending queued LB post: %s, %d \n", name.c_str(), r.score);
    SendUpload(handle, kSteamLeaderboardKeepBest, r.score, r.details.data(), static_cast<int32_t>(r.details.size()),
               r.postId);
  } else {
    const int32_t id = r.requestId;
    DebugConsole.Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name.c_str(), id, r.requestKind, r.rangeStart,
                        r.rangeEnd);
    SendDownload(handle, r.requestKind, r.rangeStart, r.rangeEnd, id);
  }
}

// Sends the waiting requests whose board is now found and leaves the others linked. The walk
// starts at the newest, so of two uploads queued for one board the later one is sent first.
void SendQueued() {
  // Pointing at the link instead of the node lets the head and the middle of the list be unlinked
  // by the same assignment.
  LeaderboardRequest** link = &g_queue;
  while (LeaderboardRequest* r = *link) {
    const LeaderboardEntry* entry = FindEntry(r->name);
    if (entry == nullptr || !entry->found) {
      link = &r->next;
      continue;
    }
    *link = r->next;
    SendRequest(*r, entry->handle);
    // Deleted after sending, because SendRequest still reads the request's details and range.
    delete r;
  }
}

// Called when the library does not know the board. A waiting download is completed as failed so
// that its caller gets an answer; an upload has no record to complete.
void DropQueued(const char* name) {
  char cut[kNameBytes];
  CopyName(cut, name);
  LeaderboardRequest** link = &g_queue;
  while (LeaderboardRequest* r = *link) {
    if (std::strcmp(r->name, cut) != 0) {
      link = &r->next;
      continue;
    }
    *link = r->next;
    HTTP_REQ_CONTEXT* record = r->upload ? nullptr : DownloadRecord(r->requestId);
    if (record != nullptr) {
      // A negative result makes BuildDownloadEvent take its failure branch.
      DownloadData(record)->result = -1;
      record->status = kAsyncComplete;
    }
    delete r;
  }
}

// Whether the board is known; otherwise a find is under way (started here when it was not).
bool Find(const char* name, SteamLeaderboard_t* handle) {
  if (LeaderboardEntry* entry = FindEntry(name)) {
    // The entry exists, so its find is still pending and a second one would be wasted; the caller
    // queues its request.
    if (!entry->found) return false;
    *handle = entry->handle;
    return true;
  }
  // The entry must be in the table before the find answers, since the handler looks it up by name
  // and gives up when it is missing.
  AppendEntry(name);
  // The two zeros are unused: without create, Issue passes just the name.
  StartFind(name, false, 0, 0);
  return false;
}

// Takes ownership of the request and puts it at the head of the queue.
void Push(LeaderboardRequest* r) {
  r->next = g_queue;
  g_queue = r;
}

bool CLeaderboardFindHandler::OnResult(void* record, bool ioFailure) {
  const auto* result = static_cast<const LeaderboardFindResult_t*>(record);
  size_t index = 0;
  // Looked up afresh, because the table may have moved, been reordered or been cleared since the
  // call went out. The index is needed for the removal at the end.
  LeaderboardEntry* entry = FindEntry(name_, &index);
  if (entry == nullptr) {
    DebugConsole.Output("ERROR: failed to find entry for leaderboard: %s\n", name_);
    return false;
  }
  // Tested before the record is read, as a failed call has no answer to offer.
  if (ioFailure) {
    DebugConsole.Output("IO Error finding leaderboard \"%s\" - retrying\n", name_);
    // The same handler takes on the new call, and the waiting requests stay queued meanwhile.
    Bind(Issue());
    return true;
  }
  if (result->found != 0) {
    DebugConsole.Output("found leaderboard: %s\n", name_);
    entry->handle = result->leaderboard;
    // Handle and flag are set before SendQueued, which reads both from the table.
    entry->found = true;
    SendQueued();
    return false;
  }
  DebugConsole.Output("Failed to find leaderboard \"%s\"\n", name_);
  DropQueued(name_);
  // The last entry takes its place, so a later request for the name starts a new find.
  g_table[index] = g_table.back();
  // When the entry is itself the last one, the line above copies it onto itself and this still
  // removes the right one.
  g_table.pop_back();
  return false;
}

bool CLeaderboardUploadHandler::OnResult(void* record, bool ioFailure) {
  const auto* result = static_cast<const LeaderboardScoreUploaded_t*>(record);
  const std::string name = BoardName(result->leaderboard);
  // Both stay 0 unless the upload succeeded, so the event is posted with the same keys on success,
  // refusal and IO failure.
  double success = 0;
  double updated = 0;
  if (ioFailure) {
    DebugConsole.Output("IO Error uploading score %d to \"%s\"\n", result->score, name.c_str());
  } else if (result->success != 0) {
    DebugConsole.Output(result->scoreChanged != 0 ? "uploaded score %d to lb %s - score was updated\n"
                                                  : "uploaded score %d to lb %s - score was not updated\n",
                        result->score, name.c_str());
    success = 1;
    // Success with updated 0 is a normal outcome: the upload was accepted but the stored score
    // stayed.
    updated = result->scoreChanged != 0 ? 1 : 0;
  } else {
    DebugConsole.Output("Failed to upload score %d to \"%s\"\n", result->score, name.c_str());
  }
  // The leading 6 counts the groups of key, number and text that follow, so it has to change when
  // a key is added.
  const int32_t map = CreateDsMap(6, "event_type", 0.0, "leaderboard_upload", "lb_name", 0.0, name.c_str(), "success",
                                  success, static_cast<const char*>(nullptr), "updated", updated,
                                  static_cast<const char*>(nullptr), "post_id", static_cast<double>(postId_),
                                  static_cast<const char*>(nullptr), "score", static_cast<double>(result->score),
                                  static_cast<const char*>(nullptr));
  Async_PostMapEvent(map, kSteamEvent);
  return false;
}

bool CLeaderboardDownloadHandler::OnResult(void* record, bool ioFailure) {
  const auto* result = static_cast<const LeaderboardScoresDownloaded_t*>(record);
  HTTP_REQ_CONTEXT* request = DownloadRecord(requestId_);
  if (request == nullptr) {
    DebugConsole.Output("ERROR: failed to identify context for leaderboard download result\n");
    return false;
  }
  LeaderboardDownloadData* data = DownloadData(request);
  // Set ahead of the failure branch, so that a failed download is answered too.
  request->status = kAsyncComplete;
  if (ioFailure) {
    data->result = -1;
    DebugConsole.Output("Download leaderboard scores: IO Failure\n");
    return false;
  }
  data->result = 1;
  data->handle = result->leaderboard;
  const std::string name = BoardName(result->leaderboard);
  CopyName(data->name, name.c_str());
  // A count of 250 becomes 100 and a negative one becomes 0, which keeps the loop inside the
  // arrays.
  data->entryCount = std::clamp(result->entryCount, 0, kEntriesMax);
  DebugConsole.Output("got scores for lb:%s %d entries\n", data->name, data->entryCount);
  ISteamUserStats* stats = Steam_Context().userStats;
  for (int32_t i = 0; i < data->entryCount; ++i) {
    // The block starts as 0xFF bytes. Clearing the row means that one the library does not fill
    // reads as zeros instead of -1 values.
    data->entries[i] = LeaderboardEntry_t{};
    std::memset(data->details[i].words, 0, sizeof data->details[i].words);
    stats->GetDownloadedLeaderboardEntry(result->entries, i, &data->entries[i], data->details[i].words,
                                         kSteamLeaderboardDetailsMax);
    // The reported count is bounded to the words array, since EntriesJson loops up to it.
    data->details[i].count = std::clamp(data->entries[i].details, 0, kSteamLeaderboardDetailsMax);
  }
  return false;
}

// JSON text: quotes and backslashes escaped, and control characters too, so a name with a line
// break cannot spoil the text.
void AppendEscaped(std::string* out, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    // Unsigned, so the bytes of non-ASCII UTF-8 characters do not turn negative and get caught by
    // the control character test.
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      case '\b': *out += "\\b"; break;
      case '\f': *out += "\\f"; break;
      default:
        if (c < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", c);
          *out += code;
        } else {
          *out += static_cast<char>(c);
        }
    }
  }
}

std::string EntriesJson(const LeaderboardDownloadData& data) {
  std::string out = "{\n\"entries\": [\n";
  ISteamFriends* friends = Steam_Context().friends;
  // Receives just the score and rank text; the name is appended directly, so its length cannot cut
  // the line short.
  char line[512];
  for (int32_t i = 0; i < data.entryCount; ++i) {
    const LeaderboardEntry_t& e = data.entries[i];
    // The name is looked up while the event is built, and it may be null, which gives an empty
    // name in the text.
    const char* persona = friends != nullptr ? friends->GetFriendPersonaName(e.user) : nullptr;
    std::string name;
    AppendEscaped(&name, persona != nullptr ? persona : "");
    out += "{ \"name\":\"";
    out += name;
    std::snprintf(line, sizeof line, "\" , \"score\":%d , \"rank\":%d", e.score, e.globalRank);
    out += line;
    const int32_t words = data.details[i].count;
    if (words > 0) {
      uint8_t bytes[kDetailBytesMax];
      for (int32_t w = 0; w < words; ++w) {
        const uint32_t v = static_cast<uint32_t>(data.details[i].words[w]);
        // Lowest byte first, the reverse of the packing in Leaderboard_UploadScore: 0x04030201
        // gives 01 02 03 04 whatever the machine's byte order.
        for (int32_t b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
      }
      char encoded[Base64_EncodedSize(kDetailBytesMax)];
      // Whole words are encoded, so details uploaded as 5 bytes come back as 8, the last three
      // zero.
      Base64_Encode(bytes, static_cast<size_t>(words) * 4, encoded);
      out += ", \"data\":\"";
      out += encoded;
      out += "\" }";
    } else {
      out += " }";
    }
    // No comma follows the last row, because JSON does not allow one there.
    out += i + 1 < data.entryCount ? ",\n" : "\n";
  }
  out += "]}";
  return out;
}

int32_t BuildDownloadEvent(HTTP_REQ_CONTEXT* request, void*, int32_t* mapId) {
  const LeaderboardDownloadData& data = *DownloadData(request);
  const double id = request->id;
  // Covers the failures set explicitly and also a block still at its 0xFF fill, which reads as -1.
  // The stored name may then be unterminated, so lb_name is given the number 0 instead.
  if (data.result < 0) {
    *mapId = CreateDsMap(5, "event_type", 0.0, "leaderboard_download", "id", id, static_cast<const char*>(nullptr),
                         "status", -1.0, static_cast<const char*>(nullptr), "lb_name", 0.0,
                         static_cast<const char*>(nullptr), "num_entries", 0.0, static_cast<const char*>(nullptr));
    DsMapAddRealV(*mapId, "entries", 0.0);
    return kSteamEvent;
  }
  const std::string json = EntriesJson(data);
  *mapId = CreateDsMap(6, "event_type", 0.0, "leaderboard_download", "id", id, static_cast<const char*>(nullptr),
                       "status", 0.0, static_cast<const char*>(nullptr), "lb_name", 0.0, data.name, "num_entries",
                       static_cast<double>(data.entryCount), static_cast<const char*>(nullptr), "entries", 0.0,
                       json.c_str());
  return kSteamEvent;
}

void DeleteQueue() {
  while (LeaderboardRequest* r = g_queue) {
    // The next link is read before the node that holds it is deleted.
    g_queue = r->next;
    delete r;
  }
}

}  // namespace

// Starts from an empty table and queue. A find still pending from before has no entry any more, so
// its answer is logged and dropped.
void Leaderboards_Init() {
  DeleteQueue();
  g_table.clear();
  // Asks for the grown storage to be given back, so that the reserve below can start again at one
  // step.
  g_table.shrink_to_fit();
  g_table.reserve(kTableGrowth);
  g_nextPostId = 1;
}

void Leaderboards_Shutdown() {
  DeleteQueue();
  g_table.clear();
  g_table.shrink_to_fit();
}

// Counts boards whose find is still pending as well as those found.
int32_t Leaderboards_Count() { return static_cast<int32_t>(g_table.size()); }
const char* Leaderboards_Name(int32_t i) {
  // The pointer leads into the table and is good until the table next changes.
  return i >= 0 && i < Leaderboards_Count() ? g_table[static_cast<size_t>(i)].name : nullptr;
}

double Leaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType) {
  if (Steam_Context().userStats == nullptr) return 0;
  if (!Steam_LoggedOn()) {
    DebugConsole.Output("Create leaderboard failed: must be logged on\n");
    return 0;
  }
  LeaderboardEntry* entry = FindEntry(name);
  // A board that is found or already being created needs no new call. One with just a plain find
  // pending goes on, so a missing board still gets created.
  if (entry != nullptr && (entry->found || entry->createRequested)) return 1;
  if (entry == nullptr) entry = AppendEntry(name);
  entry->createRequested = true;
  StartFind(name, true, sortMethod, displayType);
  return 1;
}

// Returns the post id that the later event repeats, or -1 when nothing was sent or queued. A
// missing buffer does not stop the upload; the score goes without details.
int32_t Leaderboard_UploadScore(const char* name, int32_t score, int32_t bufferIndex, bool force) {
  if (Steam_Context().userStats == nullptr) return -1;
  if (!Steam_LoggedOn()) {
    DebugConsole.Output("Upload score failed: must be logged on\n");
    return -1;
  }
  std::vector<int32_t> details;
  if (bufferIndex >= 0) {
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) {
      DebugConsole.Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
    } else {
      // The bytes before the buffer's current position are what is sent, so a buffer rewound to 0
      // gives no details.
      int32_t n = std::clamp(buffer->position, 0, buffer->size);
      if (n > kDetailBytesMax) {
        DebugConsole.Output(
            "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", n);
        n = kDetailBytesMax;
      }
      // Zeroed so that the unused bytes of a partly filled last word are 0.
      uint8_t area[kDetailBytesMax] = {};
      if (n > 0) std::memcpy(area, buffer->data, static_cast<size_t>(n));
      // Rounds up to whole words: 5 bytes give (5 + 3) / 4 = 2 words, 256 bytes give 64.
      details.resize(static_cast<size_t>((n + 3) / 4));
      for (size_t w = 0; w < details.size(); ++w) {
        const uint8_t* b = area + w * 4;
        details[w] = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                          static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
      }
    }
  }
  const int32_t postId = g_nextPostId;
  SteamLeaderboard_t handle = 0;
  if (Find(name, &handle)) {
    SendUpload(handle, force ? kSteamLeaderboardForceUpdate : kSteamLeaderboardKeepBest, score, details.data(),
               static_cast<int32_t>(details.size()), postId);
  } else {
    auto* r = new LeaderboardRequest;
    CopyName(r->name, name);
    r->upload = true;
    r->score = score;
    r->postId = postId;
    // Moved into the request, as the details have to outlive this call until the board is found.
    r->details = std::move(details);
    Push(r);
  }
  // Advanced after the early returns are past, so a refused upload uses up no number.
  ++g_nextPostId;
  return postId;
}

int32_t Leaderboard_DownloadScores(const char* name, int32_t requestKind, int32_t rangeStart, int32_t rangeEnd) {
  if (Steam_Context().userStats == nullptr) return -1;
  if (!Steam_LoggedOn()) {
    DebugConsole.Output("Download scores failed: must be logged on\n");
    return -1;
  }
  // Made before the board is looked up, because both the direct and the queued path refer to the
  // record by its id.
  auto* record = new HTTP_REQ_CONTEXT(nullptr, static_cast<int32_t>(sizeof(LeaderboardDownloadData)),
                                      &BuildDownloadEvent, nullptr, nullptr, false);
  const int32_t id = record->id;
  SteamLeaderboard_t handle = 0;
  if (Find(name, &handle)) {
    SendDownload(handle, requestKind, rangeStart, rangeEnd, id);
  } else {
    auto* r = new LeaderboardRequest;
    CopyName(r->name, name);
    r->requestKind = requestKind;
    r->rangeStart = rangeStart;
    r->rangeEnd = rangeEnd;
    r->requestId = id;
    Push(r);
  }
  return id;
}
