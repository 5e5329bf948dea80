// The audio system's state, shared by its source files (not by other subsystems).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_system.h"

struct Thread;

struct AudioGroupRecord {
  int32_t state = 0;  // 0 unloaded, 1 loading, 2 loaded, 3 unloading
  int32_t id = 0;
  int32_t soundsPrepared = 0;  // under the thread's lock
  int32_t progress = 0;        // under the thread's lock
  uint8_t* fileData = nullptr;  // the whole group file while loaded (memory manager)
  std::string name;
  Thread* thread = nullptr;  // made on the first load
  std::vector<AudioSound*> sounds;
};

struct AudioState {
  bool noAudio = false;
  bool newAudio = false;

  std::vector<uint32_t> sources;  // AL source names; voice i plays on source i
  int32_t voiceLimit = 127;

  std::vector<AudioSound*> assetSounds;  // a slot may be empty
  std::vector<std::string> soundNames;
  std::vector<uint8_t> soundNamePresent;
  std::vector<AudioSound*> bufferSounds;
  std::vector<AudioSound*> playQueues;
  std::vector<AudioSound*> streamSounds;
  std::vector<AudioGroupRecord*> groups;

  int32_t nextPlayId = kAudioPlayBase + 1;
  uint32_t globalListenerMask = 1;
  float defaultMaxDistance = 100000.0f;
  std::vector<AudioVoice*> voices;
};
extern AudioState g_AudioState;

// Releases a sound's texts and AL buffer (AudioSound::Release) and deletes it.
void AudioSound_Delete(AudioSound* sound);
