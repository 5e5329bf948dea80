/*
 * Plays Ogg Vorbis sounds by decoding them in small pieces on worker threads, and also offers
 * decoding of whole sounds and streams read by callers. Sources are spread over groups, each with
 * one thread started on first use. Callers do not touch a decoder: they leave command bits in a
 * channel under the group's lock, and GroupRun picks them up on its next pass, then decodes and
 * queues AL buffers. When a run ends, the thread clears the channel's active flag, and
 * COggAudio_Tick frees the voice and deletes destroyed streams that are no longer in use.
 */
#include "audio/ogg_audio.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_state.h"
#include "audio/audio_system.h"
#include "audio/ogg_pcm.h"
#include "audio/ogg_sync.h"
#include "audio/al/kwopenal.h"
#include "data/file_layer.h"
#include "platform/threads.h"
#include "platform/timing.h"
#include "runtime/console.h"

namespace {

// The bytes decoded at a time for one AL buffer. In 16-bit stereo at 44100 Hz this is 4096 frames,
// about 93 ms, so two queued buffers easily outlast the 16 ms between passes.
constexpr int32_t kHalfBytes = 16384;
// Bits that combine in one byte: a looping play from a given position is 1 + 2 + 16 = 19.
constexpr uint8_t kCommandPlay = 1, kCommandLoop = 2, kCommandStartPaused = 4, kCommandStop = 8, kCommandSeek = 16;

// ---------------------------------------------------------------------------------------------
// Stream sources: a file opened through the file layer, or a sound's bytes in memory

struct StreamSource {
  // A streamed sound uses file, a sound in memory uses data and size. FileClose relies on file
  // being null when there is nothing to close.
  std::FILE* file = nullptr;
  const uint8_t* data = nullptr;
  int64_t size = 0;
  int64_t position = 0;
};

size_t FileRead(void* out, size_t size, size_t count, void* source) {
  return std::fread(out, size, count, static_cast<StreamSource*>(source)->file);
}
int FileSeek(void* source, ogg_int64_t offset, int whence) {
  return std::fseek(static_cast<StreamSource*>(source)->file, static_cast<long>(offset), whence);
}
// Clearing the pointer makes a second call harmless. That matters because ov_clear closes the
// source through this callback and the callers then call FileClose themselves.
int FileClose(void* source) {
  auto* s = static_cast<StreamSource*>(source);
  if (s->file != nullptr) std::fclose(s->file);
  s->file = nullptr;
  return 0;
}
long FileTell(void* source) { return std::ftell(static_cast<StreamSource*>(source)->file); }

// Follows fread: the answer counts items, not bytes, and is 0 at the end. With 10 bytes left, a
// request for 4096 items of size 1 copies and reports 10.
size_t MemoryRead(void* out, size_t size, size_t count, void* source) {
  auto* s = static_cast<StreamSource*>(source);
  if (size == 0) return 0;
  const int64_t left = s->size - s->position;
  uint64_t want = static_cast<uint64_t>(size) * count;
  if (left <= 0) return 0;
  if (want > static_cast<uint64_t>(left)) want = static_cast<uint64_t>(left);
  std::memcpy(out, s->data + s->position, want);
  s->position += static_cast<int64_t>(want);
  return static_cast<size_t>(want / size);
}
int MemorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<StreamSource*>(source);
  int64_t target;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = s->position + offset; break;
    case SEEK_END: target = s->size + offset; break;
    default: return -1;
  }
  // As an unsigned number a negative target becomes huge, so this one comparison catches positions
  // before the start and past the end.
  if (static_cast<uint64_t>(target) > static_cast<uint64_t>(s->size)) {
    s->position = s->size;
    return -1;
  }
  s->position = target;
  return 0;
}
int MemoryClose(void*) { return 0; }
long MemoryTell(void* source) { return static_cast<long>(static_cast<StreamSource*>(source)->position); }

const ov_callbacks kFileCallbacks = {&FileRead, &FileSeek, &FileClose, &FileTell};
const ov_callbacks kMemoryCallbacks = {&MemoryRead, &MemorySeek, &MemoryClose, &MemoryTell};

// The decoder leaves a chained stream at its last link once it has scanned them all at the open.
void FirstLink(OggVorbis_File* vf) {
  if (ov_streams(vf) > 1) ov_raw_seek(vf, 0);
}

