// The achievement queue: achievement and score requests waiting for the achievement service, kept
// in the save area ("<user>achievementcache.dat") so they survive a restart. Once a step the pump
// hands the oldest request to the service and waits for its verdict. No service is available on
// this platform: the queue is only loaded at start and written back at shutdown.
#pragma once
#include <cstdint>
#include <string>

struct AchievementCacheEntry {
  AchievementCacheEntry* next;
  AchievementCacheEntry* previous;
  int32_t kind;    // 1 achievement; 2 and 3 the score kinds; the pump drops any other kind
  uint32_t value;  // handed over unchanged (read as a float for the score kinds)
  std::string name;
};

enum AchievementPumpState : int32_t {
  kAchievementIdle = 0,
  kAchievementWaiting = 1,
  kAchievementDone = 2,
  kAchievementFailed = 3,
  kAchievementBackOff = 4,
};

// More entries than this are never queued.
constexpr int32_t kAchievementQueueMax = 2049;
// Steps the pump waits after a failed or dropped request.
constexpr int32_t kAchievementBackOffSteps = 600;

// The achievement service. The pump's posts answer whether the request went out; the verdict comes
// later through AchievementCache_ServiceVerdict. The achievement builtins post directly. Nothing sets
// `available` on this platform.
struct AchievementService {
  bool available = false;
};
extern AchievementService g_AchievementService;
// Unavailable again (Platform_InitAchievements).
void AchievementService_Reset();
// The posts: this platform has no service, so they go nowhere (the pump's answer no). They sit in a
// file of their own (runner/achievement_service.cpp), so a test program can link a service in place
// of them.
bool AchievementService_PostQueued(int32_t kind, const char* name, uint32_t value);
bool AchievementService_PostScoreQueued(int32_t kind, const char* name, float value);
void AchievementService_Post(const char* name, float percent);
void AchievementService_Increment(const char* name, float amount);
void AchievementService_PostScore(const char* name, int32_t score);

// The cache file's name: the local user name followed by "achievementcache.dat".
std::string AchievementCache_FileName();

// Empties the queue (no file is touched) and returns the pump to idle.
void AchievementCache_Clear();
// Queues a request at the tail with its own copy of the name and rewrites the file; ignored once the
// queue holds kAchievementQueueMax entries.
void AchievementCache_Add(int32_t kind, const char* name, uint32_t value);
// Writes every queued entry, head to tail; an empty queue writes nothing, so an existing file stays.
// (The pump deletes the file when it removes the last request.)
void AchievementCache_Write();
// Reads the file into an empty queue, records in file order; a record cut short ends the reading.
void AchievementCache_Load();
// Once a step: with the service available and requests queued, moves the pump one state on.
void AchievementCache_Pump();
// The service's answer on the request it was handed.
void AchievementCache_ServiceVerdict(bool accepted);

int32_t AchievementCache_Count();
const AchievementCacheEntry* AchievementCache_Head();
AchievementPumpState AchievementCache_State();
int32_t AchievementCache_BackOff();

// The start of each pass (builtin registration): an empty queue, the service unavailable. The file
// is loaded once the save area is named (start-up, right after the archive's header).
void AchievementCache_Start();
