// KWOpenAL: the runner's own implementation of the subset of the AL 1.1 interface that the audio
// layers use (sources, buffers, the listener, one context per device), with a few extensions of
// its own. Every entry point holds the current context's "ALC" lock for its whole body; the mixer
// holds the same lock for a whole pass, so it sees each call wholly or not at all.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/threads.h"

// Enumerants (their standard values).
constexpr int32_t AL_NONE = 0;
constexpr int32_t AL_FALSE = 0;
constexpr int32_t AL_TRUE = 1;
constexpr int32_t AL_SOURCE_RELATIVE = 0x202;
constexpr int32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr int32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr int32_t AL_PITCH = 0x1003;
constexpr int32_t AL_POSITION = 0x1004;
constexpr int32_t AL_DIRECTION = 0x1005;
constexpr int32_t AL_VELOCITY = 0x1006;
constexpr int32_t AL_LOOPING = 0x1007;
constexpr int32_t AL_BUFFER = 0x1009;
constexpr int32_t AL_GAIN = 0x100A;
constexpr int32_t AL_MIN_GAIN = 0x100D;
constexpr int32_t AL_MAX_GAIN = 0x100E;
constexpr int32_t AL_ORIENTATION = 0x100F;
constexpr int32_t AL_SOURCE_STATE = 0x1010;
constexpr int32_t AL_INITIAL = 0x1011;
constexpr int32_t AL_PLAYING = 0x1012;
constexpr int32_t AL_PAUSED = 0x1013;
constexpr int32_t AL_STOPPED = 0x1014;
constexpr int32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr int32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr int32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr int32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr int32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr int32_t AL_MAX_DISTANCE = 0x1023;
constexpr int32_t AL_SEC_OFFSET = 0x1024;
constexpr int32_t AL_SAMPLE_OFFSET = 0x1025;
constexpr int32_t AL_BYTE_OFFSET = 0x1026;
constexpr int32_t AL_SOURCE_TYPE = 0x1027;
constexpr int32_t AL_UNDETERMINED = 0x1030;
constexpr int32_t AL_DOPPLER_FACTOR = 0xC000;
constexpr int32_t AL_DISTANCE_MODEL = 0xD000;
constexpr int32_t AL_INVERSE_DISTANCE = 0xD001;
constexpr int32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr int32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr int32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr int32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr int32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr int32_t AL_FREQUENCY = 0x2001;
constexpr int32_t AL_BITS = 0x2002;
constexpr int32_t AL_CHANNELS = 0x2003;
constexpr int32_t AL_SIZE = 0x2004;

constexpr int32_t AL_NO_ERROR = 0;
constexpr int32_t AL_INVALID_NAME = 0xA001;
constexpr int32_t AL_INVALID_ENUM = 0xA002;
constexpr int32_t AL_INVALID_VALUE = 0xA003;

constexpr int32_t AL_FORMAT_MONO8 = 0x1100;
constexpr int32_t AL_FORMAT_MONO16 = 0x1101;
constexpr int32_t AL_FORMAT_STEREO8 = 0x1102;
constexpr int32_t AL_FORMAT_STEREO16 = 0x1103;
constexpr int32_t AL_FORMAT_QUAD8 = 0x1204;
constexpr int32_t AL_FORMAT_QUAD16 = 0x1205;
constexpr int32_t AL_FORMAT_QUAD32 = 0x1206;
constexpr int32_t AL_FORMAT_51CHN8 = 0x120A;
constexpr int32_t AL_FORMAT_51CHN16 = 0x120B;
constexpr int32_t AL_FORMAT_51CHN32 = 0x120C;
constexpr int32_t AL_FORMAT_61CHN8 = 0x120D;
constexpr int32_t AL_FORMAT_61CHN16 = 0x120E;
constexpr int32_t AL_FORMAT_61CHN32 = 0x120F;
constexpr int32_t AL_FORMAT_71CHN8 = 0x1210;
constexpr int32_t AL_FORMAT_71CHN16 = 0x1211;
constexpr int32_t AL_FORMAT_71CHN32 = 0x1212;
constexpr int32_t AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr int32_t AL_FORMAT_QUAD16_LOKI = 0x10005;
constexpr int32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr int32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr int32_t AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr int32_t AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;

constexpr int32_t ALC_FALSE = 0;
constexpr int32_t ALC_TRUE = 1;
constexpr int32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr int32_t ALC_CAPTURE_SAMPLES = 0x312;
constexpr int32_t ALC_DEVICE_SPECIFIER = 0x1005;

// Channels and bytes per sample of a format; 0 for any value not in the format table.
int32_t Format_Channels(int32_t format);
int32_t Format_SampleBytes(int32_t format);

struct ALCdevice_struct;

struct ALBufferRecord {
  std::vector<uint8_t> data;  // a copy of the caller's samples
  int32_t size = 0;
  int32_t format = 0;
  int32_t frequency = 0;
  int32_t frameBytes = 0;
  int32_t startOffset = 0;  // frames: where play starts and where a looping source wraps to
  int32_t frameCount = 0;
  int32_t inUse = 0;        // a buffer in use can be neither refilled nor deleted
  int32_t id = 0;
  std::string displayName = "test";
};

