/*
 * Wraps pthreads as recursive locks, joinable workers, an interruptible sleep and numbered
 * thread-local slots. Thread::Start launches ThreadStart, which marks the new thread as not main,
 * runs the entry and clears m_running. To end a worker, its owner calls RequestStop, the entry
 * notices through StopRequested and returns, and Event_Wait joins the thread and frees its handle.
 * Native locks and handles sit on the heap behind void pointers, so the header needs no pthread
 * types.
 */
#include "platform/threads.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

Mutex::Mutex(const char* label) { Init(label); }

// Call it on an empty or destroyed lock: it replaces m_section without freeing what was there.
void Mutex::Init(const char* /*label*/) {
  auto* m = new pthread_mutex_t;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // A thread that holds the lock may take it again; each Lock then needs its own Unlock.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  m_section = m;
}

bool Mutex::Lock() {
  pthread_mutex_lock(static_cast<pthread_mutex_t*>(m_section));
  return true;
}

void Mutex::Unlock() { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m_section)); }

// Nobody may hold or await the lock now. A second call does nothing.
void Mutex::Destroy() {
  auto* m = static_cast<pthread_mutex_t*>(m_section);
  if (m == nullptr) return;
  pthread_mutex_destroy(m);
  delete m;
  m_section = nullptr;
}

namespace {

pthread_key_t g_mainMarkerKey;
// Whichever thread touches the marker first creates the key, so Thread_IsMain also works before
// Thread_MarkMain.
pthread_once_t g_mainMarkerOnce = PTHREAD_ONCE_INIT;
void MakeMainMarkerKey() { pthread_key_create(&g_mainMarkerKey, nullptr); }

void SetMainMarker(bool isMain) {
  pthread_once(&g_mainMarkerOnce, MakeMainMarkerKey);
  pthread_setspecific(g_mainMarkerKey, reinterpret_cast<void*>(static_cast<intptr_t>(isMain ? 1 : 0)));
}

void* ThreadStart(void* arg) {
  auto* t = static_cast<Thread*>(arg);
  SetMainMarker(false);
  int result = t->m_entry(t);
  // Zero means the entry has returned; the thread itself may last a moment longer, which
  // Event_Wait waits out.
  t->m_running = 0;
  return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

}  // namespace

Thread::Thread()
    : m_handle(nullptr), m_lastError(0), m_stopRequest(0), m_running(0), m_argument(nullptr),
      m_entry(nullptr), m_termMutex(new Mutex("TermMutex")) {}

Thread::~Thread() {
  if (m_handle != nullptr) {
    // An owner that never waited still must not leak the native thread.
    auto* h = static_cast<pthread_t*>(m_handle);
    pthread_detach(*h);
    delete h;
  }
  if (m_termMutex != nullptr) {
    m_termMutex->Destroy();
    delete m_termMutex;
  }
}

bool Thread::Start(ThreadEntry entry, void* argument) {
  m_argument = argument;
  m_entry = entry;
  // Set before the thread exists; set afterwards, it could overwrite the 0 of an entry that has
  // already returned.
  m_running = 1;
  auto* h = new pthread_t;
  int err = pthread_create(h, nullptr, ThreadStart, this);
  if (err != 0) {
    delete h;
    m_lastError = err;
    m_running = 0;
    return false;
  }
  m_handle = h;
  return true;
}

bool Thread::StopRequested() {
  m_termMutex->Lock();
  bool stop = m_stopRequest != 0;
  m_termMutex->Unlock();
  return stop;
}

void Thread::RequestStop() {
  m_termMutex->Lock();
  m_stopRequest = 1;
  m_termMutex->Unlock();
}

void Event_Wait(Thread* thread) {
  if (thread == nullptr || thread->m_handle == nullptr) return;
  auto* h = static_cast<pthread_t*>(thread->m_handle);
  pthread_join(*h, nullptr);
  delete h;
  // Keeps a second wait from joining again and the destructor from detaching a joined thread.
  thread->m_handle = nullptr;
}

namespace {
struct PacedSleepState {
  std::mutex mutex;
  std::condition_variable woken;
  bool awake = false;
};
}  // namespace

PacedSleep::PacedSleep() : m_state(new PacedSleepState) {}

PacedSleep::~PacedSleep() { delete static_cast<PacedSleepState*>(m_state); }

void PacedSleep::SleepMs(int32_t ms) {
  if (ms <= 0) return;
  auto* s = static_cast<PacedSleepState*>(m_state);
  std::unique_lock<std::mutex> lock(s->mutex);
  // The flag is checked before sleeping and after each wake-up, so an earlier Wake is not missed
  // and a spurious wake-up does not shorten the pause.
  s->woken.wait_for(lock, std::chrono::milliseconds(ms), [s] { return s->awake; });
}

void PacedSleep::Wake() {
  auto* s = static_cast<PacedSleepState*>(m_state);
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->awake = true;
  }
  s->woken.notify_all();
}

namespace {
// Keys handed out by Tls_Alloc; the index is the position here.
constexpr int kMaxTls = 64;
pthread_key_t g_tlsKeys[kMaxTls];
int g_tlsCount = 0;
pthread_mutex_t g_tlsLock = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

int32_t Tls_Alloc() {
  pthread_mutex_lock(&g_tlsLock);
  int32_t index = -1;
  // The count moves on only when the key was made, so a failure uses up no index. A full table
  // gives -1, which Tls_SetValue ignores and Tls_GetValue answers with 0.
  if (g_tlsCount < kMaxTls && pthread_key_create(&g_tlsKeys[g_tlsCount], nullptr) == 0) index = g_tlsCount++;
  pthread_mutex_unlock(&g_tlsLock);
  return index;
}

void Tls_SetValue(int32_t index, intptr_t value) {
  if (index < 0 || index >= g_tlsCount) return;
  pthread_setspecific(g_tlsKeys[index], reinterpret_cast<void*>(value));
}

intptr_t Tls_GetValue(int32_t index) {
  if (index < 0 || index >= g_tlsCount) return 0;
  return reinterpret_cast<intptr_t>(pthread_getspecific(g_tlsKeys[index]));
}

void Thread_MarkMain() { SetMainMarker(true); }

bool Thread_IsMain() {
  pthread_once(&g_mainMarkerOnce, MakeMainMarkerKey);
  // A marker of 0 and an unset one both read as null, so an unmarked thread counts as not main.
  return pthread_getspecific(g_mainMarkerKey) != nullptr;
}
