// Sounds made from runner buffers: buffer sounds (100000 + slot), play queues (200000 + slot) whose
// voice plays queued buffer sounds one after another (event 74 as each is done), and recorders that
// hand captured samples to the game in new buffers (event 73).
#pragma once
#include <cstdint>

struct ALCdevice_struct;
struct AudioVoice;

// Data types: 1 buffer_u8, 4 buffer_s16. Channel kinds: 0 mono, 1 stereo, 2 3D (played as mono).
// The samples are copied into the AL buffer; the runner buffer's use count keeps buffer_delete away
// while the sound exists.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t dataType, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
int32_t Audio_FreeBufferSound(int32_t id);
// The tables are about to go (shutdown): the runner buffers are no longer in use by them.
void Audio_ReleaseBufferUses();

int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t rate, int32_t channels);
// The play id of the queue's voice, or -1. Queuing does not start playback.
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t queue);
// Frees every buffer the voice's source has finished, with event 74 for each when it plays a queue.
void Audio_ProcessQueue(AudioVoice* voice, int32_t queueId, bool shutdown);
// The voice that plays a queue: the first not in a stop countdown; null when none.
AudioVoice* Audio_FindQueueVoice(int32_t queueId);
// The audio tick's step for every queue.
void Audio_ProcessQueues();

int32_t Audio_GetRecorderCount();
int32_t Audio_GetRecorderInfo(int32_t index);
int32_t Audio_StartRecording(int32_t index);
int32_t Audio_StopRecording(int32_t id);
// The audio tick's step: a tenth of a second or more of waiting samples becomes a buffer and event 73.
void Audio_TickRecorders();
void Audio_FreeRecorders();

// Where capture devices come from: the AL layer, which offers none. The device names are separated
// by NUL and ended by an empty name. They sit in a file of their own (audio/capture_devices.cpp), so
// a test program can link fake devices in place of them.
const char* Audio_CaptureDeviceNames();
ALCdevice_struct* Audio_OpenCaptureDevice(const char* name, uint32_t rate, int32_t format, int32_t bufferSize);
