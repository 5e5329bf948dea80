/*
 * Plays Ogg sounds in step by decoding and mixing the members of a group on the group's own
 * thread, into two blocks that take turns on one AL source. The start, stop, pause and resume
 * calls only set request flags under the group's lock, and the thread picks them up on a later
 * pass. Decoder and mix state belongs to the thread, while messages and debug figures go back
 * through fields guarded by the same lock. A group is created, given its sounds and then started,
 * and Destroy waits for the thread before it frees anything.
 */
#include "audio/ogg_sync.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al/kwopenal.h"
#include "audio/audio_debug.h"
#include "audio/audio_state.h"
#include "audio/audio_system.h"
#include "audio/ogg_audio.h"
#include "platform/threads.h"
#include "platform/timing.h"
#include "runtime/console.h"

namespace {

// Bytes in one block: 8192 samples of 16 bits, so 8192 mono or 4096 stereo frames, about 186 or 93
// ms at 44100 Hz.
constexpr int32_t kHalfBytes = 16384;

// One sound of a group. Callers hand it over through play and pendingSound, and the thread copies
// it into sound at the start of a pass.
struct SyncMember {
  // The thread's own.
  OggStream* stream = nullptr;
  int32_t state = 0;  // 0 closed, 2 open, 3 ended
  // Gain at the end of the last block, where the next block's ramp starts.
  float lastGain = 1.0f;
  int64_t totalFrames = 0;
  int32_t buffersPlayed = 0;
  std::vector<uint8_t> block = std::vector<uint8_t>(2 * kHalfBytes);
  int32_t half = 0;
  AudioSound* sound = nullptr;
  // Guarded by the group's lock.
  uint8_t play = 0;
  uint8_t active = 0;
  AudioSound* pendingSound = nullptr;
};

// What the debug page shows of the thread's own state, copied under the group's lock each pass.
struct SyncDebugCopy {
  struct Member {
    int32_t channels = 0;
    int32_t rate = 0;
    int64_t totalFrames = 0;
    int64_t position = 0;  // frames into the member: the group's position, wrapped
    bool audible = false;
  };
  int32_t underruns = 0;
  int32_t framesPerBlock = 8192;
  Member members[kSyncGroupMembers];
};

// The lock guards errorText, failed, quit, the requests, playing and debug. counterCopy is atomic
// instead, because the track position is read without the lock.
struct SyncGroup {
  std::string errorText;
  bool failed = false;
  bool quit = false;
  SyncMember members[kSyncGroupMembers];
  int32_t nextMember = 0;
  int32_t id = 0;
  std::atomic<int64_t> counterCopy{0};
  // Frame at which the next block starts, counted from the last start of the group.
  int64_t syncPosition = 0;
  int32_t underruns = 0;
  Mutex mutex;
  Thread* thread = nullptr;
  PacedSleep pace;  // the thread's pause between passes, cut short by the stop
  bool stopRequest = false, playRequest = false, pauseRequest = false, resumeRequest = false;
  bool looping = false;
  bool playing = false;
  std::vector<int16_t> mix = std::vector<int16_t>(kHalfBytes);  // two halves of 8192 samples
  uint32_t buffers[2] = {};
  uint32_t source = 0;
  int32_t currentHalf = 0;
  // The thread's view of the stream format.
  int32_t used = 0;
  int32_t format = AL_FORMAT_MONO16;
  int32_t rate = 44100;
  int32_t framesPerBlock = 8192;
  SyncDebugCopy debug;  // guarded by the lock
};

struct SyncState {
  std::vector<SyncGroup*> groups;
  int32_t debugIndex = -1;
};
SyncState g_sync;

SyncGroup* Find(int32_t id) {
  return id >= 0 && id < static_cast<int32_t>(g_sync.groups.size()) ? g_sync.groups[static_cast<size_t>(id)] : nullptr;
}

// Keeps a message until PrintMessages shows it. A text that would take the total past 2047
// characters is dropped whole.
void Say(SyncGroup* g, const std::string& text) {
  g->mutex.Lock();
  if (g->errorText.size() + text.size() <= 2047) g->errorText += text;
  g->mutex.Unlock();
}

int16_t* Half(SyncGroup* g, int32_t half) { return g->mix.data() + half * (kHalfBytes / 2); }

void ClearHalf(SyncGroup* g, int32_t half) { std::memset(Half(g, half), 0, kHalfBytes); }

// Clearing active is what takes the member out of AnyActive, so that Refill stops queueing once no
// member is left.
void CloseMember(SyncGroup* g, SyncMember* m) {
  OggStream_Close(m->stream);
  m->stream = nullptr;
  m->state = 0;
  m->buffersPlayed = 0;
  g->mutex.Lock();
  m->active = 0;
  g->mutex.Unlock();
}

// Decodes one block of the member and adds it into the group's current half.
int32_t DecodeMix(SyncGroup* g, SyncMember* m) {
  uint8_t* half = m->block.data() + m->half * kHalfBytes;
  std::string error;
  const int32_t channels = g->format == AL_FORMAT_STEREO16 ? 2 : 1;
  const int32_t got = OggStream_Read(m->stream, half, kHalfBytes, g->looping, channels, g->rate, &error);
  if (!error.empty()) Say(g, error);
  const float target = m->sound != nullptr ? m->sound->gain : 0.0f;
  if (got > 0) {
    // got counts bytes, so a full read of 16384 adds 8192 samples. Ramping from the last gain
    // avoids a jump at the block border.
    OggSync_MixBlock(Half(g, g->currentHalf), reinterpret_cast<const int16_t*>(half), got / 2, m->lastGain, target);
  }
  m->lastGain = target;
  m->half ^= 1;
  return got;
}

// Opens the members and mixes the first block. The two loops stay apart because DecodeMix needs
// the group's format and rate, known only once the first stream is open. After a failed open the
// earlier streams stay open until SyncRun ends.
bool OpenChannels(SyncGroup* g) {
  for (int32_t i = 0; i < g->used; ++i) {
    SyncMember* m = &g->members[i];
    if (m->sound == nullptr) continue;
    m->lastGain = m->sound->gain;
    std::string error;
    m->stream = OggStream_Open(m->sound, &error);
    if (m->stream == nullptr) {
      Say(g, error);
      return false;
    }
    m->state = 2;
    m->buffersPlayed = 0;
    m->totalFrames = OggStream_TotalFrames(m->stream);
  }
  // Every member is read in the first one's layout and rate.
  OggStream* first = g->members[0].stream;
  const int32_t channels = first != nullptr ? OggStream_Channels(first) : 1;
  g->format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  g->rate = first != nullptr ? OggStream_Rate(first) : 44100;
  // Stereo gives 16384 / (2 * 2) = 4096 frames, mono 8192.
  g->framesPerBlock = kHalfBytes / (channels * 2);
  for (int32_t i = 0; i < g->used; ++i) {
    SyncMember* m = &g->members[i];
    if (m->stream == nullptr || m->lastGain < 0.01f) continue;  // silent: decoded once it becomes audible
    if (DecodeMix(g, m) == 0) CloseMember(g, m);
  }
  return true;
}

// Adds one block of each active, audible member to the current half. The lock is released before
// decoding, so callers do not wait for the decoder.
void MixChannels(SyncGroup* g) {
  for (int32_t i = 0; i < g->used; ++i) {
    SyncMember* m = &g->members[i];
    g->mutex.Lock();
    const bool active = m->active != 0;
    g->mutex.Unlock();
    if (!active || m->state == 0 || m->sound == nullptr) continue;
    // Skipped only when silent at both ends of the block, so a member fading out still gets its
    // ramp down.
    if (m->lastGain < 0.01f && m->sound->gain < 0.01f) continue;
    m->buffersPlayed += 1;
    // A member that was silent comes back at the group's position.
    const int64_t p = m->totalFrames > 0 ? g->syncPosition % m->totalFrames : g->syncPosition;
    // With 100000 frames in the member and the group at 106496, p is 6496. No seek is made when
    // the stream already stands there.
    if (OggStream_Tell(m->stream) != p) OggStream_Seek(m->stream, p);
    if (DecodeMix(g, m) == 0) m->state = 3;
    if (m->state == 3) CloseMember(g, m);
  }
}

// Looks only at the members in use, so after a stop, which sets used to 0, the answer is false.
bool AnyActive(SyncGroup* g) {
  g->mutex.Lock();
  bool any = false;
  for (int32_t i = 0; i < g->used; ++i) any = any || g->members[i].active != 0;
  g->mutex.Unlock();
  return any;
}

int32_t SourceState(uint32_t source) {
  int32_t state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// The source is stopped before unqueueing because AL gives back only processed buffers, and
// stopping marks all queued ones as processed.
void UnqueueAll(SyncGroup* g) {
  int32_t queued = 0;
  alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
  alSourceStop(g->source);
  for (int32_t i = 0; i < queued; ++i) {
    uint32_t b = 0;
    alSourceUnqueueBuffers(g->source, 1, &b);
  }
}

// Mixes the next block into a finished buffer and queues it again.
void Refill(SyncGroup* g) {
  int32_t processed = 0;
  alGetSourcei(g->source, AL_BUFFERS_PROCESSED, &processed);
  for (int32_t i = 0; i < processed; ++i) {
    uint32_t b = 0;
    alSourceUnqueueBuffers(g->source, 1, &b);
    if (b == 0) break;
    // Raised before the mixing: unqueueing has just shortened the source's sample offset by a
    // block, and Audio_GetSyncGroupTrackPos adds the two.
    g->counterCopy.store(g->syncPosition + g->framesPerBlock);
    ClearHalf(g, g->currentHalf);
    MixChannels(g);
    alBufferData(b, g->format, Half(g, g->currentHalf), kHalfBytes, g->rate);
    g->currentHalf ^= 1;
    g->syncPosition = g->counterCopy.load();
    // Every member has ended: the source drains and stays stopped.
    if (AnyActive(g)) alSourceQueueBuffers(g->source, 1, &b);
  }
}

// Starts from frame 0 with two blocks queued. On failure only failed is set: the thread then
// leaves, and OggSync_Tick destroys the group.
void StartPlaying(SyncGroup* g) {
  ClearHalf(g, 0);
  ClearHalf(g, 1);
  g->syncPosition = 0;
  g->used = 0;
  for (int32_t i = 0; i < kSyncGroupMembers; ++i) {
    // Ends one past the highest member with a sound: sounds at 0 and 2 give 3.
    if (g->members[i].sound != nullptr) g->used = i + 1;
  }
  g->currentHalf = 0;
  if (!OpenChannels(g)) {
    Say(g, "failed to open stream file!");
    g->mutex.Lock();
    g->failed = true;
    g->mutex.Unlock();
    return;
  }
  alBufferData(g->buffers[0], g->format, Half(g, 0), kHalfBytes, g->rate);
  g->currentHalf = 1;
  g->syncPosition += g->framesPerBlock;
  MixChannels(g);
  alBufferData(g->buffers[1], g->format, Half(g, 1), kHalfBytes, g->rate);
  g->syncPosition += g->framesPerBlock;
  alSourceQueueBuffers(g->source, 2, g->buffers);
  g->counterCopy.store(g->syncPosition);
  alSourcePlay(g->source);
  // The source was created with gain 0. From here on the members' gains in the mix set the
  // loudness.
  alSourcef(g->source, AL_GAIN, 1.0f);
  g->currentHalf = 0;
}

// Gathers the thread's own figures without the lock, then stores them in one step so the debug
// page sees a single pass.
void PublishDebugCopy(SyncGroup* g) {
  SyncDebugCopy copy;
  copy.underruns = g->underruns;
  copy.framesPerBlock = g->framesPerBlock;
  for (int32_t i = 0; i < kSyncGroupMembers; ++i) {
    const SyncMember& m = g->members[i];
    SyncDebugCopy::Member& out = copy.members[i];
    if (m.stream != nullptr) {
      out.channels = OggStream_Channels(m.stream);
      out.rate = OggStream_Rate(m.stream);
    }
    out.totalFrames = m.totalFrames;
    out.position = m.totalFrames > 0 ? g->syncPosition % m.totalFrames : g->syncPosition;
    // Audible as last mixed: the sound's gain itself is the main thread's.
    out.audible = m.state != 0 && m.sound != nullptr && m.lastGain >= 0.01f;
  }
  g->mutex.Lock();
  for (int32_t i = 0; i < kSyncGroupMembers; ++i) {
    copy.members[i].audible = copy.members[i].audible && g->members[i].active != 0;
  }
  g->debug = copy;
  g->mutex.Unlock();
}

// Body of the group's thread. A pass takes the requests and new sounds, then serves the source,
// publishes the debug copy and sleeps. A sound first added after the start is not mixed yet, since
// streams are opened only in StartPlaying.
int SyncRun(Thread* t) {
  auto* g = static_cast<SyncGroup*>(t->m_argument);
  while (true) {
    const int64_t begin = Timing_Time();
    g->mutex.Lock();
    const bool leave = g->failed || g->quit;
    const bool stop = g->stopRequest, play = g->playRequest, pause = g->pauseRequest, resume = g->resumeRequest;
    // Read and cleared under one hold of the lock, so a request made during the pass is kept for
    // the next one.
    g->stopRequest = g->playRequest = g->pauseRequest = g->resumeRequest = false;
    for (SyncMember& m : g->members) {
      if (m.play) m.sound = m.pendingSound;
      m.play = 0;
    }
    g->mutex.Unlock();
    if (leave) break;

    int32_t state = SourceState(g->source);
    bool underrun = false;
    if (play) {
      if (state == AL_PLAYING) {
        Say(g, "OggSyncThread already playing, ignoring new play request\n");
        continue;
      }
      StartPlaying(g);
      state = SourceState(g->source);
    }
    if (stop) {
      UnqueueAll(g);
      g->used = 0;
    } else if (g->used > 0 && state == AL_STOPPED && AnyActive(g)) {
      // The source ran dry with members still active, so the finished buffers are refilled and it
      // is started again.
      Refill(g);
      alSourcePlay(g->source);
      g->underruns += 1;
      underrun = true;
    }
    if (!stop && (state == AL_PLAYING || underrun)) Refill(g);
    // The state is asked for again because a start in this pass may have changed it; a pause sent
    // with that start then works.
    if (pause && SourceState(g->source) == AL_PLAYING) alSourcePause(g->source);
    if (resume && SourceState(g->source) == AL_PAUSED) alSourcePlay(g->source);
    PublishDebugCopy(g);

    const int64_t elapsedMs = (Timing_Time() - begin) / 1000;
    // Timing_Time counts in microseconds here. A pass that took 5 ms sleeps for 11, unless Wake
    // cuts the sleep short.
    if (elapsedMs < 16) g->pace.SleepMs(static_cast<int32_t>(16 - elapsedMs));
  }
  UnqueueAll(g);
  for (SyncMember& m : g->members) {
    if (m.stream != nullptr) CloseMember(g, &m);
  }
  return 0;
}

void PrintMessages(SyncGroup* g) {
  g->mutex.Lock();
  if (!g->errorText.empty()) {
    DebugConsole.Output("%s", g->errorText.c_str());
    g->errorText.clear();
  }
  g->mutex.Unlock();
}

// Once Event_Wait returns, the thread no longer uses the group, so its last messages can be
// printed and its objects freed. The table entry becomes null instead of being erased, which keeps
// the other ids valid.
void Destroy(int32_t id) {
  SyncGroup* g = Find(id);
  if (g == nullptr) return;
  if (g->thread != nullptr) {
    g->mutex.Lock();
    g->quit = true;
    g->mutex.Unlock();
    g->pace.Wake();
    Event_Wait(g->thread);
    delete g->thread;
  }
  PrintMessages(g);
  alDeleteSources(1, &g->source);
  alDeleteBuffers(2, g->buffers);
  g->mutex.Destroy();
  delete g;
  g_sync.groups[static_cast<size_t>(id)] = nullptr;
}

}  // namespace

// The gain moves in n equal steps and reaches g1 only at the start of the next block: from 0 to 1
// over 4 samples it is 0, 0.25, 0.5 and 0.75.
void OggSync_MixBlock(int16_t* mix, const int16_t* samples, int32_t n, float g0, float g1) {
  for (int32_t i = 0; i < n; ++i) {
    const float gain = g0 + (g1 - g0) * static_cast<float>(i) / static_cast<float>(n);
    // The sum needs 32 bits: 30000 in the mix plus 10000 at gain 1 is 40000, which is then clamped
    // to 32767.
    int32_t v = static_cast<int32_t>(static_cast<float>(samples[i]) * gain + static_cast<float>(mix[i]));
    v = v > 32767 ? 32767 : (v < -32767 ? -32767 : v);
    mix[i] = static_cast<int16_t>(v);
  }
}

int32_t Audio_CreateSyncGroup(bool looping) {
  // Without the new system nothing would stop the group's thread at the end.
  if (!Audio_IsNewSystem()) return -1;
  // Takes the lowest free slot, so the id of a destroyed group can come back.
  size_t slot = 0;
  while (slot < g_sync.groups.size() && g_sync.groups[slot] != nullptr) ++slot;
  if (slot == g_sync.groups.size()) g_sync.groups.push_back(nullptr);
  auto* g = new SyncGroup;
  g->id = static_cast<int32_t>(slot);
  g->looping = looping;
  g_sync.groups[slot] = g;
  alGenSources(1, &g->source);
  alSourcef(g->source, AL_GAIN, 0.0f);
  alGenBuffers(2, g->buffers);
  // Source and mutex must be ready before the thread starts, as its first pass uses both.
  g->mutex.Init("OggMutex");
  g->thread = new Thread;
  if (!g->thread->Start(&SyncRun, g)) {
    DebugConsole.Output("Error %d creating ogg thread\n", g->thread->m_lastError);
    delete g->thread;
    g->thread = nullptr;
  }
  Audio_CheckError("Audio_CreateSyncGroup");
  return g->id;
}

void Audio_DestroySyncGroup(int32_t id) { Destroy(id); }

int32_t Audio_PlayInSyncGroup(int32_t id, int32_t soundId) {
  if (!Audio_IsNewSystem()) return -1;
  AudioSound* sound = Audio_GetSound(soundId);
  if (sound == nullptr) {
    DebugConsole.Output("Error: no sound exists for soundid %d\n", soundId);
    return -1;
  }
  if (!sound->IsOgg()) {
    DebugConsole.Output("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!AudioGroupIsLoaded(sound->audioGroup)) {
    DebugConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId).c_str(), sound->audioGroup);
    return -1;
  }
  SyncGroup* g = Find(id);
  if (g == nullptr) return -1;
  COggAudio_FindPath(sound);
  const int32_t index = g->nextMember;
  if (index >= kSyncGroupMembers) {
    DebugConsole.Output("Too many sounds added to sync group, not adding this one.\n");
    return -1;
  }
  g->nextMember += 1;
  g->mutex.Lock();
  SyncMember& m = g->members[index];
  m.play = 1;
  m.pendingSound = sound;
  m.active = 1;
  g->mutex.Unlock();
  return index;
}

