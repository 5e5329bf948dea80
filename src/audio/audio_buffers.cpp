/*
 * Makes sounds from ranges of data buffers, strings such sounds together on the single voice of a
 * play queue, and delivers recorded audio as events. Sounds and queues live in the tables of
 * g_AudioState, and an id is a base plus the slot index, so a freed id can be given out again.
 * Audio_QueueSound makes one buffer sound per call, and the queue processing frees it once the
 * voice has finished with it. Recorders have their own list here: Audio_GetRecorderCount must fill
 * the device names before Audio_StartRecording can find one, and Audio_TickRecorders then has to
 * run regularly to fetch the samples.
 */
#include "audio/audio_buffers.h"

#include <cstring>
#include <string>
#include <vector>

#include "audio/al/audio_device.h"
#include "audio/al/kwopenal.h"
#include "audio/audio_state.h"
#include "audio/audio_system.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_builders.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/http_interface.h"

namespace {

AudioState& S() { return g_AudioState; }

constexpr int32_t kRecordedEvent = 73;
constexpr int32_t kQueueEvent = 74;
// Samples per second; the 0.1 second threshold in Audio_TickRecorders is therefore 1600 samples.
constexpr int32_t kRecorderRate = 16000;

bool IsQueueId(int32_t id) { return id >= kAudioQueueBase && id < kAudioStreamBase; }

// Takes 64 bits so that an id minus its base cannot overflow. A negative or too large index and a
// freed slot all give null, which callers treat as an unknown id.
AudioSound* Slot(std::vector<AudioSound*>& table, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(index)] : nullptr;
}

