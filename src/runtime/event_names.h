// Names of events, keys and event numbers as the error report prints them.
#pragma once
#include <cstdint>

const char* Event_Name(int32_t type, int32_t number);
const char* Key_Name(int32_t key);
const char* MouseEvent_Name(int32_t number);
const char* OtherEvent_Name(int32_t number);
const char* AsyncEvent_Name(int32_t number);
