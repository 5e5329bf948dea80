// Alone in its file: a test program links fake capture devices in place of these.
#include "audio/al/audio_device.h"
#include "audio/al/kwopenal.h"
#include "audio/audio_buffers.h"

const char* Audio_CaptureDeviceNames() { return alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER); }

ALCdevice_struct* Audio_OpenCaptureDevice(const char* name, uint32_t rate, int32_t format, int32_t bufferSize) {
  return alcCaptureOpenDevice(name, rate, format, bufferSize);
}