// Opens a sound's stream: its file for a streamed sound, else its bytes. The error text (null for
// the quiet open of the information reader) receives the reason of a failure.
bool OpenStream(const AudioSound* sound, OggVorbis_File* vf, StreamSource* src, std::string* error) {
  *src = StreamSource{};
  // Each message has a single placeholder, filled by the text if there is one and otherwise by the
  // code. Messages are appended, so earlier errors in the string survive.
  auto say = [error](const char* format, const char* text, int code) {
    if (error == nullptr) return;
    char line[256];
    if (text != nullptr) {
      std::snprintf(line, sizeof line, format, text);
    } else {
      std::snprintf(line, sizeof line, format, code);
    }
    *error += line;
  };
  if (sound->streamed) {
    src->file = File_OpenUTF8(sound->path.c_str(), "rb");
    if (src->file == nullptr) {
      say("Could not open Ogg file %s\n", sound->path.c_str(), 0);
      return false;
    }
    const int code = ov_open_callbacks(src, vf, nullptr, 0, kFileCallbacks);
    if (code < 0) {
      // When the open fails, the library does not close the source, so it has to be closed here.
      FileClose(src);
      say("ov_open error %d\n", nullptr, code);
      return false;
    }
    FirstLink(vf);
    return true;
  }
  if (sound->oggData == nullptr || sound->oggSize <= 0) {
    say("ov_open_callbacks error %d\n", nullptr, OV_EINVAL);
    return false;
  }
  src->data = sound->oggData;
  src->size = sound->oggSize;
  const int code = ov_open_callbacks(src, vf, nullptr, 0, kMemoryCallbacks);
  if (code < 0) {
    say("ov_open_callbacks error %d\n", nullptr, code);
    return false;
  }
  FirstLink(vf);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Channels and channel groups

struct OggChannel {
  // The thread's own.
  OggVorbis_File vf{};
  // The decoder keeps a pointer to this member while the stream is open, so a channel must not be
  // moved or copied then; groups hold channels by pointer.
  StreamSource stream;
  bool open = false;
  vorbis_info* info = nullptr;
  // Two halves that Decode fills in turn.
  std::vector<uint8_t> block = std::vector<uint8_t>(2 * kHalfBytes);
  int32_t half = 0;
  OggPcmReader pcm;
  // The two buffers belong to the channel and are deleted with it; the source comes from the audio
  // system and is only used here.
  uint32_t buffers[2] = {};
  uint32_t source = 0;
  int32_t sourceIndex = -1;
  int32_t state = 0;  // 0 idle, 1 playing, 2 playing and looping, 3 ended
  // The thread's copy of position in milliseconds, taken under the lock so that it can be used
  // without it.
  int32_t positionMs = 0;
  // Atomic because the thread counts it up while COggAudio_FindChannel reads it without the lock.
  std::atomic<int32_t> buffersPlayed{0};
  // Guarded by the group's lock.
  AudioSound* sound = nullptr;
  // Set by COggAudio_PlaySound at once and cleared by the thread when the run ends or cannot
  // start. COggAudio_Tick takes 0 as leave to free the voice.
  uint8_t active = 0;
  uint8_t command = 0;
  // The sound of a play that the thread has not yet seen. It moves to sound together with its
  // command, so the running decoder keeps its own sound until then.
  AudioSound* pendingSound = nullptr;
  uint32_t listenerMask = 1;
  float position = 0.0f;
  float startPosition = 0.0f;
};

// One thread with the channels it serves. The channel list is filled before the thread starts and
// emptied after it has ended, so walking it needs no lock.
struct OggGroup {
  std::string errorText;
  bool quit = false;
  bool started = false;
  std::vector<OggChannel*> channels;
  int32_t firstSource = 0;
  // The commands taken in the current pass, so that the slow decoding can run after the lock is
  // released.
  std::vector<uint8_t> commandCopies;
  std::vector<AudioSound*> soundCopies;
  std::vector<float> positionCopies;
  Mutex mutex;
  Thread* thread = nullptr;
  PacedSleep* pace = nullptr;  // the thread's pause between passes, cut short by the stop
};

struct OggState {
  std::vector<OggGroup*> groups;
  int32_t channelCount = 0;
  int32_t sourceCount = 0;
};
OggState g_ogg;

void AppendError(OggGroup* g, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Takes the group's lock itself, so it is called without holding it. A line that would bring the
// text above 2047 bytes is dropped whole until PrintErrors empties it.
void AppendError(OggGroup* g, const char* format, ...) {
  char line[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  g->mutex.Lock();
  if (g->errorText.size() + std::strlen(line) <= 2047) g->errorText += line;
  g->mutex.Unlock();
}

void SetInactive(OggGroup* g, OggChannel* c) {
  g->mutex.Lock();
  c->active = 0;
  g->mutex.Unlock();
}

int32_t SourceState(uint32_t source) {
  int32_t state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// Does nothing to a stream that is already closed, so the thread and StopGroup may both call it.
// info points into the decoder and is cleared with it.
void CloseStream(OggChannel* c) {
  c->pcm.Reset();
  if (!c->open) return;
  ov_clear(&c->vf);
  FileClose(&c->stream);
  c->open = false;
  c->info = nullptr;
}

bool QuitAsked(OggGroup* g) {
  g->mutex.Lock();
  const bool quit = g->quit;
  g->mutex.Unlock();
  return quit;
}

// Gives QuitAsked the signature that the reader expects for its stop callback.
bool StopAsked(void* group) { return QuitAsked(static_cast<OggGroup*>(group)); }

// Fills the current half and hands it to an AL buffer; the bytes decoded (0 at the end). Each block
// is in the layout and rate of its own link. A stop cuts the half short: the end of the run waits
// for this thread, and nothing plays the rest.
int32_t Decode(OggGroup* g, OggChannel* c, uint32_t buffer, bool looping) {
  uint8_t* half = c->block.data() + c->half * kHalfBytes;
  std::string error;
  const OggPcmBlock b = c->pcm.Read(&c->vf, half, kHalfBytes, looping, 0, 0, &error, &StopAsked, g);
  if (!error.empty()) AppendError(g, "%s", error.c_str());
  c->half ^= 1;
  // A failed read answers 0 like the end of the sound, so callers handle both alike. The AL buffer
  // is then left unfilled and must not be queued.
  if (b.failed) return 0;
  if (b.bytes > 0) alBufferData(buffer, b.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, half, b.bytes, b.rate);
  return b.bytes;
}

// AL releases only buffers it has finished with, and stopping a source finishes them all. The
// source must therefore be stopped before this call.
void UnqueueAll(OggChannel* c) {
  int32_t queued = 0;
  alGetSourcei(c->source, AL_BUFFERS_QUEUED, &queued);
  for (int32_t i = 0; i < queued; ++i) {
    uint32_t b = 0;
    alSourceUnqueueBuffers(c->source, 1, &b);
  }
}

// The buffers come off the queue before the state returns to 0, so the next run can fill and queue
// the same two again. An idle channel is left alone.
void StopChannel(OggChannel* c) {
  if (c->state == 0) return;
  alSourceStop(c->source);
  UnqueueAll(c);
  CloseStream(c);
  c->state = 0;
  c->buffersPlayed.store(0);
}

// Decodes both buffers and queues what was decoded; false when nothing was.
bool FillBoth(OggGroup* g, OggChannel* c) {
  c->half = 0;
  const bool looping = c->state == 2;
  if (Decode(g, c, c->buffers[0], looping) == 0) return false;
  const int32_t second = Decode(g, c, c->buffers[1], looping);
  // A sound that ends within the first buffer queues just that one. For example, 10000 decoded
  // bytes without looping leave nothing for the second.
  alSourceQueueBuffers(c->source, second > 0 ? 2 : 1, c->buffers);
  return true;
}

// Opens the channel's sound, fills both buffers and starts the source. If the open or the first
// decode yields nothing, the channel goes inactive, which lets COggAudio_Tick free the voice.
void StartChannel(OggGroup* g, OggChannel* c, bool loop, int32_t startMs, bool paused) {
  std::string error;
  if (c->sound == nullptr || !OpenStream(c->sound, &c->vf, &c->stream, &error)) {
    if (!error.empty()) AppendError(g, "%s", error.c_str());
    SetInactive(g, c);
    return;
  }
  c->open = true;
  c->state = loop ? 2 : 1;
  c->info = ov_info(&c->vf, -1);
  c->buffersPlayed.store(0);
  alSourceStop(c->source);
  UnqueueAll(c);
  // A source with a plain buffer attached cannot take queued ones, so it is detached first.
  alSourcei(c->source, AL_BUFFER, 0);
  int32_t code = alGetError();
  if (code != AL_NO_ERROR) AppendError(g, "AL Error %x detaching buffer", code);
  // Looping is done by the decoder. With AL looping on, queued buffers would never count as
  // processed and RefillChannel would get nothing to refill.
  alSourcei(c->source, AL_LOOPING, 0);
  code = alGetError();
  if (code != AL_NO_ERROR) AppendError(g, "AL Error %x set looping to false", code);
  c->pcm.Reset();
  // This decoder library takes the time as whole milliseconds, not as seconds in floating point.
  if (startMs > 0) ov_time_seek(&c->vf, startMs);
  if (!FillBoth(g, c)) {
    StopChannel(c);
    SetInactive(g, c);
    return;
  }
  g->mutex.Lock();
  const uint32_t mask = c->listenerMask;
  g->mutex.Unlock();
  AudioSetContextListenerMask(static_cast<int32_t>(mask));
  alSourcePlay(c->source);
  // AL ignores a pause on a source that is not playing, so a sound that starts paused is played
  // first and paused right after.
  if (paused) alSourcePause(c->source);
}

void SeekChannel(OggGroup* g, OggChannel* c, int32_t ms) {
  if (c->state == 0) return;
  // Read before the stop below, which would lose the paused state; it is restored at the end.
  const bool paused = SourceState(c->source) == AL_PAUSED;
  alSourceStop(c->source);
  UnqueueAll(c);
  c->buffersPlayed.store(0);
  ov_time_seek(&c->vf, ms);
  // Samples decoded before the jump must go, or they would be heard ahead of the new position.
  c->pcm.Reset();
  if (!FillBoth(g, c)) {
    StopChannel(c);
    SetInactive(g, c);
    return;
  }
  alSourcePlay(c->source);
  alSourcef(c->source, AL_SAMPLE_OFFSET, 0.0f);
  if (paused) alSourcePause(c->source);
}

// Takes back each buffer the source has finished, decodes the next piece into it and queues it
// again. When nothing more decodes, the state becomes 3 and the buffers still queued play out.
void RefillChannel(OggGroup* g, OggChannel* c) {
  int32_t processed = 0;
  alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &processed);
  for (int32_t i = 0; i < processed; ++i) {
    uint32_t b = 0;
    alSourceUnqueueBuffers(c->source, 1, &b);
    // A name of 0 means that nothing was taken off the queue.
    if (b == 0) break;
    c->buffersPlayed.fetch_add(1);
    if (c->state == 3 || Decode(g, c, b, c->state == 2) == 0) {
      c->state = 3;
    } else {
      alSourceQueueBuffers(c->source, 1, &b);
    }
  }
  // A stopped source has two meanings: in state 3 the sound is over and the channel closes,
  // otherwise decoding fell behind and the newly queued buffers are started.
  if (SourceState(c->source) == AL_STOPPED) {
    if (c->state == 3) {
      StopChannel(c);
      SetInactive(g, c);
    } else {
      alSourcePlay(c->source);  // the stream ran dry and goes on
    }
  }
}

// The thread of a group. Each pass takes the waiting commands under the lock, carries them out
// without it, tops up the running channels and sleeps until about 16 ms have gone by since the
// pass began.
int GroupRun(Thread* t) {
  auto* g = static_cast<OggGroup*>(t->m_argument);
  const size_t n = g->channels.size();
  while (true) {
    const int64_t begin = Timing_Time();
    g->mutex.Lock();
    const bool quit = g->quit;
    for (size_t i = 0; i < n; ++i) {
      OggChannel* c = g->channels[i];
      g->commandCopies[i] = c->command;
      if (c->command & kCommandPlay) c->sound = c->pendingSound;
      c->positionMs = static_cast<int32_t>(c->position * 1000.0f);
      // Cleared under the same lock as the copy, so each command runs once and one given during
      // the pass waits for the next.
      c->command = 0;
    }
    g->mutex.Unlock();
    if (quit) break;
    for (size_t i = 0; i < n; ++i) {
      OggChannel* c = g->channels[i];
      const uint8_t command = g->commandCopies[i];
      if (command == 0 && c->state == 0) continue;
      // A play also ends whatever the channel was playing, since the source and its two buffers
      // are used again. The channel stays active in that case, as the new sound already owns it.
      if ((command & kCommandPlay) || command == kCommandStop) {
        StopChannel(c);
        if (command == kCommandStop) SetInactive(g, c);
      }
      if (command & kCommandPlay) {
        // A position that came with a play becomes its starting point, so no separate seek
        // follows.
        StartChannel(g, c, (command & kCommandLoop) != 0, (command & kCommandSeek) ? c->positionMs : 0,
                     (command & kCommandStartPaused) != 0);
      } else if (command & kCommandSeek) {
        SeekChannel(g, c, c->positionMs);
      }
      if (c->state != 0) RefillChannel(g, c);
    }
    const int64_t elapsedMs = (Timing_Time() - begin) / 1000;
    // A pass that took 5 ms sleeps for 11; one that took 16 or more goes straight on. Wake cuts
    // the sleep short.
    if (elapsedMs < 16) g->pace->SleepMs(static_cast<int32_t>(16 - elapsedMs));
  }
  // The thread stops its own channels before it ends, so StopGroup finds none of them in use.
  for (OggChannel* c : g->channels) {
    if (c->state != 0) StopChannel(c);
    SetInactive(g, c);
  }
  return 0;
}

bool StartGroup(OggGroup* g, int32_t first, int32_t count) {
  // The highest source needed must exist: with first 1 and 8 channels the sources are 1, 5 and so
  // on up to 29, so there must be at least 30.
  if (count <= 0 || first + 4 * (count - 1) >= g_ogg.sourceCount) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto* c = new OggChannel;
    c->sourceIndex = first + 4 * i;
    c->source = Audio_SourceName(c->sourceIndex);
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, c->buffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    g->channels.push_back(c);
  }
  g->commandCopies.assign(static_cast<size_t>(count), 0);
  g->firstSource = first;
  // The lock and the sleeper must be ready before the thread starts, because GroupRun uses them at
  // once.
  g->mutex.Init("OggMutex");
  g->pace = new PacedSleep;
  g->thread = new Thread;
  if (!g->thread->Start(&GroupRun, g)) {
    DebugConsole.Output("Error %d creating ogg thread\n", g->thread->m_lastError);
    // A failed start undoes everything, so the group looks untouched and the next GroupOf tries
    // again.
    for (OggChannel* c : g->channels) {
      alDeleteBuffers(2, c->buffers);
      delete c;
    }
    g->channels.clear();
    delete g->thread;
    g->thread = nullptr;
    delete g->pace;
    g->pace = nullptr;
    g->mutex.Destroy();
    return false;
  }
  g->started = true;
  return true;
}

void PrintErrors(OggGroup* g) {
  g->mutex.Lock();
  if (!g->errorText.empty()) {
    DebugConsole.Output("(%d): %s", g->firstSource, g->errorText.c_str());
    g->errorText.clear();
  }
  g->mutex.Unlock();
}

// The order matters: set quit, cut the sleep short, wait for the thread to end, and only then free
// what it was using. The lock goes last because PrintErrors still takes it.
void StopGroup(OggGroup* g) {
  if (!g->started) return;
  g->mutex.Lock();
  g->quit = true;
  g->mutex.Unlock();
  g->pace->Wake();
  Event_Wait(g->thread);
  delete g->pace;
  g->pace = nullptr;
  PrintErrors(g);
  for (OggChannel* c : g->channels) {
    CloseStream(c);
    alDeleteBuffers(2, c->buffers);
    delete c;
  }
  g->channels.clear();
  delete g->thread;
  g->thread = nullptr;
  g->mutex.Destroy();
  g->started = false;
}

// The group of a source, started on first use; null when it cannot serve the source.
OggGroup* GroupOf(int32_t source, OggChannel** channel) {
  *channel = nullptr;
  if (g_ogg.groups.empty() || source < 0) return nullptr;
  // With 4 groups, source 9 belongs to group 1 (9 % 4) and is its channel 2 (9 / 4). Neighbouring
  // sources thus land on different threads.
  OggGroup* g = g_ogg.groups[static_cast<size_t>(source) % g_ogg.groups.size()];
  const int32_t perGroup = g_ogg.channelCount / static_cast<int32_t>(g_ogg.groups.size());
  if (!g->started && !StartGroup(g, source % static_cast<int32_t>(g_ogg.groups.size()), perGroup)) return nullptr;
  const size_t index = static_cast<size_t>(source) / g_ogg.groups.size();
  if (index >= g->channels.size()) return nullptr;
  *channel = g->channels[index];
  return g;
}

// A streamed sound's file beside the program, found on its first play.
void FindPath(AudioSound* s) {
  // The path stays empty when the file is missing, and callers test for that.
  if (!s->streamed || !s->path.empty()) return;
  char mapped[1024];
  LoadSave_GetBundlePath(mapped, sizeof mapped, s->fileName.c_str());
  if (LoadSave_BundleFileExists(s->fileName.c_str())) s->path = mapped;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void COggAudio_Init(int32_t groups, int32_t sources) {
  COggAudio_Shutdown();
  if (groups < 1) groups = 1;
  g_ogg.sourceCount = sources;
  // Rounded down so that each group gets the same number of channels: 30 sources in 4 groups make
  // 28 channels, 7 for each. No thread starts here.
  g_ogg.channelCount = groups * (sources / groups);
  for (int32_t i = 0; i < groups; ++i) g_ogg.groups.push_back(new OggGroup);
}

// Only leaves the request; the thread opens and starts the sound on its next pass. The answer is
// the channel's number within its group, or -1.
int32_t COggAudio_PlaySound(const OggPlayRequest& r) {
  if (r.sound == nullptr) return -1;
  FindPath(r.sound);
  if (r.sound->streamed && r.sound->path.empty()) {
    DebugConsole.Output("COggAudio::PlaySound- could not find audio file for sound %s\n", r.sound->fileName.c_str());
    return -1;
  }
  OggChannel* c = nullptr;
  OggGroup* g = GroupOf(r.sourceIndex, &c);
  if (g == nullptr) return -1;
  g->mutex.Lock();
  // Assigned rather than added, so a stop or an older play that is still waiting is replaced by
  // this one.
  c->command = static_cast<uint8_t>(r.loop ? kCommandPlay | kCommandLoop : kCommandPlay);
  c->listenerMask = r.listenerMask;
  c->position = 0.0f;
  if (r.startPosition > 0.0f) {
    c->position = r.startPosition;
    c->command |= kCommandSeek;
  }
  c->startPosition = c->position;
  c->pendingSound = r.sound;
  // Set here and not by the thread, or COggAudio_Tick could free the voice before the thread had
  // seen the play.
  c->active = 1;
  c->buffersPlayed.store(0);
  g->mutex.Unlock();
  return r.sourceIndex / static_cast<int32_t>(g_ogg.groups.size());
}

void COggAudio_StopSound(int32_t sourceIndex) {
  OggChannel* c = nullptr;
  OggGroup* g = GroupOf(sourceIndex, &c);
  if (g == nullptr) return;
  g->mutex.Lock();
  // Replaces a play that is still waiting, so that sound never starts.
  c->command = kCommandStop;
  g->mutex.Unlock();
}

void COggAudio_SetPosition(int32_t sourceIndex, float seconds) {
  OggChannel* c = nullptr;
  OggGroup* g = GroupOf(sourceIndex, &c);
  if (g == nullptr) return;
  g->mutex.Lock();
  // Added to the waiting command, so a play that has not started yet begins at the new position.
  c->command |= kCommandSeek;
  c->position = seconds;
  c->startPosition = seconds;
  g->mutex.Unlock();
}

void COggAudio_Pause(int32_t sourceIndex) {
  OggChannel* c = nullptr;
  OggGroup* g = GroupOf(sourceIndex, &c);
  if (g == nullptr) return;
  const int32_t state = SourceState(c->source);
  // A playing source is paused directly. If the play is still waiting for the thread, a flag makes
  // StartChannel pause it after starting.
  if (state == AL_PLAYING) {
    alSourcePause(c->source);
  } else if (state != AL_PAUSED) {
    g->mutex.Lock();
    if (c->command & kCommandPlay) c->command |= kCommandStartPaused;
    g->mutex.Unlock();
  }
}

void COggAudio_Resume(int32_t sourceIndex) {
  OggChannel* c = nullptr;
  OggGroup* g = GroupOf(sourceIndex, &c);
  if (g == nullptr) return;
  const int32_t state = SourceState(c->source);
  if (state == AL_PAUSED) {
    alSourcePlay(c->source);
  } else if (state != AL_PLAYING) {
    g->mutex.Lock();
    // Takes back a pause that was asked for before the sound had started.
    c->command = static_cast<uint8_t>(c->command & ~kCommandStartPaused);
    g->mutex.Unlock();
  }
}

// Finds the channel with the same arithmetic as GroupOf but does not start a group, so asking
// about an unused source creates no thread. The outputs are untouched when it answers false.
bool COggAudio_FindChannel(int32_t sourceIndex, int32_t* buffersPlayed, float* startPosition) {
  if (g_ogg.groups.empty() || sourceIndex < 0) return false;
  OggGroup* g = g_ogg.groups[static_cast<size_t>(sourceIndex) % g_ogg.groups.size()];
  const size_t index = static_cast<size_t>(sourceIndex) / g_ogg.groups.size();
  if (!g->started || index >= g->channels.size()) return false;
  OggChannel* c = g->channels[index];
  *buffersPlayed = c->buffersPlayed.load();
  g->mutex.Lock();
  *startPosition = c->startPosition;
  g->mutex.Unlock();
  return true;
}

bool COggAudio_GroupStarted(int32_t group) {
  return group >= 0 && group < static_cast<int32_t>(g_ogg.groups.size()) && g_ogg.groups[static_cast<size_t>(group)]->started;
}

void COggAudio_ReadSoundInfo(AudioSound* s) {
  if (s == nullptr) return;
  if (s->streamed && s->path.empty()) {
    char mapped[1024];
    LoadSave_GetBundlePath(mapped, sizeof mapped, s->fileName.c_str());
    if (!LoadSave_BundleFileExists(s->fileName.c_str())) {
      DebugConsole.Output("can't find file for %s at %s\n", s->fileName.c_str(), mapped);
      return;
    }
    s->path = mapped;
  }
  OggVorbis_File vf{};
  StreamSource src;
  if (!OpenStream(s, &vf, &src, nullptr)) return;
  const vorbis_info* info = ov_info(&vf, -1);
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (info != nullptr && info->rate > 0) {
    s->sampleRate = static_cast<int32_t>(info->rate);
    s->channels = info->channels;
    s->totalFrames = total;
    // 441000 frames at 44100 Hz give 10 seconds. A stream whose total cannot be told gets length
    // 0.
    s->length = total == OV_EINVAL ? 0.0f : static_cast<float>(static_cast<double>(total) / info->rate);
  }
  ov_clear(&vf);
  FileClose(&src);
}

// Decodes a sound held in memory into one new AL buffer and returns its name, which the caller
// then owns. It returns 0 when nothing could be decoded.
uint32_t DecompressOgg(AudioSound* s) {
  if (s == nullptr || s->oggData == nullptr || s->oggSize <= 0) return 0;
  DebugConsole.Output("Decoding ogg %s ...\n", s->fileName.c_str());
  OggVorbis_File vf{};
  StreamSource src;
  AudioSound memory = *s;
  // The copy is marked as not streamed so that OpenStream reads the bytes in memory and ignores
  // any path.
  memory.streamed = 0;
  if (!OpenStream(&memory, &vf, &src, nullptr)) {
    DebugConsole.Output("Error %d opening ogg stream for %s\n", OV_EINVAL, s->fileName.c_str());
    return 0;
  }
  const vorbis_info* info = ov_info(&vf, -1);
  // The whole sound takes its first link's layout and rate: one buffer holds one format.
  const int32_t channels = info != nullptr ? OggPcm_PlayedChannels(info->channels) : 1;
  const int32_t rate = info != nullptr ? static_cast<int32_t>(info->rate) : 0;
  const int32_t frameBytes = channels * 2;
  const int64_t total = ov_pcm_total(&vf, -1);
  const int64_t expected = total > 0 ? total * frameBytes : 0;
  // AL takes the size as a 32-bit signed number, so larger sounds are turned down. Ten seconds of
  // stereo at 44100 Hz are 441000 * 4 = 1764000 bytes.
  if (expected <= 0 || expected > 0x7FFFFFFF || info == nullptr) {
    DebugConsole.Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", static_cast<int32_t>(expected),
                        s->fileName.c_str());
    ov_clear(&vf);
    return 0;
  }
  // The block grows with what decodes, not with the length the stream claims. It is only the
  // decoder's output: the AL buffer keeps its own copy, so it goes at once.
  std::vector<uint8_t> block;
  OggPcmReader reader;
  int64_t got = 0;
  while (got < expected) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(expected - got, kHalfBytes));
    // The block is sized for the full request, so after a short read it is longer than got; the
    // upload below therefore passes got.
    block.resize(static_cast<size_t>(got + want));
    std::string error;
    const OggPcmBlock b = reader.Read(&vf, block.data() + got, want, false, channels, rate, &error);
    if (!error.empty()) DebugConsole.Output("%s", error.c_str());
    got += b.bytes;
    if (b.bytes == 0 || b.failed) {
      if (b.refusedRate != 0) {
        DebugConsole.Output("Ogg %s reaches a link at %d Hz after %d Hz: the sound ends there\n", s->fileName.c_str(),
                            b.refusedRate, rate);
      }
      break;
    }
  }
  if (got != expected) {
    DebugConsole.Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int32_t>(got),
                        static_cast<int32_t>(expected));
  }
  uint32_t buffer = 0;
  if (got > 0) {
    alGenBuffers(1, &buffer);
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block.data(), static_cast<int32_t>(got),
                 rate);
    Audio_CheckError("DecompressOgg: alBufferData");
  }
  ov_clear(&vf);
  return buffer;
}

