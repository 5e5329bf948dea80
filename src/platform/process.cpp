/*
 * Starts programs through posix_spawnp and collects children that have ended. A spawn without
 * waiting puts its pid on a mutex-guarded list, which Process_ReapFinished, also run early in each
 * spawn, goes through with non-blocking waits. A waited-for child never enters that list, so the
 * polling loop alone collects it, even when pump spawns or reaps. Exit statuses are dropped.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

extern char** environ;

namespace {

std::mutex g_childrenLock;
std::vector<pid_t> g_children;  // started without waiting, not yet reaped

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // An interrupted nanosleep leaves the remaining time in ts, so the loop sleeps just the rest.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

void Process_ReapFinished() {
  std::lock_guard<std::mutex> lock(g_childrenLock);
  g_children.erase(std::remove_if(g_children.begin(), g_children.end(),
                                  [](pid_t pid) {
                                    int status = 0;
                                    const pid_t r = ::waitpid(pid, &status, WNOHANG);
                                    // A result of 0 means still running and keeps the pid; ECHILD
                                    // means no such child is left to wait for.
                                    return r == pid || (r < 0 && errno == ECHILD);
                                  }),
                   g_children.end());
}

bool Process_Spawn(const std::vector<std::string>& argv, const std::string& folder, bool wait, void (*pump)()) {
  if (argv.empty() || argv[0].empty()) return false;
  Process_ReapFinished();
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow argv's strings, and the array must end with the null pushed below.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (!folder.empty() && posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;

  if (!wait) {
    std::lock_guard<std::mutex> lock(g_childrenLock);
    g_children.push_back(pid);
    return true;
  }
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    if (pump != nullptr) pump();
    SleepMs(50);
  }
  return true;
}
