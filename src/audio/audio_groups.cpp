// Audio groups: sets of asset sounds whose data lives in "audiogroup<n>.dat" beside the program.
#include <cstdio>
#include <cstring>

#include "audio/audio_state.h"
#include "audio/audio_system.h"
#include "audio/chunk_reading.h"
#include "audio/al/kwopenal.h"
#include "data/ds_builders.h"
#include "data/file_layer.h"
#include "platform/threads.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/http_interface.h"

namespace {

AudioState& S() { return g_AudioState; }

constexpr int32_t kAudioGroupLoadedEvent = 72;
const char* const kStateText[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

AudioGroupRecord* Group(int32_t group) {
  if (group < 0 || group >= AudioGroup_Count()) return nullptr;
  return S().groups[static_cast<size_t>(group)];
}

void SetState(AudioGroupRecord* g, int32_t state) {
  g->state = state;
  DebugConsole.Output("Audio group %d -> %s\n", g->id, kStateText[state]);
}

// The sounds may point into the file: they forget it before it goes.
void ForgetData(AudioGroupRecord* g) {
  for (AudioSound* s : g->sounds) {
    s->audioData = nullptr;
    s->audioSize = 0;
    s->oggData = nullptr;
    s->oggSize = 0;
  }
}

// Runs on the group's thread, or on the caller's if that cannot be started. Each sound is prepared
// outside the lock, so AudioGroup_GetProgress waits only for the counter update. With 3 sounds,
// progress goes 33, 66, 100.
int PrepareGroup(Thread* t) {
  auto* g = static_cast<AudioGroupRecord*>(t->m_argument);
  const int32_t count = static_cast<int32_t>(g->sounds.size());
  for (AudioSound* s : g->sounds) {
    AudioSound_Prepare(s, g->id);
    t->m_termMutex->Lock();
    g->soundsPrepared += 1;
    g->progress = g->soundsPrepared * 100 / count;
    t->m_termMutex->Unlock();
  }
  return 0;
}

// Waits for a preparing thread (tick, shutdown) so its record can be reused or freed.
void JoinThread(AudioGroupRecord* g) {
  if (g->thread != nullptr) Event_Wait(g->thread);
}

}  // namespace

// Group 0 has no file of its own, its data being in the main archive, so it counts as loaded.
// Other groups do so only in state 2.
bool AudioGroupIsLoaded(int32_t group) {
  if (group == 0) return true;
  const AudioGroupRecord* g = Group(group);
  return g != nullptr && g->state == 2;
}

const char* AudioGroup_GetName(int32_t group) {
  const AudioGroupRecord* g = Group(group);
  return g != nullptr ? g->name.c_str() : "<undefined>";
}

// The lists are rebuilt from nothing, so a repeated call files no sound twice. A sound whose group
// number is out of range lands in no list.
void AudioGroup_FileSounds() {
  for (AudioGroupRecord* g : S().groups) g->sounds.clear();
  if (S().groups.empty()) return;
  for (AudioSound* s : S().assetSounds) {
    if (s == nullptr || s->audioGroup < 0 || s->audioGroup >= AudioGroup_Count()) continue;
    S().groups[static_cast<size_t>(s->audioGroup)]->sounds.push_back(s);
  }
}

// Starts a load and returns true without waiting for the thread; AudioGroup_Tick later moves the
// group to state 2. Group 0, a group without sounds and one not in state 0 are refused.
bool AudioGroup_LoadFile(int32_t group) {
  AudioGroupRecord* g = Group(group);
  if (group == 0 || g == nullptr || g->sounds.empty() || g->state != 0) return false;
  char name[128];
  std::snprintf(name, sizeof name, "audiogroup%d.dat", group);
  int64_t size = 0;
  uint8_t* file = LoadSave_ReadBundleFile(name, &size);
  if (file == nullptr) {
    DebugConsole.Output("Failed to load %s\n", name);
    return false;
  }
  // "FORM", size, "AUDO", chunk size: the chunk and every sound's data must lie inside the file.
  const bool header = size >= 16 && std::memcmp(file + 8, "AUDO", 4) == 0 && AudioChunk_U32(file + 12) != 0 &&
                      16 + static_cast<int64_t>(AudioChunk_U32(file + 12)) <= size;
  std::string error;
  // Offsets in the chunk count from the start of the file, so the file is passed as the base. It
  // is cut where the chunk ends, which keeps entries from reaching trailing bytes.
  if (!header || !Audio_WAVs(file + 16, AudioChunk_U32(file + 12), file, 16 + static_cast<size_t>(AudioChunk_U32(file + 12)),
                             group, &error)) {
    // Audio_WAVs may have pointed some sounds into the file before it failed, so they are cleared
    // before the file is freed.
    ForgetData(g);
    DebugConsole.Output("Format error loading %s\n", name);
    Memory_Free(file);
    return false;
  }
  g->fileData = file;
  SetState(g, 1);
  if (g->thread == nullptr) g->thread = new Thread;
  // Reset before the start, or progress would still show the last load's 100.
  g->thread->m_termMutex->Lock();
  g->soundsPrepared = 0;
  g->progress = 0;
  g->thread->m_termMutex->Unlock();
  if (!g->thread->Start(&PrepareGroup, g)) {
    DebugConsole.Output("Error %d creating audio group thread\n", g->thread->m_lastError);
    PrepareGroup(g->thread);  // prepared here instead; the tick finds it finished
  }
  return true;
}

// Stops the voices and leaves the freeing to AudioGroup_Tick, because a stopping voice may still
// use a buffer or the file.
bool AudioGroup_Unload(int32_t group) {
  AudioGroupRecord* g = Group(group);
  if (group == 0 || g == nullptr || g->state != 2) return false;
  SetState(g, 3);
  Audio_StopGroup(group);
  return true;
}

int32_t AudioGroup_GetProgress(int32_t group) {
  if (group == 0) return 100;
  AudioGroupRecord* g = Group(group);
  if (g == nullptr) return 0;
  if (g->state == 2) return 100;
  if (g->state != 1 || g->thread == nullptr) return 0;
  // The value can reach 100 while AudioGroupIsLoaded is still false, until AudioGroup_Tick sees
  // the finished thread.
  g->thread->m_termMutex->Lock();
  const int32_t progress = g->progress;
  g->thread->m_termMutex->Unlock();
  return progress;
}

void Audio_SetGroupGain(int32_t group, float gain, int32_t timeMs) {
  for (size_t i = 0; i < S().assetSounds.size(); ++i) {
    const AudioSound* s = S().assetSounds[i];
    if (s != nullptr && s->audioGroup == group) Audio_SetGain(static_cast<int32_t>(i), gain, timeMs);
  }
}

namespace {
// Only voices playing asset sounds can belong to a group. One that is stopping but still active
// counts, which delays the unload.
bool PlaysGroup(const AudioVoice* v, int32_t group) {
  if (!v->active || v->soundId < 0 || v->soundId >= Audio_AssetSoundCount()) return false;
  const AudioSound* s = S().assetSounds[static_cast<size_t>(v->soundId)];
  return s != nullptr && s->audioGroup == group;
}
}  // namespace

void Audio_StopGroup(int32_t group) {
  for (AudioVoice* v : S().voices) {
    if (PlaysGroup(v, group)) AudioVoice_Stop(v, false);
  }
}

bool Audio_GroupIsIdle(int32_t group) {
  for (const AudioVoice* v : S().voices) {
    if (PlaysGroup(v, group)) return false;
  }
  return true;
}

void AudioGroup_Tick() {
  // Group 0 is left out, as AudioGroup_LoadFile and AudioGroup_Unload both refuse it.
  for (int32_t i = 1; i < AudioGroup_Count(); ++i) {
    AudioGroupRecord* g = S().groups[static_cast<size_t>(i)];
    if (g->state == 3 && Audio_GroupIsIdle(i)) {
      for (AudioSound* s : g->sounds) {
        if (s->alBuffer > 0 && alIsBuffer(static_cast<uint32_t>(s->alBuffer))) {
          const uint32_t buffer = static_cast<uint32_t>(s->alBuffer);
          alDeleteBuffers(1, &buffer);
        }
        // Buffer and length become unknown, so Audio_GetSoundLength measures again after another
        // load.
        s->alBuffer = -1;
        s->length = -1.0f;
      }
      ForgetData(g);
      Memory_Free(g->fileData);
      g->fileData = nullptr;
      SetState(g, 0);
    } else if (g->state == 1 && g->thread != nullptr && g->thread->m_running == 0) {
      JoinThread(g);
      SetState(g, 2);
      const int32_t map = CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", static_cast<double>(i), nullptr);
      // A map that could not be posted has no event to take it over, so it is destroyed here.
      if (map >= 0 && !g_Http.asyncPostMapEvent(map, kAudioGroupLoadedEvent)) DsMap_DestroyById(map);
    }
  }
}

// The thread works on the record and its sounds, so it is joined first. The sounds are not deleted
// but may be written to, so they have to exist still.
void AudioGroup_FreeAll() {
  for (AudioGroupRecord* g : S().groups) {
    JoinThread(g);
    if (g->fileData != nullptr) ForgetData(g);
    delete g->thread;
    Memory_Free(g->fileData);
    delete g;
  }
  S().groups.clear();
}
