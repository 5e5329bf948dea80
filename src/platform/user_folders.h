// Where the program and its user's files live on this system.
#pragma once
#include <string>

// The running program's own path (the link /proc/self/exe resolved); empty when unknown.
std::string Platform_ExecutablePath();
// The user's data folder: $XDG_DATA_HOME, else ~/.local/share; with roaming the configuration
// folder: $XDG_CONFIG_HOME, else ~/.config. Only absolute settings count; empty when neither the
// variable nor $HOME gives one.
std::string Platform_UserDataFolder(bool roaming);