// Frees the voices whose channels have ended, then deletes destroyed streams that no channel uses
// any more. Errors gathered by the threads are printed here too.
void COggAudio_Tick() {
  const std::vector<AudioVoice*>& voices = Audio_Voices();
  for (OggGroup* g : g_ogg.groups) {
    if (!g->started) continue;
    PrintErrors(g);
    for (OggChannel* c : g->channels) {
      // Source numbers rise within a group, so the remaining channels have no voice either.
      if (c->sourceIndex >= static_cast<int32_t>(voices.size())) break;
      AudioVoice* v = voices[static_cast<size_t>(c->sourceIndex)];
      if (!v->active || !v->streamed) continue;
      g->mutex.Lock();
      const bool active = c->active != 0;
      g->mutex.Unlock();
      if (!active) AudioVoice_Free(v);
    }
  }
  OggSync_Tick();
  std::vector<AudioSound*>& streams = Audio_StreamSounds();
  for (size_t i = streams.size(); i-- > 0;) {
    AudioSound* s = streams[i];
    if (s == nullptr || !s->destroyed) continue;
    int32_t playing = 0;
    for (OggGroup* g : g_ogg.groups) {
      if (!g->started) continue;
      g->mutex.Lock();
      for (OggChannel* c : g->channels) {
        // Both pointers count: the thread may still be decoding the old sound while a play of
        // another one waits.
        if (c->active && (c->sound == s || c->pendingSound == s)) ++playing;
      }
      g->mutex.Unlock();
    }
    if (playing == 0) {
      AudioSound_Delete(s);
      // The place is set to null and not erased, because stream ids are built from the position in
      // this list.
      streams[i] = nullptr;
    }
  }
}

