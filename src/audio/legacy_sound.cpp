/*
 * Keeps a table of sounds addressed by index and plays them through hardware slots. Sound_Init
 * builds the records from the archive, then Wave_Init ties each to its audio bytes, so they must
 * run in that order. Sounds added from files hold their bytes in a stream instead. A record gets
 * its hardware slot from Prepare, either early through Sound_Prepare or on the first GetHandle.
 * When playing, the file name decides first: music names go to the single music player, and other
 * names use the slot.
 */
#include "audio/legacy_sound.h"

#include <cstring>
#include <vector>

#include "audio/al/kwopenal.h"
#include "audio/audio_system.h"
#include "audio/chunk_reading.h"
#include "audio/sound_hardware.h"
#include "data/byte_stream.h"
#include "data/file_layer.h"
#include "runtime/console.h"

namespace {

// records and names run in parallel: an index means the same sound in both, so the two must grow
// and shrink together. The table owns the records.
struct LegacyTable {
  std::vector<LegacySound*> records;  // null: deleted or empty
  std::vector<std::string> names;
  std::string musicName;  // the music sound playing now; empty when none
};
LegacyTable g_sounds;

bool Disabled() { return Audio_NoAudio(); }

bool Fail(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
  return false;
}

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < SoundHardware_SlotCount(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

LegacySound::~LegacySound() { delete stream; }

// Returns the record to its empty state but leaves archiveAudio and audioIndex alone, since those
// come from the archive tables.
void LegacySound::Reset() {
  kind = -1;
  extension.clear();
  fileName.clear();
  volume = 1.0;
  effects = 0;
  pan = 0.0;
  preload = true;
  delete stream;
  stream = nullptr;
  hardwareSlot = -1;  // the back end's slot itself stays used
}

// A file that is not found returns false after the reset, so the record then stays empty with kind
// -1.
bool LegacySound::LoadFromFile(const char* file, int32_t newKind, bool newPreload) {
  Reset();
  // Names are relative to the program folder, not to the working folder: ask the file layer too.
  if (file == nullptr ||
      !(File_ExistsOnDisk(file) || LoadSave_SaveFileExists(file) || LoadSave_BundleFileExists(file))) {
    return false;
  }
  extension = File_GetExtension(file);
  fileName = File_GetName(file);
  stream = new ByteStream;
  stream->LoadFile(file, 0);
  kind = newKind;
  preload = newPreload;
  if (preload) Prepare();
  return true;
}

// Chooses where the bytes come from. Music (kind 3, or an .mp3 of a kind other than 0) is
// registered without data, because Sound_Play starts .mp3 and MIDI files by name. Other kinds load
// from the archive if they have bytes there, else from the file's stream; with neither, the slot
// is left as it was.
void LegacySound::Prepare() {
  const bool mp3 = extension.compare(0, 4, ".mp3") == 0;
  if (kind != 0 && mp3) {
    hardwareSlot = SoundHardware_LoadMemory(nullptr, 0, kind);
  } else if (kind >= 0 && kind != 3) {
    if (archiveAudio != nullptr) {
      // The archive entry starts with a four-byte size, so the audio itself begins at offset 4.
      hardwareSlot = SoundHardware_LoadMemory(archiveAudio + 4, AudioChunk_U32(archiveAudio), kind);
    } else if (stream != nullptr) {
      hardwareSlot = SoundHardware_LoadMemory(stream->GetData(), stream->GetSize(), kind);
    } else {
      return;
    }
  } else if (kind == 3) {
    hardwareSlot = SoundHardware_LoadMemory(nullptr, 0, kind);
  }
  if (hardwareSlot < 0) return;
  if (HardwareSound* h = SoundHardware_Handle(hardwareSlot)) AudioSetBufferName(h->buffer, fileName.c_str());
  Sound_SetVolume(hardwareSlot, volume, 0);
}

void LegacySound::Preload() {
  if (preload) Prepare();
}

// As long as the slot is -1, each call tries to prepare the sound again.
int32_t LegacySound::GetHandle() {
  if (hardwareSlot == -1) Prepare();
  return hardwareSlot;
}

// ---------------------------------------------------------------------------------------------
// The table

void Sound_ResetTable() {
  for (LegacySound* s : g_sounds.records) delete s;
  g_sounds.records.clear();
  g_sounds.names.clear();
  g_sounds.musicName.clear();
}

bool Sound_Init(const uint8_t* body, size_t size, const uint8_t* image, size_t imageSize, std::string* error) {
  StartupConsole.Output("Sound_Init()\n");
  uint32_t count = 0;
  // The table is checked before the old one is dropped, so a chunk that fails here leaves the
  // present sounds untouched. A bad entry further down returns with the new table partly filled.
  if (!AudioChunk_OffsetTable(body, size, &count)) return Fail(error, "the SOND chunk's table does not fit the chunk");
  Sound_ResetTable();
  g_sounds.records.assign(count, nullptr);
  g_sounds.names.assign(count, std::string());
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = AudioChunk_U32(body + 4 + 4 * i);
    // An offset of 0 marks an empty index: its record stays null and its name empty, and later
    // sounds keep their numbers.
    if (at == 0) continue;
    // An entry is nine words, 36 bytes, the last at offset 32. The sum is made in 64 bits so that
    // a huge offset cannot wrap round.
    if (static_cast<uint64_t>(at) + 36 > imageSize) return Fail(error, "a SOND entry lies outside the archive");
    const uint8_t* e = image + at;
    auto* s = new LegacySound;
    // The record goes into the table before its texts are read, so an early return leaves it owned
    // and Sound_ResetTable can delete it.
    g_sounds.records[i] = s;
    if (!AudioChunk_ImageText(image, imageSize, AudioChunk_U32(e + 0), &g_sounds.names[i]) ||
        !AudioChunk_ImageText(image, imageSize, AudioChunk_U32(e + 8), &s->extension) ||
        !AudioChunk_ImageText(image, imageSize, AudioChunk_U32(e + 12), &s->fileName)) {
      return Fail(error, "a SOND entry's text lies outside the archive");
    }
    s->kind = static_cast<int32_t>(AudioChunk_U32(e + 4));
    s->effects = static_cast<int32_t>(AudioChunk_U32(e + 16));
    s->volume = AudioChunk_F32(e + 20);
    s->pan = AudioChunk_F32(e + 24);
    s->preload = AudioChunk_U32(e + 28) != 0;
    s->audioIndex = static_cast<int32_t>(AudioChunk_U32(e + 32));
  }
  return true;
}

// Needs the audioIndex values that Sound_Init read. The records keep pointers into the image
// rather than copies, so the image must stay in memory while they may still be prepared.
bool Wave_Init(const uint8_t* body, size_t size, const uint8_t* image, size_t imageSize, std::string* error) {
  StartupConsole.Output("Wave_Init()\n");
  uint32_t count = 0;
  if (!AudioChunk_OffsetTable(body, size, &count)) return Fail(error, "the AUDO chunk's table does not fit the chunk");
  for (LegacySound* s : g_sounds.records) {
    if (s == nullptr) continue;
    s->archiveAudio = nullptr;
    // A sound whose index lies outside the table simply has no archive bytes; this does not fail
    // the load.
    if (s->audioIndex < 0 || static_cast<uint32_t>(s->audioIndex) >= count) continue;
    const uint32_t at = AudioChunk_U32(body + 4 + 4 * static_cast<uint32_t>(s->audioIndex));
    if (at == 0) continue;
    // The first test ensures that the four size bytes can be read before the second one reads
    // them.
    if (static_cast<uint64_t>(at) + 4 > imageSize ||
        static_cast<uint64_t>(at) + 4 + AudioChunk_U32(image + at) > imageSize) {
      return Fail(error, "an AUDO entry lies outside the archive");
    }
    s->archiveAudio = image + at;
  }
  return true;
}

bool Sound_Prepare() {
  for (LegacySound* s : g_sounds.records) {
    if (s != nullptr) s->Preload();
  }
  return true;
}

void Sound_FreeAll() { Sound_ResetTable(); }

int32_t Sound_Count() { return static_cast<int32_t>(g_sounds.records.size()); }

bool Sound_Exists(int32_t index) { return Sound_Data(index) != nullptr; }

const char* Sound_GetName(int32_t index) {
  return Sound_Exists(index) ? g_sounds.names[static_cast<size_t>(index)].c_str() : "<undefined>";
}

// With duplicate names the lowest index wins. Deleted sounds are skipped, so their cleared names
// do not match an empty text.
int32_t Sound_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < Sound_Count(); ++i) {
    if (Sound_Exists(i) && g_sounds.names[static_cast<size_t>(i)] == name) return i;
  }
  return -1;
}

