// The debug overlay's audio pages: the audio library lays them out, the overlay draws them. The
// runner, above both, brings them together each frame.
#pragma once
#include <cstdint>

#include "runtime/overlay_page.h"

// The pages the overlay's switch word shows: the sources page for bit 0x10, the sync-group page for
// bit 32 (both when both are set); empty for neither.
OverlayPage Runner_AudioPages(int32_t switchWord);
