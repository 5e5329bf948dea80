// Starting other programs: an argument vector handed to the program directly, never to a shell.
#pragma once
#include <string>
#include <vector>

// Starts argv[0] (looked up on PATH when it holds no "/") with the arguments, in `folder` when it is
// not empty. With wait, blocks until it ends, calling pump (when given) every 50 ms. True when the
// program started.
bool Process_Spawn(const std::vector<std::string>& argv, const std::string& folder, bool wait, void (*pump)());
// Reaps programs started without waiting that have ended since.
void Process_ReapFinished();
