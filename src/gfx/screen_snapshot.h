// The screen snapshot: what the window shows, saved as a PNG file.
#pragma once

// Reads the back buffer over the last frame's size and writes it as an opaque 8-bit RGBA PNG through
// the save-area mapping of the file layer. False when nothing was read or the file was not written.
bool Graphics_Screen_SavePng(const char* name);
