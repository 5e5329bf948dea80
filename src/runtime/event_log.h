#pragma once
#include <cstdint>

// Binary event log; closed unless opened, and then EventLog_Write does nothing.
void EventLog_Open(const char* path, int32_t bufferCapacity);
void EventLog_Close();
void EventLog_Write(const char* format, ...) __attribute__((format(printf, 1, 2)));