// The range check for lookups by index: a negative, too large or deleted index gives null, and
// Sound_Exists builds on that.
LegacySound* Sound_Data(int32_t index) {
  return index >= 0 && index < Sound_Count() ? g_sounds.records[static_cast<size_t>(index)] : nullptr;
}

// The record is appended before loading. If the file is missing the answer is -1, but the empty
// record keeps its place in the table.
int32_t Sound_Add(const char* file, int32_t kind, bool preload) {
  auto* s = new LegacySound;
  g_sounds.records.push_back(s);
  g_sounds.names.emplace_back(file != nullptr ? file : "");
  const bool loaded = s->LoadFromFile(file, kind, preload);
  return loaded ? Sound_Count() - 1 : -1;
}

// Checks the range only, so a deleted index can be filled again. The name in the table is not
// changed.
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload) {
  if (index < 0 || index >= Sound_Count()) return false;
  delete g_sounds.records[static_cast<size_t>(index)];
  auto* s = new LegacySound;
  g_sounds.records[static_cast<size_t>(index)] = s;
  return s->LoadFromFile(file, kind, preload);
}

// The place is emptied rather than erased, because erasing would shift the index of each later
// sound.
bool Sound_Delete(int32_t index) {
  if (!Sound_Exists(index)) return false;
  delete g_sounds.records[static_cast<size_t>(index)];
  g_sounds.records[static_cast<size_t>(index)] = nullptr;
  g_sounds.names[static_cast<size_t>(index)].clear();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Playing through the back end

void Sound_Play(const char* fileName, int32_t slot, bool loop) {
  if (Disabled()) return;
  const std::string name = fileName != nullptr ? fileName : "";
  // A music name is remembered so that Sound_Stop and Sound_IsPlaying can tell that a call with
  // this name means the music player and not a slot.
  if (EndsWith(name, ".mp3")) {
    g_sounds.musicName = name;
    SoundHardware::PlayMP3(name.c_str(), loop);
  } else if (EndsWith(name, ".mid") || EndsWith(name, ".midi")) {
    g_sounds.musicName = name;
    SoundHardware::PlayMIDI(name.c_str(), loop);
  } else if (ValidSlot(slot)) {
    SoundHardware::Play(SoundHardware_Handle(slot), loop);
  }
}

void Sound_Stop(const char* fileName, int32_t slot) {
  if (Disabled()) return;
  if (!g_sounds.musicName.empty() && fileName != nullptr && g_sounds.musicName == fileName) {
    SoundHardware::StopMusic();
    g_sounds.musicName.clear();
  } else if (ValidSlot(slot)) {
    SoundHardware::Stop(SoundHardware_Handle(slot));
  }
}

bool Sound_IsPlaying(const char* fileName, int32_t slot) {
  if (Disabled()) return false;
  if (!g_sounds.musicName.empty() && fileName != nullptr && g_sounds.musicName == fileName) {
    return SoundHardware::PlayingMP3();
  }
  return ValidSlot(slot) && SoundHardware::Playing(SoundHardware_Handle(slot));
}

void Sound_StopAll() {
  if (Disabled()) return;
  for (int32_t i = 0; i < SoundHardware_SlotCount(); ++i) SoundHardware::Stop(SoundHardware_Handle(i));
  SoundHardware::StopMusic();
}

void Sound_SetVolume(int32_t slot, double volume, int32_t ms) {
  if (Disabled()) return;
  if (SoundHardware_SlotKind(slot) == 1) {
    SoundHardware::SetMusicVolume(static_cast<float>(volume), ms);
  } else if (ValidSlot(slot)) {
    SoundHardware::SetVolume(SoundHardware_Handle(slot), static_cast<float>(volume), ms);
  }
}

void Sound_SetMasterVolume(double volume) {
  if (Disabled()) return;
  SoundHardware::SetMasterVolume(static_cast<float>(volume));
}

bool Sound_PlayIndex(int32_t index, bool loop) {
  LegacySound* s = Sound_Data(index);
  if (s == nullptr) return false;
  // The slot is fetched before playing because this may be the call that loads the sound.
  const int32_t slot = s->GetHandle();
  Sound_Play(s->fileName.c_str(), slot, loop);
  Sound_SetVolume(slot, s->volume, 1);
  return true;
}

bool Sound_StopIndex(int32_t index) {
  LegacySound* s = Sound_Data(index);
  if (s == nullptr) return false;
  Sound_Stop(s->fileName.c_str(), s->GetHandle());
  return true;
}

bool Sound_IndexIsPlaying(int32_t index) {
  LegacySound* s = Sound_Data(index);
  return s != nullptr && Sound_IsPlaying(s->fileName.c_str(), s->GetHandle());
}

bool SoundResource_Exists(int32_t index) {
  if (Audio_NoAudio()) return false;
  return Audio_IsNewSystem() ? Audio_Exists(index) : Sound_Exists(index);
}
