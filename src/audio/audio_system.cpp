/*
 * Holds the shared audio state and takes sounds from archive chunks to a playable form. Audio_Load
 * makes the sound records and AudioGroup_Load the group records; Audio_WAVs then points the sounds
 * of one group at their bytes, so it has to come after both. Audio_PrepareSounds readies group 0,
 * while other groups go through AudioSound_Prepare when their file is loaded. Shutdown stops
 * voices and joins threads before it frees sources, sounds and tables.
 */
#include "audio/audio_system.h"

#include <cstring>

#include "audio/audio_buffers.h"
#include "audio/audio_emitters.h"
#include "audio/audio_state.h"
#include "audio/chunk_reading.h"
#include "audio/al/kwopenal.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_sync.h"
#include "runtime/console.h"

AudioState g_AudioState;

namespace {

AudioState& S() { return g_AudioState; }

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// Kinds 1 to 100 are streamed and compressed, 102 is compressed and 103 is decompressed on load.
// Others, such as 0 or 101, leave all three flags at 0, and AudioSound_Prepare then reads the data
// as a WAVE image.
void SetKind(AudioSound* s, int32_t kind) {
  s->streamed = s->compressed = s->decompressOnLoad = 0;
  if ((kind > 0 && kind < 100) || kind == 100) {
    s->streamed = 1;
    s->compressed = 1;
  } else if (kind == 102) {
    s->compressed = 1;
  } else if (kind == 103) {
    s->decompressOnLoad = 1;
  }
}

template <typename T>
void DeleteAll(std::vector<T*>* table) {
  for (T* p : *table) AudioSound_Delete(p);
  table->clear();
}

}  // namespace

// Frees the AL buffer but not audioData, which points into the archive or a group file. A buffer
// of 0 or -1 means none, and alIsBuffer filters out names OpenAL does not know, whose deletion
// would raise an error.
void AudioSound_Delete(AudioSound* sound) {
  if (sound == nullptr) return;
  if (sound->alBuffer > 0 && alIsBuffer(static_cast<uint32_t>(sound->alBuffer))) {
    const uint32_t id = static_cast<uint32_t>(sound->alBuffer);
    alDeleteBuffers(1, &id);
  }
  sound->alBuffer = -1;
  sound->queueVoice = nullptr;
  delete sound;
}

void Audio_SetFlags(bool noAudio, bool newAudio) {
  S().noAudio = noAudio;
  S().newAudio = newAudio;
}
bool Audio_NoAudio() { return S().noAudio; }
bool Audio_IsNewSystem() { return S().newAudio && !S().noAudio; }

// Speeds below 1 become 30, and the negated test catches NaN as well. The upper limit keeps the
// cast within int32_t; 59.94 is cut to 59.
int32_t Audio_FramesPerSecond() {
  double fps = Audio_GameSpeed();
  if (!(fps >= 1.0)) fps = 30.0;
  if (fps > 1e6) fps = 1e6;
  return static_cast<int32_t>(fps);
}


int32_t Audio_CheckError(const char* tag) {
  const int32_t code = alGetError();
  if (code != AL_NO_ERROR) {
    if (tag != nullptr) {
      DebugConsole.Output("OpenAL error: %d (%s)\n", code, tag);
    } else {
      DebugConsole.Output("OpenAL error: %d\n", code);
    }
  }
  return code;
}

// ---------------------------------------------------------------------------------------------
// Chunk readers