// Only asks the threads to end and does not wait for them; COggAudio_Shutdown does the waiting.
void COggAudio_TellStop() {
  for (OggGroup* g : g_ogg.groups) {
    if (!g->started) continue;
    g->mutex.Lock();
    g->quit = true;
    g->mutex.Unlock();
    g->pace->Wake();
  }
}

void COggAudio_Shutdown() {
  OggSync_DestroyAll();
  // Every thread is told first, so they end side by side rather than one after another.
  COggAudio_TellStop();
  for (OggGroup* g : g_ogg.groups) {
    StopGroup(g);
    delete g;
  }
  g_ogg.groups.clear();
  g_ogg.channelCount = 0;
}

// Runs a whole sound through Decode without a thread and returns the bytes decoded, or -1 if it
// cannot be opened. Each piece overwrites the same AL buffer.
int64_t COggAudio_DecodeThrough(AudioSound* sound, uint32_t buffer) {
  OggGroup group;
  OggChannel channel;
  channel.sound = sound;
  std::string error;
  if (!OpenStream(sound, &channel.vf, &channel.stream, &error)) return -1;
  // Decode asks for the quit flag under the lock, so the lock is needed even though no thread
  // shares this group.
  group.mutex.Init("OggMutex");
  channel.open = true;
  channel.info = ov_info(&channel.vf, -1);
  int64_t total = 0;
  for (int32_t got; (got = Decode(&group, &channel, buffer, false)) > 0;) total += got;
  CloseStream(&channel);
  group.mutex.Destroy();
  return total;
}