// A posted map belongs to the event queue; one that is refused is destroyed here, so the caller
// must not use the map afterwards.
void PostMap(int32_t map, int32_t event) {
  if (map >= 0 && !g_Http.asyncPostMapEvent(map, event)) DsMap_DestroyById(map);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Buffer sounds

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t dataType, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
  // The arguments are all checked before anything is allocated, so a refused call leaves no slot,
  // AL buffer or use count behind. Type 1 is 8-bit and type 4 is 16-bit data.
  if (dataType != 1 && dataType != 4) {
    Error_Display("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  IBuffer* buffer = Buffer_Get(bufferId);
  if (buffer == nullptr) {
    DebugConsole.Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
    return -1;
  }
  if (buffer->size == 0) {
    DebugConsole.Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
    return -1;
  }
  rate = rate < 1000 ? 1000 : (rate > 48000 ? 48000 : rate);
  // A layout code, not a count: 1 makes a stereo sound, 0 and 2 make a mono one.
  if (channels < 0 || channels > 2) {
    Error_Display("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  if (offset < 0) offset = 0;
  // In 64 bits: a large offset plus length must not wrap past the check.
  if (length < 0 || static_cast<int64_t>(offset) + length > buffer->size) {
    DebugConsole.Output(
        "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
        length);
    return -1;
  }
  // Zero asks for everything from the offset on. With the offset at the very end this is still 0
  // and is refused below.
  if (length == 0) length = buffer->size - offset;
  // Whole frames only: the AL layer refuses a partial one and the sound would play nothing.
  const int32_t frameBytes = (dataType == 1 ? 1 : 2) * (channels == 1 ? 2 : 1);
  // 16-bit stereo has frames of 4 bytes, so 10 bytes are cut to 8, and 3 bytes to nothing.
  length -= length % frameBytes;
  if (length == 0) {
    DebugConsole.Output(
        "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
        length);
    return -1;
  }

  std::vector<AudioSound*>& table = S().bufferSounds;
  size_t slot = 0;
  while (slot < table.size() && table[slot] != nullptr) ++slot;
  // Grows by 16 empty slots at once; `slot` then names the first of them.
  if (slot == table.size()) table.resize(table.size() + 16, nullptr);
  auto* s = new AudioSound;
  table[slot] = s;
  const int32_t id = kAudioBufferSoundBase + static_cast<int32_t>(slot);

  uint32_t al = 0;
  alGenBuffers(1, &al);
  Audio_CheckError("Audio_CreateBufferSound(1)");
  int32_t format = dataType == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  if (channels == 1) format = dataType == 1 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
  alBufferData(al, format, buffer->data + offset, length, rate);
  Audio_CheckError("Audio_CreateBufferSound(2)");

  s->alBuffer = static_cast<int32_t>(al);
  s->channels = channels == 1 ? 2 : 1;
  s->sampleRate = rate;
  const int32_t bytesPerSample = dataType == 1 ? 1 : 2;
  // Seconds: 32000 bytes of 16-bit mono at 16000 Hz are 16000 frames, so 1.0.
  s->length = static_cast<float>(static_cast<double>(length) / (s->channels * bytesPerSample) / rate);
  s->bufferId = bufferId;
  // The sound holds one use of the buffer until Audio_FreeBufferSound or Audio_ReleaseBufferUses
  // gives it back.
  buffer->useCount += 1;
  return id;
}

// Returns 0 for an unknown or already freed id, 1 when the sound is gone.
int32_t Audio_FreeBufferSound(int32_t id) {
  const int64_t slot = int64_t(id) - kAudioBufferSoundBase;
  AudioSound* s = Slot(S().bufferSounds, slot);
  if (s == nullptr) return 0;
  // Voices stop first, so that none is still playing the sound when it is deleted.
  for (AudioVoice* v : S().voices) {
    if (v->active && v->soundId == id) AudioVoice_Stop(v, true);
  }
  // Looked up again by id, because the buffer may no longer exist by now.
  if (IBuffer* buffer = Buffer_Get(s->bufferId)) {
    if (buffer->useCount > 0) buffer->useCount -= 1;
  }
  AudioSound_Delete(s);
  // Marks the slot free; the table does not shrink, so the other ids stay valid.
  S().bufferSounds[static_cast<size_t>(slot)] = nullptr;
  return 1;
}

// Gives back one use per sound but leaves the sounds and their slots in place. Counts stop at 0.
void Audio_ReleaseBufferUses() {
  for (AudioSound* s : S().bufferSounds) {
    IBuffer* buffer = s != nullptr ? Buffer_Get(s->bufferId) : nullptr;
    if (buffer != nullptr && buffer->useCount > 0) buffer->useCount -= 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Play queues

int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t rate, int32_t channels) {
  // A queue is an AudioSound without audio of its own. Its type, rate and layout are fixed here
  // and used for each range queued later, so all its buffers share one format.
  if (channels < 0 || channels > 2) {
    Error_Display("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  if (rate < 1000) rate = 1000;
  if (dataType != 1 && dataType != 4) {
    Error_Display("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  std::vector<AudioSound*>& table = S().playQueues;
  size_t slot = 0;
  while (slot < table.size() && table[slot] != nullptr) ++slot;
  if (slot == table.size()) table.push_back(nullptr);
  auto* q = new AudioSound;
  q->alBuffer = -1;
  q->channels = 1;
  q->length = 0.0f;
  // Together with the lower limit above this keeps 1000..48000, the range Audio_CreateBufferSound
  // uses, so the rate is not altered again there.
  q->sampleRate = rate > 48000 ? 48000 : rate;
  q->queueFormat = dataType;
  q->queueChannels = channels;
  q->playQueue = 1;
  table[slot] = q;
  const int32_t id = kAudioQueueBase + static_cast<int32_t>(slot);
  DebugConsole.Output("create queue %d\n", id);
  return id;
}

// Passes over a voice whose stop countdown is running, so a queue in that state counts as having
// no voice. Null when the queue has not been given one.
AudioVoice* Audio_FindQueueVoice(int32_t queueId) {
  for (AudioVoice* v : S().voices) {
    if (v->stopCountdown == 0 && v->soundId == queueId) return v;
  }
  return nullptr;
}

// Returns the play id of the queue's voice, or -1. Later calls find the same voice and so return
// the same play id while it lasts.
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length) {
  AudioSound* q = Slot(S().playQueues, int64_t(queueId) - kAudioQueueBase);
  if (q == nullptr) {
    DebugConsole.Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
    return -1;
  }
  const int32_t soundId = Audio_CreateBufferSound(bufferId, q->queueFormat, q->sampleRate, offset, length,
                                                  q->queueChannels);
  AudioSound* sound = Audio_GetSound(soundId);
  // A failed creation gives -1; both the id and the lookup are tested before anything is queued.
  if (soundId < 0 || sound == nullptr) {
    DebugConsole.Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
    return -1;
  }
  AudioVoice* v = Audio_FindQueueVoice(queueId);
  if (v == nullptr) {
    v = Audio_AllocVoice(queueId, 10.0);
    if (v == nullptr) {  // every voice plays something of a higher priority
      // Nothing else refers to the new sound yet, so it would stay in the table along with its use
      // of the buffer.
      Audio_FreeBufferSound(soundId);
      return -1;
    }
    v->playId = S().nextPlayId++;
    // Set to the queue's id, not the buffer sound's: this is how Audio_FindQueueVoice finds the
    // voice again, and why freeing a finished buffer sound does not stop it.
    v->soundId = queueId;
    v->gain = 1.0f;
    v->fadeSteps = 0;
    v->listenerMask = S().globalListenerMask;
    v->loop = 0;
    v->priority = 10.0f;
    const uint32_t source = Audio_VoiceSource(v);
    alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    alSourcef(source, AL_GAIN, q->gain);
    alSourcef(source, AL_PITCH, q->pitch);
    // Relative with a zero position puts the sound at the listener, wherever the listener moves,
    // so it has no direction of its own.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    q->queueVoice = v;
  }
  const uint32_t source = Audio_VoiceSource(v);
  if (sound->alBuffer > 0) {
    const uint32_t al = static_cast<uint32_t>(sound->alBuffer);
    alSourceQueueBuffers(source, 1, &al);
    if (alGetError() != AL_NO_ERROR) DebugConsole.Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    // A looping source wraps inside its current buffer in the mixer and would not reach the next
    // one in the queue.
    alSourcei(source, AL_LOOPING, 0);
  }
  if (alGetError() != AL_NO_ERROR) DebugConsole.Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  return v->playId;
}

namespace {
// Unqueues one finished buffer, frees its buffer sound and reports it.
void FinishOneBuffer(AudioVoice* v, int32_t queueId, bool shutdown) {
  uint32_t al = 0;
  alSourceUnqueueBuffers(Audio_VoiceSource(v), 1, &al);
  int32_t bufferId = -1;
  std::vector<AudioSound*>& table = S().bufferSounds;
  // The AL name is all that comes back from unqueueing, so the sound that owns it is searched for.
  // If none matches, the event reports buffer -1.
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == nullptr || table[i]->alBuffer != static_cast<int32_t>(al)) continue;
    // Read before the sound is freed, because the event below needs it.
    bufferId = table[i]->bufferId;
    Audio_FreeBufferSound(kAudioBufferSoundBase + static_cast<int32_t>(i));
    break;
  }
  // A voice that no longer stands for a queue still has its buffer released, but no event is sent.
  if (!IsQueueId(v->soundId)) return;
  PostMap(CreateDsMap(3, "queue_id", static_cast<double>(queueId), nullptr, "buffer_id",
                      static_cast<double>(bufferId), nullptr, "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr),
          kQueueEvent);
}
}  // namespace

// The count is read once and each call removes one buffer, so buffers that are still playing or
// waiting remain queued. A null voice is accepted, which lets callers pass on the lookup's result
// untested.
void Audio_ProcessQueue(AudioVoice* v, int32_t queueId, bool shutdown) {
  if (v == nullptr) return;
  int32_t processed = 0;
  alGetSourcei(Audio_VoiceSource(v), AL_BUFFERS_PROCESSED, &processed);
  for (int32_t i = 0; i < processed; ++i) FinishOneBuffer(v, queueId, shutdown);
}

// Meant to be called again and again, since this is where finished buffers are returned; a queue
// that has no voice yet passes null and is skipped.
void Audio_ProcessQueues() {
  std::vector<AudioSound*>& table = S().playQueues;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == nullptr) continue;
    const int32_t id = kAudioQueueBase + static_cast<int32_t>(i);
    Audio_ProcessQueue(Audio_FindQueueVoice(id), id, false);
  }
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
  const int64_t slot = int64_t(queueId) - kAudioQueueBase;
  AudioSound* q = Slot(S().playQueues, slot);
  if (q == nullptr) return 0;
  if (AudioVoice* v = Audio_FindQueueVoice(queueId)) {
    const uint32_t source = Audio_VoiceSource(v);
    // Played first because stopping a source that has not started does nothing in OpenAL, and its
    // buffers would not be marked as processed.
    alSourcePlay(source);
    alSourceStop(source);  // every queued buffer becomes processed
    // Runs while the voice still carries the queue id, since FinishOneBuffer sends its events only
    // then. Each event has queue_shutdown set to 1.
    Audio_ProcessQueue(v, queueId, true);
    AudioVoice_Stop(v, true);
    // The voice no longer plays the queue: a later queue in this slot must not inherit it.
    v->soundId = -1;
  }
  AudioSound_Delete(q);
  S().playQueues[static_cast<size_t>(slot)] = nullptr;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Recording

namespace {

// Exists from a successful start until Audio_StopRecording or Audio_FreeRecorders. Its slot index
// is the recorder id the caller gets.
struct AudioRecorder {
  int32_t rate = 0;
  int32_t format = 0;
  std::string deviceName;
  uint8_t recording = 0;
  ALCdevice_struct* device = nullptr;
};

// Two separate numberings: `names` is indexed by device, `recorders` by recorder id, and the two
// indices need not match.
struct RecorderState {
  std::vector<std::string> names;
  std::vector<AudioRecorder*> recorders;
};
RecorderState g_rec;

int32_t NameCount() { return static_cast<int32_t>(g_rec.names.size()); }

}  // namespace

int32_t Audio_GetRecorderCount() {
  // Built anew on each call, so a device index holds only until the next one. Running recorders
  // are not touched.
  g_rec.names.clear();
  const char* list = Audio_CaptureDeviceNames();
  // A list is bounded by its empty name; a runaway list stops at a sane number of devices.
  for (const char* p = list; p != nullptr && *p != '\0' && g_rec.names.size() < 256; p += std::strlen(p) + 1) {
    g_rec.names.emplace_back(p);
  }
  return NameCount();
}

int32_t Audio_GetRecorderInfo(int32_t index) {
  if (index >= 0 && index < NameCount() && !g_rec.names[static_cast<size_t>(index)].empty()) {
    // Fixed values rather than ones asked of the device; they match how Audio_StartRecording opens
    // it: format 4 is 16-bit and layout 0 is mono, in the codes used for buffer sounds.
    return CreateDsMap(5, "name", 0.0, g_rec.names[static_cast<size_t>(index)].c_str(), "index",
                       static_cast<double>(index), nullptr, "data_format", 4.0, nullptr, "sample_rate",
                       static_cast<double>(kRecorderRate), nullptr, "channels", 0.0, nullptr);
  }
  if (index == NameCount() || (index >= 0 && index < NameCount())) {
    DebugConsole.Output("audio_get_recorder_info: device %d no longer attached\n", index);
  } else {
    DebugConsole.Output("audio_get_recorder_info: device %d not available\n", index);
  }
  return -1;
}

int32_t Audio_StartRecording(int32_t index) {
  if (index < 0 || index > NameCount()) {
    DebugConsole.Output("audio_start_recording: device %d out of range\n", index);
    return -1;
  }
  // An index equal to the count passes the range check above and is caught here, before the name
  // is read.
  if (index == NameCount() || g_rec.names[static_cast<size_t>(index)].empty()) {
    DebugConsole.Output("audio_start_recording: device %d not available\n", index);
    return -1;
  }
  const std::string& name = g_rec.names[static_cast<size_t>(index)];
  size_t slot = 0;
  // Compared by name, because the device list may have been rebuilt in another order since the
  // recorder was started.
  while (slot < g_rec.recorders.size() &&
         (g_rec.recorders[slot] == nullptr || g_rec.recorders[slot]->deviceName != name)) {
    ++slot;
  }
  AudioRecorder* r = slot < g_rec.recorders.size() ? g_rec.recorders[slot] : nullptr;
  if (r != nullptr && r->recording) {
    DebugConsole.Output("audio_start_recording: device %d already recording\n", index);
    return -1;
  }
  if (r == nullptr) {
    slot = 0;
    while (slot < g_rec.recorders.size() && g_rec.recorders[slot] != nullptr) ++slot;
    if (slot == g_rec.recorders.size()) g_rec.recorders.push_back(nullptr);
    r = new AudioRecorder;
    g_rec.recorders[slot] = r;
    // Room for 32000 samples, two seconds at this rate, which is how long ticks may be delayed
    // before the device runs out of space.
    r->device = Audio_OpenCaptureDevice(name.c_str(), kRecorderRate, AL_FORMAT_MONO16, 32000);
    Audio_CheckError("alcCaptureOpenDevice");
    // Undoes the slot, so a failed open leaves it free and no half-made recorder behind.
    if (r->device == nullptr) {
      delete r;
      g_rec.recorders[slot] = nullptr;
      DebugConsole.Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
      return -1;
    }
    r->rate = kRecorderRate;
    r->format = AL_FORMAT_MONO16;
    r->deviceName = name;
  }
  alcCaptureStart(r->device);
  Audio_CheckError("alcCaptureStart");
  r->recording = 1;
  return static_cast<int32_t>(slot);
}

int32_t Audio_StopRecording(int32_t id) {
  AudioRecorder* r =
      id >= 0 && id < static_cast<int32_t>(g_rec.recorders.size()) ? g_rec.recorders[static_cast<size_t>(id)] : nullptr;
  if (r == nullptr || !r->recording) {
    DebugConsole.Output("audio_stop_recording : recorder %d is not currently recording\n", id);
    return -1;
  }
  // Stopped and closed before the record that holds the device pointer is deleted. The slot is
  // emptied, not removed, so other recorder ids keep their meaning.
  alcCaptureStop(r->device);
  alcCaptureCloseDevice(r->device);
  delete r;
  g_rec.recorders[static_cast<size_t>(id)] = nullptr;
  return 0;
}

void Audio_TickRecorders() {
  for (size_t i = 0; i < g_rec.recorders.size(); ++i) {
    AudioRecorder* r = g_rec.recorders[i];
    if (r == nullptr || !r->recording) continue;
    int32_t n = 0;
    alcGetIntegerv(r->device, ALC_CAPTURE_SAMPLES, 1, &n);
    // Waits for more than a tenth of a second to avoid a stream of tiny events: 1600 samples wait,
    // 1601 are delivered.
    if (n <= 0 || static_cast<double>(n) / r->rate <= 0.1) continue;
    // Two bytes a sample: a count past what a buffer can hold waits for the next tick in pieces.
    if (n > 0x3FFFFFFF) n = 0x3FFFFFFF;
    const int32_t bytes = n * 2;
    // A fresh buffer for each delivery, because it is handed to the event and can still be in use
    // at the next tick.
    const int32_t bufferId = Buffer_Create(bytes, 3, 0);
    IBuffer* buffer = Buffer_Get(bufferId);
    // The samples have not been fetched yet, so they stay with the device for a later tick.
    if (buffer == nullptr) continue;
    alcCaptureSamples(r->device, buffer->data, n);
    buffer->usedSize = bytes < buffer->size ? bytes : buffer->size;
    const int32_t map = CreateDsMap(3, "buffer_id", static_cast<double>(bufferId), nullptr, "channel_index",
                                    static_cast<double>(i), nullptr, "data_len", static_cast<double>(bytes), nullptr);
    // On success the map and the buffer go with the event. If there is no map or the post is
    // refused, both are released here, or each tick would leak them.
    if (map < 0 || !g_Http.asyncPostMapEventWithBuffer(map, bufferId, kRecordedEvent)) {
      if (map >= 0) DsMap_DestroyById(map);
      Buffer_DeleteIndex(bufferId);
    }
  }
}

// Ends all recordings without a last delivery; samples not yet fetched are dropped. The lists are
// cleared as well, so Audio_GetRecorderCount must run again before the next start.
void Audio_FreeRecorders() {
  for (AudioRecorder* r : g_rec.recorders) {
    if (r == nullptr) continue;
    if (r->recording) {
      alcCaptureStop(r->device);
      alcCaptureCloseDevice(r->device);
    }
    delete r;
  }
  g_rec.recorders.clear();
  g_rec.names.clear();
}
