/*
 * Routes the listing and opening of capture devices through two function pointers, each checked on
 * its own, so a test can fake one and leave the other to OpenAL.
 */
#include "capture_devices_double.h"

#include "audio/al/audio_device.h"
#include "audio/al/kwopenal.h"
#include "audio/audio_buffers.h"

namespace {
FakeCaptureDevices g_fakes{nullptr, nullptr};
}  // namespace

void CaptureDevicesDouble_Use(const FakeCaptureDevices* fakes) {
  // Copied, so the caller's struct need not outlive this call.
  g_fakes = fakes != nullptr ? *fakes : FakeCaptureDevices{nullptr, nullptr};
}

const char* Audio_CaptureDeviceNames() {
  return g_fakes.deviceNames != nullptr ? g_fakes.deviceNames() : alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
}

ALCdevice_struct* Audio_OpenCaptureDevice(const char* name, uint32_t rate, int32_t format, int32_t bufferSize) {
  return g_fakes.open != nullptr ? g_fakes.open(name, rate, format, bufferSize)
                                 : alcCaptureOpenDevice(name, rate, format, bufferSize);
}