// ---------------------------------------------------------------------------------------------
// Streams opened by callers of their own

struct OggStream {
  OggVorbis_File vf{};
  // The decoder points at this member, so an OggStream lives on the heap and is not copied.
  StreamSource source;
  vorbis_info* info = nullptr;
  OggPcmReader pcm;
  std::string name;
};

OggStream* OggStream_Open(const AudioSound* sound, std::string* error) {
  if (sound == nullptr) return nullptr;
  auto* s = new OggStream;
  if (!OpenStream(sound, &s->vf, &s->source, error)) {
    delete s;
    return nullptr;
  }
  s->info = ov_info(&s->vf, -1);
  s->name = sound->fileName;
  return s;
}

void OggStream_Close(OggStream* s) {
  if (s == nullptr) return;
  ov_clear(&s->vf);
  FileClose(&s->source);
  delete s;
}

int32_t OggStream_Channels(OggStream* s) {
  return s != nullptr && s->info != nullptr ? OggPcm_PlayedChannels(s->info->channels) : 1;
}
int32_t OggStream_Rate(OggStream* s) {
  return s != nullptr && s->info != nullptr ? static_cast<int32_t>(s->info->rate) : 44100;
}
int64_t OggStream_TotalFrames(OggStream* s) {
  const ogg_int64_t total = ov_pcm_total(&s->vf, -1);
  return total > 0 ? total : 0;
}
// The decoder is ahead of the caller by the frames the reader still holds: at frame 5000 with 200
// held, the caller has received 4800.
int64_t OggStream_Tell(OggStream* s) { return ov_pcm_tell(&s->vf) - s->pcm.HeldFrames(); }
void OggStream_Seek(OggStream* s, int64_t frame) {
  ov_pcm_seek(&s->vf, frame);
  // Drops the frames held from the old position; without it the next read and OggStream_Tell would
  // both be off.
  s->pcm.Reset();
}

