/*
 * Keeps pending service requests in a doubly linked list and mirrors that list in a save file.
 * Adding or removing an entry rewrites the whole file, and loading rebuilds the list from it in
 * the same order. The pump is a state machine moved by repeated calls: idle posts the head,
 * waiting holds until a verdict arrives, done removes the entry, and failed moves it to the tail
 * and starts a back-off. The service's verdict only changes the state; the list itself is altered
 * at the next pump call.
 */
#include "runner/achievement_cache.h"

#include <cstring>
#include <vector>

#include "data/file_layer.h"
#include "platform/threads.h"
#include "runner/platform_layer.h"
#include "runtime/memory_manager.h"

AchievementService g_AchievementService;

namespace {

struct AchievementQueue {
  AchievementCacheEntry* head = nullptr;
  AchievementCacheEntry* tail = nullptr;
  int32_t count = 0;
  bool changed = false;
  AchievementPumpState state = kAchievementIdle;
  AchievementCacheEntry* current = nullptr;
  int32_t backOff = 0;
};
AchievementQueue g_queue;

// Never destroyed: the pump may run while statics go away at exit.
Mutex& QueueLock() {
  static Mutex* lock = new Mutex("comsachievementcache");
  return *lock;
}

// Expects an entry that is in no list. The count is left alone, so that a failed request can be
// moved to the tail without being counted twice.
void Link(AchievementCacheEntry* e) {
  e->next = nullptr;
  e->previous = g_queue.tail;
  if (g_queue.tail != nullptr) {
    g_queue.tail->next = e;
  } else {
    g_queue.head = e;
  }
  g_queue.tail = e;
}

// A missing neighbour means the entry was the head or the tail, so that end of the queue moves
// instead. The entry is neither freed nor uncounted; Remove does both.
void Unlink(AchievementCacheEntry* e) {
  if (e->previous != nullptr) {
    e->previous->next = e->next;
  } else {
    g_queue.head = e->next;
  }
  if (e->next != nullptr) {
    e->next->previous = e->previous;
  } else {
    g_queue.tail = e->previous;
  }
  e->next = nullptr;
  e->previous = nullptr;
}

// Links a new entry without touching the file; false when the queue is full.
bool Append(int32_t kind, const char* name, uint32_t value) {
  // The test comes before the allocation, so a refused request leaves nothing behind. With 2048
  // entries one more fits; with 2049 none does.
  if (g_queue.count >= kAchievementQueueMax) return false;
  auto* e = new AchievementCacheEntry{nullptr, nullptr, kind, value, name != nullptr ? name : ""};
  Link(e);
  ++g_queue.count;
  g_queue.changed = true;
  return true;
}

void Remove(AchievementCacheEntry* e) {
  Unlink(e);
  --g_queue.count;
  g_queue.changed = true;
  // Cleared before the delete so that the queue never keeps a pointer to a freed entry.
  if (g_queue.current == e) g_queue.current = nullptr;
  delete e;
  // The last request is done: a file still holding it would send it again at the next start.
  if (g_queue.count == 0) LoadSave_DeleteSaveFile(AchievementCache_FileName().c_str());
  // Writes the entries that remain. With none left it writes nothing, so the file deleted just
  // above is not created again.
  AchievementCache_Write();
}

void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  // Lowest byte first, whatever the machine's own byte order: 258 goes out as 2, 1, 0, 0, and
  // GetLE32 reads it back as 2 + 1 * 256.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void Post(AchievementCacheEntry* e) {
  bool sent = false;
  if (e->kind == 1) {
    sent = AchievementService_PostQueued(e->kind, e->name.c_str(), e->value);
  } else {
    float score = 0;
    // The value holds the float's bit pattern, so the bytes are copied rather than the number
    // converted: 0x3F800000 becomes 1.0, not 1065353216.
    std::memcpy(&score, &e->value, sizeof score);
    sent = AchievementService_PostScoreQueued(e->kind, e->name.c_str(), score);
  }
  // A post that never went out has no verdict to wait for.
  if (!sent && g_queue.state == kAchievementWaiting) g_queue.state = kAchievementFailed;
}

}  // namespace

void AchievementService_Reset() {
  g_AchievementService = AchievementService{};
}

std::string AchievementCache_FileName() {
  const char* user = Platform_GetUserName();
  return std::string(user != nullptr ? user : "") + "achievementcache.dat";
}

void AchievementCache_Clear() {
  QueueLock().Lock();
  while (AchievementCacheEntry* e = g_queue.head) {
    g_queue.head = e->next;
    delete e;
  }
  // Also resets the tail, count, state and back-off, and drops the pointer to the entry in flight,
  // which was freed in the loop.
  g_queue = AchievementQueue{};
  QueueLock().Unlock();
}

