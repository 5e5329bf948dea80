/*
 * Defines the shared device pointer, which starts out null.
 */
#include "gfx/device.h"

GfxDevice* g_Device = nullptr;