bool Audio_Load(const uint8_t* body, size_t size, const uint8_t* image, size_t imageSize, std::string* error) {
  StartupConsole.Output("Audio_Load()\n");
  uint32_t count = 0;
  // Tested before the old sounds are deleted, so a bad table leaves them in place. A failure
  // inside the loop leaves the new table partly filled.
  if (!AudioChunk_OffsetTable(body, size, &count)) return Fail(error, "the SOND chunk's table does not fit the chunk");
  DeleteAll(&S().assetSounds);
  S().assetSounds.assign(count, nullptr);
  S().soundNames.assign(count, std::string());
  S().soundNamePresent.assign(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    // Offsets follow the chunk's first 4 bytes, so entry 2 is read at byte 12. An offset of 0
    // leaves a null slot, which keeps the ids of later sounds equal to their index.
    const uint32_t at = AudioChunk_U32(body + 4 + 4 * i);
    if (at == 0) continue;
    // The last field read is 4 bytes at 32, hence 36. The sum is 64-bit, so a huge offset cannot
    // wrap past the test.
    if (static_cast<uint64_t>(at) + 36 > imageSize) return Fail(error, "a SOND entry lies outside the archive");
    const uint8_t* e = image + at;
    std::string name, fileName;
    if (!AudioChunk_ImageText(image, imageSize, AudioChunk_U32(e + 0), &name) ||
        !AudioChunk_ImageText(image, imageSize, AudioChunk_U32(e + 12), &fileName)) {
      return Fail(error, "a SOND entry's text lies outside the archive");
    }
    auto* s = new AudioSound;
    s->fileName = fileName;
    s->gain = AudioChunk_F32(e + 20);
    s->pitch = 1.0f;
    s->audioIndex = static_cast<int32_t>(AudioChunk_U32(e + 32));
    s->alBuffer = 0;
    s->length = -1.0f;
    s->channels = 1;
    s->audioGroup = static_cast<int32_t>(AudioChunk_U32(e + 28));
    SetKind(s, static_cast<int32_t>(AudioChunk_U32(e + 4)));
    S().assetSounds[i] = s;
    S().soundNames[i] = name;
    S().soundNamePresent[i] = 1;
  }
  return true;
}

bool Audio_WAVs(const uint8_t* body, size_t size, const uint8_t* base, size_t baseSize, int32_t group,
                std::string* error) {
  StartupConsole.Output("Audio_WAVs()\n");
  uint32_t count = 0;
  if (!AudioChunk_OffsetTable(body, size, &count)) return Fail(error, "the AUDO chunk's table does not fit the chunk");
  for (AudioSound* s : S().assetSounds) {
    if (s == nullptr) continue;
    // With no groups loaded, each sound moves to group 0, so the group records have to be there
    // first if they are to count.
    if (S().groups.empty()) s->audioGroup = 0;
    if (s->audioGroup != group) continue;
    // Cleared first, so a sound without an entry ends up with no data and AudioSound_Prepare
    // passes over it.
    s->audioData = nullptr;
    s->audioSize = 0;
    if (s->audioIndex < 0 || static_cast<uint32_t>(s->audioIndex) >= count) continue;
    const uint32_t at = AudioChunk_U32(body + 4 + 4 * static_cast<uint32_t>(s->audioIndex));
    if (at == 0) continue;
    if (static_cast<uint64_t>(at) + 4 > baseSize) return Fail(error, "an AUDO entry lies outside the archive");
    const uint32_t bytes = AudioChunk_U32(base + at);
    // The data follows its 4-byte size: an entry at 100 with 50 bytes needs a base of at least 154
    // bytes, and its data begins at 104. Nothing is copied, so the base must outlive the sounds'
    // use of it.
    if (static_cast<uint64_t>(at) + 4 + bytes > baseSize) return Fail(error, "an AUDO entry runs past the archive");
    s->audioData = base + at + 4;
    s->audioSize = bytes;
  }
  return true;
}