void AchievementCache_Add(int32_t kind, const char* name, uint32_t value) {
  if (Append(kind, name, value)) AchievementCache_Write();
}

void AchievementCache_Write() {
  const char* user = Platform_GetUserName();
  if (user != nullptr && g_queue.count > 0) {
    std::vector<uint8_t> image;
    for (const AchievementCacheEntry* e = g_queue.head; e != nullptr; e = e->next) {
      PutLE32(image, static_cast<uint32_t>(e->kind));
      image.insert(image.end(), e->name.begin(), e->name.end());
      // Names are built from C strings and hold no zero byte, so this one marks the end. Kind 1
      // with the name "ab" takes 4 + 2 + 1 + 4 = 11 bytes.
      image.push_back(0);
      PutLE32(image, e->value);
    }
    LoadSave_WriteSaveFile(AchievementCache_FileName().c_str(), image.data(), static_cast<int64_t>(image.size()));
  }
  g_queue.changed = false;
}

void AchievementCache_Load() {
  // A queue that already holds entries is left as it is; reading the file on top would queue saved
  // requests a second time.
  if (g_queue.count != 0 || Platform_GetUserName() == nullptr) return;
  int64_t size = 0;
  uint8_t* image = LoadSave_ReadSaveFile(AchievementCache_FileName().c_str(), &size);
  if (image == nullptr) return;
  const uint8_t* p = image;
  const uint8_t* const end = image + size;
  // Each record: kind (4), the name and its zero byte, value (4).
  while (end - p >= 4) {
    const uint8_t* name = p + 4;
    const auto* zero = static_cast<const uint8_t*>(std::memchr(name, 0, static_cast<size_t>(end - name)));
    // Checks that the name ends inside the file and that four value bytes follow it. Records read
    // before a damaged one stay queued.
    if (zero == nullptr || end - (zero + 1) < 4) break;
    // The file is the queue as it stood: it is not rewritten once per record read back.
    if (!Append(static_cast<int32_t>(GetLE32(p)), reinterpret_cast<const char*>(name), GetLE32(zero + 1))) break;
    p = zero + 5;
  }
  g_queue.changed = false;
  MemoryManager::Release(image);
}

void AchievementCache_Pump() {
  // With nothing queued the state stands still, and a back-off in progress stops counting too.
  if (!g_AchievementService.available || g_queue.head == nullptr) return;
  QueueLock().Lock();
  switch (g_queue.state) {
    case kAchievementIdle: {
      AchievementCacheEntry* e = g_queue.head;
      if (e->kind >= 1 && e->kind <= 3) {
        g_queue.current = e;
        // Set before the post, because Post turns an unsent request into a failure only while the
        // state is waiting.
        g_queue.state = kAchievementWaiting;
        Post(e);
      } else {
        Remove(e);
        g_queue.backOff = kAchievementBackOffSteps;
        g_queue.state = kAchievementBackOff;
      }
      break;
    }
    case kAchievementWaiting:
      break;
    case kAchievementDone:
      if (g_queue.current != nullptr) Remove(g_queue.current);
      g_queue.current = nullptr;
      g_queue.state = kAchievementIdle;
      break;
    case kAchievementFailed:
      g_queue.backOff = kAchievementBackOffSteps;
      g_queue.state = kAchievementBackOff;
      if (g_queue.current != nullptr) {
        // Goes to the tail so that one refused request does not hold up the rest: A, B, C becomes
        // B, C, A.
        Unlink(g_queue.current);
        Link(g_queue.current);
        g_queue.changed = true;
        AchievementCache_Write();
      }
      g_queue.current = nullptr;
      break;
    case kAchievementBackOff:
      // From 600, the first 600 calls count down to 0, the next returns to idle, and the one after
      // that posts again.
      if (g_queue.backOff > 0) {
        --g_queue.backOff;
      } else {
        g_queue.state = kAchievementIdle;
      }
      break;
  }
  QueueLock().Unlock();
}

void AchievementCache_ServiceVerdict(bool accepted) {
  QueueLock().Lock();
  // An answer counts only while one is awaited, so a late or repeated verdict cannot finish a
  // different request.
  if (g_queue.state == kAchievementWaiting) g_queue.state = accepted ? kAchievementDone : kAchievementFailed;
  QueueLock().Unlock();
}

int32_t AchievementCache_Count() { return g_queue.count; }
const AchievementCacheEntry* AchievementCache_Head() { return g_queue.head; }
AchievementPumpState AchievementCache_State() { return g_queue.state; }
int32_t AchievementCache_BackOff() { return g_queue.backOff; }

void AchievementCache_Start() {
  AchievementCache_Clear();
  AchievementService_Reset();
}