// Does nothing for a group without sounds. playing turns true at once, before the thread has
// started the source.
void Audio_StartSyncGroup(int32_t id) {
  SyncGroup* g = Find(id);
  if (g == nullptr) return;
  g->mutex.Lock();
  if (g->nextMember > 0) {
    g->playRequest = true;
    g->playing = true;
  }
  g->mutex.Unlock();
}

void Audio_StopSyncGroup(int32_t id) {
  SyncGroup* g = Find(id);
  if (g == nullptr) return;
  g->mutex.Lock();
  g->stopRequest = true;
  g->playing = false;
  g->mutex.Unlock();
}

// Leaves playing as it is, so a paused group still counts as playing.
void Audio_PauseSyncGroup(int32_t id) {
  SyncGroup* g = Find(id);
  if (g == nullptr) return;
  g->mutex.Lock();
  g->pauseRequest = true;
  g->mutex.Unlock();
}

void Audio_ResumeSyncGroup(int32_t id) {
  SyncGroup* g = Find(id);
  if (g == nullptr) return;
  g->mutex.Lock();
  g->resumeRequest = true;
  g->mutex.Unlock();
}

// Adds the source's offset to the count of mixed frames and divides by the first sound's rate, or
// 44100 if unknown. An offset of 1000 with a count of 8192 at 44100 Hz gives about 0.208 seconds.
double Audio_GetSyncGroupTrackPos(int32_t id) {
  SyncGroup* g = Find(id);
  if (g == nullptr) return -1.0;
  g->mutex.Lock();
  AudioSound* first = g->members[0].pendingSound;
  g->mutex.Unlock();
  int32_t rate = 44100;
  if (first != nullptr) {
    if (first->sampleRate < 1) COggAudio_ReadSoundInfo(first);
    if (first->sampleRate >= 1) rate = first->sampleRate;
  }
  int32_t offset = 0;
  alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
  return static_cast<double>(offset + g->counterCopy.load()) / rate;
}

