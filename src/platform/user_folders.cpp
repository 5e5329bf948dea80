/*
 * Finds the program's own path through /proc and the user's folders through environment variables,
 * with an empty string for failure.
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string Platform_ExecutablePath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

std::string Platform_UserDataFolder(bool roaming) {
  const char* xdg = std::getenv(roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
  // A relative value is passed over as if unset, and $HOME is tried next.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + (roaming ? "/.config" : "/.local/share");
  return std::string();
}
