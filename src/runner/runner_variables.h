// The builtin variables whose state the runner holds: room change, score, lives and health, captions,
// the game's identity and folders, mouse and keyboard, frame counters and clocks, the platform's six.
#pragma once

// Hands their accessors to the builtin-variable registration; one of the runner's installs.
void RunnerVariables_Install();
