// The Ogg streaming layer: channel-group threads decode Ogg Vorbis sounds into pairs of AL buffers
// queued on the voice's source; whole sounds are decoded once for sounds marked so; streams are
// sounds played from files.
#pragma once
#include <cstdint>
#include <string>

struct AudioSound;

struct OggPlayRequest {
  int32_t sourceIndex;
  AudioSound* sound;
  bool loop;
  float startPosition;
  uint32_t listenerMask;
};

// Made by Audio_CreateSources: `groups` channel groups serve `sources` sources (source s belongs
// to group s mod groups).
void COggAudio_Init(int32_t groups, int32_t sources);
// Posts a play to the channel of the request's source; the channel number or -1.
int32_t COggAudio_PlaySound(const OggPlayRequest& request);
void COggAudio_StopSound(int32_t sourceIndex);
void COggAudio_SetPosition(int32_t sourceIndex, float seconds);
void COggAudio_Pause(int32_t sourceIndex);
void COggAudio_Resume(int32_t sourceIndex);
// The channel of a source: false when there is none, else its buffers played since the last start
// or seek and its start position.
bool COggAudio_FindChannel(int32_t sourceIndex, int32_t* buffersPlayed, float* startPosition);
// Fills a sound's length, rate, channels and total frames from its stream.
void COggAudio_ReadSoundInfo(AudioSound* sound);
// A new AL buffer holding the whole decoded sound; 0 when it cannot be decoded.
uint32_t DecompressOgg(AudioSound* sound);
// Per frame: prints the threads' errors, frees the voices whose channels ended and the destroyed
// streams no channel plays any more.
void COggAudio_Tick();
// Tells every channel group's thread to end, without waiting; the shutdown waits for them.
void COggAudio_TellStop();
void COggAudio_Shutdown();
// Decodes a whole stream the way a channel does (16 KiB halves handed to `buffer`), on the calling
// thread; the bytes decoded, or -1 when it does not open. For measurements.
int64_t COggAudio_DecodeThrough(AudioSound* sound, uint32_t buffer);
// Whether channel group g's thread runs (groups start on the first command for one of their sources).
bool COggAudio_GroupStarted(int32_t group);

// Streams: a sound played from a file found in the save area, else beside the program; the id
// (300000 + slot) or -1. Destroying stops its voices at once; the record goes once no channel
// plays it. 1, or -1 for an id that names no stream.
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);

// A sound's Ogg stream opened on the calling thread (its file, or its bytes in memory), for the sync
// groups' own decoding. Open answers null, with the reason appended to *error, when it fails.
struct OggStream;
OggStream* OggStream_Open(const AudioSound* sound, std::string* error);
void OggStream_Close(OggStream* stream);
// The channels a voice plays of its first link (1 or 2), and that link's rate.
int32_t OggStream_Channels(OggStream* stream);
int32_t OggStream_Rate(OggStream* stream);
int64_t OggStream_TotalFrames(OggStream* stream);
int64_t OggStream_Tell(OggStream* stream);
void OggStream_Seek(OggStream* stream, int64_t frame);
// Up to `bytes` bytes of 16-bit frames of `channels` (1 or 2), every link converted to that many; at
// the end it starts again when looping. A link at another rate than `rate` ends the stream there,
// with the reason in *error. The bytes read.
int32_t OggStream_Read(OggStream* stream, uint8_t* out, int32_t bytes, bool loop, int32_t channels, int32_t rate,
                       std::string* error);
// A streamed sound's file beside the program, found on its first play; false when there is none.
bool COggAudio_FindPath(AudioSound* sound);