bool Audio_SyncGroupIsPlaying(int32_t id) {
  SyncGroup* g = Audio_IsNewSystem() ? Find(id) : nullptr;
  if (g == nullptr) return false;
  g->mutex.Lock();
  const bool playing = g->playing;
  g->mutex.Unlock();
  return playing;
}

void Audio_SetSyncGroupDebug(int32_t id) { g_sync.debugIndex = id; }
int32_t Audio_SyncGroupDebugIndex() { return g_sync.debugIndex; }
// Counts table slots, including the empty ones of destroyed groups.
int32_t Audio_SyncGroupCount() { return static_cast<int32_t>(g_sync.groups.size()); }

// Destroy is called only after the lock is released, because it takes the same mutex and then
// destroys it.
void OggSync_Tick() {
  for (size_t i = 0; i < g_sync.groups.size(); ++i) {
    SyncGroup* g = g_sync.groups[i];
    if (g == nullptr) continue;
    PrintMessages(g);
    g->mutex.Lock();
    const bool failed = g->failed;
    g->mutex.Unlock();
    if (failed) Destroy(static_cast<int32_t>(i));
  }
}

void OggSync_TellStop() {
  for (SyncGroup* g : g_sync.groups) {
    if (g == nullptr || g->thread == nullptr) continue;
    g->mutex.Lock();
    g->quit = true;
    g->mutex.Unlock();
    g->pace.Wake();
  }
}