int32_t OggStream_Read(OggStream* s, uint8_t* out, int32_t bytes, bool loop, int32_t channels, int32_t rate,
                       std::string* error) {
  const OggPcmBlock b = s->pcm.Read(&s->vf, out, bytes, loop, channels, rate, error);
  // The refused link is reported once a read brings no bytes, after the sound before it has been
  // handed out.
  if (b.bytes == 0 && b.refusedRate != 0 && error != nullptr) {
    char line[256];
    std::snprintf(line, sizeof line, "Ogg %s reaches a link at %d Hz in a sync group of %d Hz: it ends there\n",
                  s->name.c_str(), b.refusedRate, rate);
    *error += line;
  }
  return b.bytes;
}

bool COggAudio_FindPath(AudioSound* sound) {
  FindPath(sound);
  return !sound->streamed || !sound->path.empty();
}

// ---------------------------------------------------------------------------------------------
// Streams

int32_t Audio_CreateStream(const char* fileName) {
  if (!Audio_IsNewSystem() || fileName == nullptr) return -1;
  char path[2048];
  // A file in the save area is chosen ahead of one of the same name in the bundle.
  if (LoadSave_SaveFileExists(fileName)) {
    LoadSave_GetSavePath(path, sizeof path, fileName);
  } else if (LoadSave_BundleFileExists(fileName)) {
    LoadSave_GetBundlePath(path, sizeof path, fileName);
  } else {
    DebugConsole.Output("audio_create_stream : could not file file '%s'\n", fileName);
    return -1;
  }
  std::vector<AudioSound*>& streams = Audio_StreamSounds();
  size_t slot = 0;
  while (slot < streams.size() && streams[slot] != nullptr) ++slot;
  // The first empty place is used again, so the id of a deleted stream can return for a new one;
  // the list grows only when it is full.
  if (slot == streams.size()) streams.push_back(nullptr);
  auto* s = new AudioSound;
  s->alBuffer = 0;
  s->channels = 1;
  s->length = 0.0f;
  s->streamed = 1;
  s->compressed = 1;
  s->fileName = path;
  s->path = path;
  streams[slot] = s;
  const int32_t id = kAudioStreamBase + static_cast<int32_t>(slot);
  DebugConsole.Output("create stream %d\n", id);
  return id;
}

// Stops the stream's voices and marks it as destroyed. The record itself must outlive this call,
// since a thread may still be decoding it; COggAudio_Tick deletes it later.
int32_t Audio_DestroyStream(int32_t id) {
  if (!Audio_IsNewSystem()) return -1;
  if (id < kAudioStreamBase || id >= kAudioPlayBase) {
    DebugConsole.Output("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  std::vector<AudioSound*>& streams = Audio_StreamSounds();
  const size_t slot = static_cast<size_t>(id - kAudioStreamBase);
  if (slot >= streams.size() || streams[slot] == nullptr) return -1;
  for (AudioVoice* v : Audio_Voices()) {
    if (v->active && v->soundId == id) AudioVoice_Stop(v, true);
  }
  streams[slot]->destroyed = 1;
  return 1;
}
