#pragma once

// The value of an environment variable as a new memory-manager block the caller releases, or null
// when the variable is unset.
char* Env_GetVariable(const char* name);