bool AudioGroup_Load(const uint8_t* body, size_t size, const uint8_t* image, size_t imageSize, std::string* error) {
  StartupConsole.Output("AudioGroup_Load()\n");
  uint32_t count = 0;
  if (!AudioChunk_OffsetTable(body, size, &count)) return Fail(error, "the AGRP chunk's table does not fit the chunk");
  AudioGroup_FreeAll();
  for (uint32_t i = 0; i < count; ++i) {
    auto* g = new AudioGroupRecord;
    g->id = static_cast<int32_t>(i);
    // Blank entries get a record too, so a group's id stays its index. Pushing before the checks
    // lets AudioGroup_FreeAll free a record that fails them.
    S().groups.push_back(g);
    const uint32_t at = AudioChunk_U32(body + 4 + 4 * i);
    if (at == 0) continue;
    if (static_cast<uint64_t>(at) + 4 > imageSize) return Fail(error, "an AGRP entry lies outside the archive");
    if (!AudioChunk_ImageText(image, imageSize, AudioChunk_U32(image + at), &g->name)) {
      return Fail(error, "an AGRP entry's name lies outside the archive");
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Start, preparation, shutdown

void Audio_Init() {
  if (S().noAudio) {
    S().newAudio = false;
    return;
  }
  if (!S().newAudio) return;
  Audio_MakeListener();
  Audio_CreateSources(S().voiceLimit + 1);
  alDistanceModel(AL_INVERSE_DISTANCE);
  Audio_SetListenerPosition(0, 0.0f, 0.0f, 0.0f);
  // Replaces the record's default orientation; OpenAL gets it in Audio_UpdateListener.
  Audio_SetListenerOrientation(0, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
  Audio_CheckError("Audio_Init");
}

void Audio_CreateSources(int32_t n) {
  if (n < 1) n = 1;
  S().voiceLimit = n - 1;
  S().sources.assign(static_cast<size_t>(n), 0);
  alGenSources(n, S().sources.data());
  const int32_t code = alGetError();
  if (code != AL_NO_ERROR) DebugConsole.Output("Error creating audio sources %d\n", code);
  COggAudio_Init(4, n);
  S().voiceLimit = n;
  Audio_CheckError("Audio_CreateSources");
}

// Also runs on a group's load thread. Streamed and compressed sounds get no AL buffer here, while
// decompress-on-load and WAVE sounds are turned into one. A sound without data or of another group
// is left as it is.
void AudioSound_Prepare(AudioSound* s, int32_t group) {
  if (S().noAudio || s == nullptr || s->audioData == nullptr) return;
  if (S().groups.empty()) {
    s->audioGroup = 0;
  } else if (s->audioGroup != group) {
    return;
  }
  if (s->streamed) {
    s->path.clear();
  } else if (s->decompressOnLoad) {
    s->oggData = s->audioData;
    s->oggSize = static_cast<int32_t>(s->audioSize);
    s->alBuffer = static_cast<int32_t>(DecompressOgg(s));
  } else if (s->compressed) {
    s->oggData = s->audioData;
    s->oggSize = static_cast<int32_t>(s->audioSize);
  } else {
    const uint32_t buffer = Audio_BufferFromWaveImage(s->audioData, s->audioSize);
    if (buffer != 0 && alGetError() == AL_NO_ERROR) s->alBuffer = static_cast<int32_t>(buffer);
  }
}

void Audio_PrepareSounds() {
  if (S().noAudio || !S().newAudio) return;
  // Comes first because AudioGroup_LoadFile refuses a group whose list is empty. In the loop,
  // AudioSound_Prepare turns back sounds outside group 0, which wait for their group's load.
  AudioGroup_FileSounds();
  for (AudioSound* s : S().assetSounds) {
    if (s != nullptr) AudioSound_Prepare(s, 0);
  }
}

void Audio_BeginShutdown() {
  if (!Audio_IsNewSystem()) return;
  OggSync_TellStop();
  COggAudio_TellStop();
}

void Audio_Shutdown() {
  if (!Audio_IsNewSystem()) return;
  Audio_StopAll(true);
  COggAudio_Shutdown();
  AudioGroup_FreeAll();
  // Clearing the lists reads each linked voice, so it comes before Audio_ResetTables deletes the
  // voices.
  Audio_ClearEmitterVoices();
  if (!S().sources.empty()) {
    // OpenAL refuses to delete a buffer attached to a source, and Audio_ResetTables deletes the
    // sounds' buffers next.
    for (uint32_t s : S().sources) alSourcei(s, AL_BUFFER, 0);
    alDeleteSources(static_cast<int32_t>(S().sources.size()), S().sources.data());
    S().sources.clear();
  }
  Audio_ResetTables();
}

void Audio_ResetTables() {
  // Freeing a group clears its sounds' pointers into the group file, so the sounds must not be
  // deleted before this.
  AudioGroup_FreeAll();
  Audio_FreeRecorders();  // first: a preparing thread may still work on the sounds
  DeleteAll(&S().assetSounds);
  for (AudioVoice* v : S().voices) delete v;
  S().voices.clear();
  S().soundNames.clear();
  S().soundNamePresent.clear();
  Audio_ReleaseBufferUses();
  DeleteAll(&S().bufferSounds);
  DeleteAll(&S().playQueues);
  DeleteAll(&S().streamSounds);
  AudioGroup_FreeAll();
  Audio_FreeEmitters();
  S().sources.clear();
  // Audio_CreateSources leaves the limit at its source count, so without this the next Audio_Init
  // would ask for 129 sources instead of 128.
  S().voiceLimit = 127;
  S().globalListenerMask = 1;
}

// ---------------------------------------------------------------------------------------------
// Lookups

AudioSound* Audio_GetSound(int32_t id) {
  auto& st = S();
  if (id >= 0 && id < static_cast<int32_t>(st.assetSounds.size())) return st.assetSounds[static_cast<size_t>(id)];
  // Each of the three other tables has its own id base, and the index is what remains after
  // subtracting it. That is done in 64 bits, as a very negative id would overflow 32.
  auto slot = [](const std::vector<AudioSound*>& table, int64_t index) -> AudioSound* {
    return index >= 0 && index < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(index)] : nullptr;
  };
  if (AudioSound* s = slot(st.bufferSounds, int64_t(id) - kAudioBufferSoundBase)) return s;
  if (AudioSound* s = slot(st.playQueues, int64_t(id) - kAudioQueueBase)) return s;
  if (AudioSound* s = slot(st.streamSounds, int64_t(id) - kAudioStreamBase)) return s->destroyed ? nullptr : s;
  return nullptr;
}

bool Audio_Exists(int32_t id) {
  if (S().noAudio) return false;
  if (id >= kAudioPlayBase) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
  return id >= 0 && id < static_cast<int32_t>(S().assetSounds.size()) && S().assetSounds[static_cast<size_t>(id)];
}

std::string Audio_GetName(int32_t id) {
  if (!Audio_IsNewSystem()) return "<undefined>";
  if (id >= kAudioPlayBase) {
    AudioVoice* v = Audio_FindVoice(id);
    id = v != nullptr ? v->soundId : -1;
  }
  if (id >= 0 && id < static_cast<int32_t>(S().soundNames.size()) && S().soundNamePresent[static_cast<size_t>(id)]) {
    return S().soundNames[static_cast<size_t>(id)];
  }
  return "<undefined>";
}

int32_t Audio_FindSoundByName(const char* name) {
  if (name == nullptr) return -1;
  int32_t found = -1;
  // Goes on after a match, so if the name stands at 2 and 5 the answer is 5.
  for (size_t i = 0; i < S().soundNames.size(); ++i) {
    if (S().soundNamePresent[i] && S().soundNames[i] == name) found = static_cast<int32_t>(i);
  }
  return found;
}

int32_t Audio_GetType(int32_t id) {
  if (S().noAudio) return -1;
  const AudioSound* s = Audio_GetSound(id);
  if (s == nullptr) return -1;
  return s->streamed ? 1 : 0;
}

// Gives seconds, or -1 when the length cannot be found. A play id is first turned into its sound,
// and the result is kept in s->length for later calls.
double Audio_GetSoundLength(int32_t id) {
  if (!Audio_IsNewSystem()) return -1.0;
  if (id >= kAudioPlayBase) {
    AudioVoice* v = Audio_FindVoice(id);
    if (v == nullptr) return -1.0;
    id = v->soundId;
  }
  AudioSound* s = Audio_GetSound(id);
  if (s == nullptr) return -1.0;
  if (!(s->length >= 0.0f)) {
    if (s->IsOgg()) {
      COggAudio_ReadSoundInfo(s);
    } else if (s->alBuffer != -1) {
      const uint32_t b = static_cast<uint32_t>(s->alBuffer);
      int32_t size = 0, bits = 0, channels = 0, frequency = 0;
      alGetBufferi(b, AL_SIZE, &size);
      alGetBufferi(b, AL_BITS, &bits);
      alGetBufferi(b, AL_CHANNELS, &channels);
      alGetBufferi(b, AL_FREQUENCY, &frequency);
      if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0) return -1.0;
      // For 16-bit stereo, 176400 bytes are 176400 / 2 / 2 = 44100 frames, which is 1 second at
      // 44100 Hz.
      const uint32_t frames = static_cast<uint32_t>(size) / static_cast<uint32_t>(channels) /
                              static_cast<uint32_t>(bits / 8);
      s->length = static_cast<float>(frames) / static_cast<float>(frequency);
    }
  }
  return s->length;
}

int32_t Audio_GetNameCount() { return static_cast<int32_t>(S().soundNames.size()); }
// The pointer leads into soundNames, so it is good only until that table is reloaded or cleared.
const char* Audio_GetNameAt(int32_t index) {
  if (index < 0 || index >= Audio_GetNameCount() || !S().soundNamePresent[static_cast<size_t>(index)]) return nullptr;
  return S().soundNames[static_cast<size_t>(index)].c_str();
}
int32_t Audio_AssetSoundCount() { return static_cast<int32_t>(S().assetSounds.size()); }
int32_t Audio_SourceCount() { return static_cast<int32_t>(S().sources.size()); }
uint32_t Audio_SourceName(int32_t index) {
  return index >= 0 && index < Audio_SourceCount() ? S().sources[static_cast<size_t>(index)] : 0;
}

std::vector<AudioSound*>& Audio_BufferSounds() { return S().bufferSounds; }
std::vector<AudioSound*>& Audio_PlayQueues() { return S().playQueues; }
std::vector<AudioSound*>& Audio_StreamSounds() { return S().streamSounds; }

// ---------------------------------------------------------------------------------------------
// Audio groups

int32_t AudioGroup_Count() { return static_cast<int32_t>(S().groups.size()); }

// ---------------------------------------------------------------------------------------------
// RIFF WAVE images

uint32_t Audio_BufferFromWaveImage(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    return 0;
  }
  int32_t tag = 0, channels = 0, rate = 0, bits = 0;
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  size_t at = 12;
  // The walk just notes the format and the data and leaves judging them for afterwards, so their
  // order does not matter.
  while (at + 8 <= size) {
    const uint32_t chunk = AudioChunk_U32(bytes + at + 4);
    const uint8_t* body = bytes + at + 8;
    const size_t available = size - at - 8;
    // A chunk claiming more than the image holds is cut to what is there, so a truncated data
    // chunk can still give a buffer.
    const uint32_t used = static_cast<uint32_t>(chunk < available ? chunk : available);
    if (std::memcmp(bytes + at, "fmt ", 4) == 0 && used >= 16) {
      tag = body[0] | body[1] << 8;
      channels = body[2] | body[3] << 8;
      rate = static_cast<int32_t>(AudioChunk_U32(body + 4));
      bits = body[14] | body[15] << 8;
      if (tag == 0xFFFE && used >= 26) tag = body[24] | body[25] << 8;  // the extensible form's sub-format
    } else if (std::memcmp(bytes + at, "data", 4) == 0) {
      data = body;
      dataSize = used;
    }
    // RIFF pads odd chunks to an even length: a size of 5 advances by 8 + 5 + 1 = 14.
    at += 8 + static_cast<size_t>(chunk) + (chunk & 1);
    if (chunk >= size) break;
  }
  if (data == nullptr || rate <= 0 || (channels != 1 && channels != 2)) return 0;
  int32_t format = 0;
  // Tag 1 is integer PCM and tag 3 is float. A pairing of tag and bits that is not listed leaves
  // format at 0 and is refused.
  if (tag == 1 && bits == 8) format = channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
  if (tag == 1 && bits == 16) format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  if (tag == 3 && bits == 32) format = channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
  if (format == 0) return 0;
  const uint32_t frameBytes = static_cast<uint32_t>(channels * bits / 8);
  // Drops an incomplete last frame: with 4-byte frames, 1003 bytes become 1000.
  dataSize -= dataSize % frameBytes;
  if (dataSize == 0 || dataSize > 0x7FFFFFFF) return 0;
  uint32_t buffer = 0;
  alGenBuffers(1, &buffer);
  // OpenAL copies the samples, so the buffer does not need the image afterwards.
  alBufferData(buffer, format, data, static_cast<int32_t>(dataSize), rate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  return buffer;
}
