// The splash screen: "splash.png" beside the program, shown for five frames at start-up.
#pragma once
#include <cstdint>

// Nothing with -headless or without the image; otherwise five frames of it (about two seconds),
// then the image is released.
void Splash_Show();
// Draws the image fitted into the window (its aspect kept, centred); every call after the first waits
// half a second. -1 releases the image and its texture.
void Splash_DrawFrame(int32_t frame);
