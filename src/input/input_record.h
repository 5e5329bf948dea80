// The input recording of -record and -playback: the keyboard and mouse frame state of every step as
// a 3,034-byte record, one after another, no header. Playback replaces the live input with the
// records read back.
#pragma once
#include <cstdint>

constexpr int32_t kInputRecordSize = 3034;

// Opens the file the command line named (playback wins over recording); nothing without a name.
void InputRecord_Open();
void InputRecord_Close();
bool InputRecord_Recording();
bool InputRecord_Playing();
// Appends the frame state as one record and flushes; nothing without an open file.
void InputRecord_Write();
// Reads one record over the frame state; nothing without an open file or at its end.
void InputRecord_Read();
// The frame state in the record's layout, and back.
void InputRecord_Pack(uint8_t out[kInputRecordSize]);
void InputRecord_Unpack(const uint8_t in[kInputRecordSize]);
