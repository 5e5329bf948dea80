// The capture devices, linked into the audio tests in place of the library's
// (capture_devices_double.cpp): the AL layer's (none) unless a test hands in fakes.
#pragma once
#include <cstdint>

struct ALCdevice_struct;
struct FakeCaptureDevices {
  const char* (*deviceNames)();  // names separated by NUL, ended by an empty name
  ALCdevice_struct* (*open)(const char* name, uint32_t rate, int32_t format, int32_t bufferSize);
};
// Null goes back to the AL layer's.
void CaptureDevicesDouble_Use(const FakeCaptureDevices* fakes);
