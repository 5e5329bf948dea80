// Locks, worker threads and thread-local values: the runner's thin layer over the OS.
#pragma once
#include <cstdint>

// A recursive lock. The label names the lock's purpose for people reading the code; it is not stored.
class Mutex {
 public:
  Mutex() = default;
  explicit Mutex(const char* label);
  ~Mutex() = default;  // the owner calls Destroy; a lock may outlive static destruction on purpose
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Init(const char* label);
  bool Lock();
  void Unlock();
  void Destroy();

 private:
  void* m_section = nullptr;  // heap-held native lock
};

struct Thread;
using ThreadEntry = int (*)(Thread*);

// A worker thread. Owners stop it by setting m_stopRequest under m_termMutex and then waiting on it
// with Event_Wait; the thread's loop reads the request under the same lock.
struct Thread {
  void* m_handle;          // native thread, valid after a successful Start
  int32_t m_lastError;     // OS error of a failed Start
  uint8_t m_stopRequest;
  volatile uint8_t m_running;  // written by the thread itself, read by others without the lock
  void* m_argument;
  ThreadEntry m_entry;
  Mutex* m_termMutex;      // "TermMutex"

  Thread();
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Start(ThreadEntry entry, void* argument);
  bool StopRequested();    // reads the stop request under the lock
  void RequestStop();      // sets the stop request under the lock
};

// Waits without time-out until the thread has ended.
void Event_Wait(Thread* thread);

// The pause of a worker's paced loop, which its owner can cut short: once woken, every sleep
// returns at once, so a stop never waits out the rest of a period.
class PacedSleep {
 public:
  PacedSleep();
  ~PacedSleep();
  PacedSleep(const PacedSleep&) = delete;
  PacedSleep& operator=(const PacedSleep&) = delete;

  void SleepMs(int32_t ms);
  void Wake();

 private:
  void* m_state;  // heap-held native lock, condition and flag
};

// Thread-local values. The main-thread marker is one of them: 1 on the main thread, 0 on every
// thread started through Thread::Start.
int32_t Tls_Alloc();
void Tls_SetValue(int32_t index, intptr_t value);
intptr_t Tls_GetValue(int32_t index);

// The marker itself: StartUp marks the main thread; worker threads are marked 0 as they start.
void Thread_MarkMain();
bool Thread_IsMain();
