// No handler here: anyone may include it.
#pragma once
#include <cstdint>

int32_t Alpha_Count();