struct ALSourceRecord {
  std::vector<ALBufferRecord*> queue;  // the buffer queue, head first
  int32_t queueCurrent = -1;           // index in the queue of the current buffer; -1 when not from it
  int32_t buffersQueued = 0;
  int32_t buffersProcessed = 0;
  int32_t listenerMask = 1;
  int32_t id = 0;
  int32_t state = AL_INITIAL;
  float speakerGains[9] = {};  // written by the mixer each pass
  float effectivePitch = 1.0f; // written by the mixer each pass (after the Doppler shift)
  int64_t playStamp = 0;       // FrameTimeStamp at the latest play
  int32_t framesMixedThisPass = 0;
  float pitch = 1.0f;
  float gain = 1.0f;
  float coneOuterGain = 0.0f;
  float minGain = 0.0f;
  float maxGain = 1.0f;
  float coneInnerAngle = 360.0f;
  float coneOuterAngle = 360.0f;
  float referenceDistance = 1.0f;
  float maxDistance = 3.4028235e38f;
  float rolloffFactor = 1.0f;
  float position[3] = {};
  float velocity[3] = {};
  float direction[3] = {};
  uint8_t sourceRelative = 0;
  uint8_t looping = 0;
  int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;  // readable only: the mixer uses the context's
  int32_t playOffset = 0;     // frames into the current buffer
  uint32_t playFraction = 0;  // 14-bit fraction of a frame
  uint8_t offsetSet = 0;      // an offset set while not playing: the next play starts there
  float dopplerFactor = 1.0f;
  ALBufferRecord* current = nullptr;
  int32_t sourceType = AL_UNDETERMINED;
};

struct ALCcontext {
  int32_t lastError = AL_NO_ERROR;
  int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  float listenerPosition[3] = {};
  float listenerVelocity[3] = {};
  float listenerUp[3] = {0.0f, 1.0f, 0.0f};
  float listenerAt[3] = {0.0f, 0.0f, -1.0f};
  float listenerGain = 1.0f;
  float dopplerFactor = 1.0f;
  float dopplerVelocity = 1.0f;
  float speedOfSound = 343.3f;
  int32_t listenerMask = 1;
  Mutex lock{"ALC"};
  std::vector<ALSourceRecord*> sources;  // active, in creation order
  int32_t nextSourceId = 1;
  std::vector<ALSourceRecord*> freeSources;  // deleted records kept for reuse; the back is the head
  std::vector<ALBufferRecord*> buffers;
  int32_t nextBufferId = 1;
  ALCdevice_struct* device = nullptr;
};

// Microsecond times shared with the layers around: FrameTimeStamp is set by every audio tick of the
// audio system and stamped on sources as they start; LastMixTime is set by the mixer after each
// pass (and by the audio tick while it is still 0).
extern std::atomic<int64_t> FrameTimeStamp;
extern std::atomic<int64_t> LastMixTime;
// The device-level error that alGetError reports first (set when no output device exists).
extern std::atomic<int32_t> PendingDeviceError;

// The context's lock, held while a caller works on its records (the mixer, the debug page).
class ContextLock {
 public:
  explicit ContextLock(ALCcontext* c) : c_(c) {
    if (c_ != nullptr) c_->lock.Lock();
  }
  ~ContextLock() {
    if (c_ != nullptr) c_->lock.Unlock();
  }
  ContextLock(const ContextLock&) = delete;
  ContextLock& operator=(const ContextLock&) = delete;

 private:
  ALCcontext* c_;
};

// Sources.
void alGenSources(int32_t count, uint32_t* ids);
void alDeleteSources(int32_t count, const uint32_t* ids);
void alSourcePlay(uint32_t id);
void alSourcePause(uint32_t id);
void alSourceStop(uint32_t id);
void alSourcei(uint32_t id, int32_t parameter, int32_t value);
void alSourcef(uint32_t id, int32_t parameter, float value);
void alSource3f(uint32_t id, int32_t parameter, float x, float y, float z);
void alGetSourcei(uint32_t id, int32_t parameter, int32_t* out);
void alGetSourcef(uint32_t id, int32_t parameter, float* out);
void alSourceQueueBuffers(uint32_t id, int32_t count, const uint32_t* buffers);
void alSourceUnqueueBuffers(uint32_t id, int32_t count, uint32_t* buffers);
void AudioSetSourceListenerMask(uint32_t id, int32_t mask);
void AudioSetContextListenerMask(int32_t mask);

// Buffers.
void alGenBuffers(int32_t count, uint32_t* ids);
void alDeleteBuffers(int32_t count, const uint32_t* ids);
int32_t alIsBuffer(uint32_t id);
void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency);
void alGetBufferi(uint32_t id, int32_t parameter, int32_t* out);
void AudioSetBufferName(uint32_t id, const char* text);

// Listener and distance model.
void alListenerf(int32_t parameter, float value);
void alListener3f(int32_t parameter, float x, float y, float z);
void alListenerfv(int32_t parameter, const float* values);
void alDistanceModel(int32_t model);

// Contexts and errors.
ALCcontext* alcCreateContext(ALCdevice_struct* device, const int32_t* attributes);
int32_t alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
void alcDestroyContext(ALCcontext* context);
ALCdevice_struct* alcGetContextsDevice(ALCcontext* context);
// The pending device error first; else the code of the latest refused call of the current context.
// Either is cleared by being read.
int32_t alGetError();
