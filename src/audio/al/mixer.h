// The mixer: turns the playing sources of the current context into interleaved output frames.
// Nearest-sample resampling with a 14-bit fixed-point position, stereo panning through a 512-entry
// table per device, distance, cone and Doppler per the context's model.
#pragma once
#include <cstdint>

struct ALCdevice_struct;

// Mixes one block of `frames` frames into `out` (16-bit signed or float interleaved samples, per the
// device format), then Mixer_Advance moves every playing source by the frames just produced. Both
// take the context lock and do nothing without a current context.
void Mixer_Mix(ALCdevice_struct* device, void* out, int32_t frames);
void Mixer_Advance(ALCdevice_struct* device, int32_t frames);

// Fills the device's speaker layout (stereo: front left at -90 degrees, front right at +90) and its
// panning table.
void Panning_Build(ALCdevice_struct* device);
// The angle of a table position 0..511, in radians.
float Panning_LutAngle(int32_t position);
// The table position of a horizontal direction (x to the right, z toward the back).
int32_t Panning_Position(float x, float z);

// The 14-bit step of a buffer of `frequency` Hz played at `pitch` on a device of `deviceFrequency`.
uint32_t Mixer_Step(int32_t frequency, float pitch, int32_t deviceFrequency);

// Frees the scratch buffer the passes keep between blocks (the device is closed).
void Mixer_FreeScratch();
