// The one device the back end draws through; null while there is none (headless, before start-up
// and after shutdown). Everything that "does nothing without a device" tests this pointer.
#pragma once

#include "platform/gfx_device.h"

extern GfxDevice* g_Device;