void OggSync_DestroyAll() {
  // Every thread is told first, so they end side by side rather than one after another.
  OggSync_TellStop();
  for (size_t i = 0; i < g_sync.groups.size(); ++i) Destroy(static_cast<int32_t>(i));
  g_sync.groups.clear();
  g_sync.debugIndex = -1;
}

namespace {

constexpr float kSyncLine = 14;
constexpr uint32_t kSyncOutline = 0xFF000000u;

std::string SyncFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string SyncFormat(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Green while the group's source plays, yellow while paused, red otherwise; a silent member grey.
uint32_t MemberColour(int32_t sourceState, bool audible) {
  if (!audible) return 0xFF808080u;
  if (sourceState == AL_PLAYING) return 0xFF00FF00u;
  if (sourceState == AL_PAUSED) return 0xFFFFFF00u;
  return 0xFFFF0000u;
}

}  // namespace

// Copies what it needs under the lock and draws afterwards, so drawing does not hold up the
// thread.
void COggAudio_DrawSyncDebug(const OverlayPageMetrics&, OverlayPage* page) {
  const auto count = static_cast<int32_t>(g_sync.groups.size());
  SyncGroup* g = Find(g_sync.debugIndex);
  float y = 100;
  if (g == nullptr) {
    page->Text(10, y, kSyncOutline, 0xFFFFFFFFu, SyncFormat("Audio Sync Count %d", count));
    return;
  }
  g->mutex.Lock();
  const SyncDebugCopy copy = g->debug;
  std::string names[kSyncGroupMembers];
  AudioSound* sounds[kSyncGroupMembers] = {};
  for (int32_t i = 0; i < g->nextMember && i < kSyncGroupMembers; ++i) {
    sounds[i] = g->members[i].pendingSound;
    if (sounds[i] != nullptr) names[i] = sounds[i]->fileName;
  }
  g->mutex.Unlock();
  page->Text(10, y, kSyncOutline, 0xFFFFFFFFu,
             SyncFormat("Audio Sync Count %d Debug %d, %d channels, %d fails", count, g->id, g->nextMember,
                        copy.underruns));
  y += kSyncLine;
  int32_t state = 0, queued = 0, offset = 0;
  alGetSourcei(g->source, AL_SOURCE_STATE, &state);
  alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
  // A bar per queued block; the marker stands at the source's place in the block it plays.
  for (int32_t i = 0; i < queued && i < 2; ++i) {
    const float x = 10 + 105.0f * static_cast<float>(i);
    page->Box(x, y, 100, 10, 0xFFFFFFFFu);
    if (i == 0 && copy.framesPerBlock > 0) {
      // An offset of 2048 in a block of 4096 frames gives 50. The clamp keeps the marker on the
      // first bar.
      const int64_t at = static_cast<int64_t>(offset) * 100 / copy.framesPerBlock;
      page->Box(x + static_cast<float>(at < 0 ? 0 : (at > 99 ? 99 : at)), y, 1, 10, 0xFF0000FFu);
    }
  }
  y += kSyncLine;
  page->Text(10, y, kSyncOutline, 0xFFFFFFFFu, SyncFormat("%d buffers queued", queued));
  y += kSyncLine;
  for (int32_t i = 0; i < g->nextMember && i < kSyncGroupMembers; ++i) {
    const SyncDebugCopy::Member& m = copy.members[i];
    const AudioSound* sound = sounds[i];
    const long long bytes = sound == nullptr ? 0 : (sound->oggData != nullptr ? sound->oggSize : sound->audioSize);
    page->Text(10, y, kSyncOutline, MemberColour(state, m.audible),
               SyncFormat("Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", i,
                          sound != nullptr ? names[i].c_str() : "NULL", bytes, m.channels, m.rate,
                          static_cast<long long>(m.totalFrames), static_cast<long long>(m.position)));
    y += kSyncLine;
  }
}
