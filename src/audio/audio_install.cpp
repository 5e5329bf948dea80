// The one file of the audio library that reaches into the runner (the archive's chunk readers, the
// command line and options flags, the game speed).
#include "audio/audio_install.h"

#include <string>

#include "audio/audio_builtins.h"
#include "audio/audio_system.h"
#include "audio/legacy_sound.h"
#include "audio/sound_hardware.h"
#include "room/room.h"
#include "room/running_room.h"
#include "archive/archive.h"
#include "archive/options.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/constants.h"
#include "runtime/frame_clock.h"

namespace {

const bool* g_noAudio = nullptr;
int32_t* g_overlayFlags = nullptr;

void SyncFlags() { Audio_SetFlags(g_noAudio != nullptr && *g_noAudio, Options_NewAudioSystem()); }

bool Damaged(const char* tag, const std::string& reason) {
  return Archive_Damaged("%s: %s", tag, reason.c_str());
}

// Without the new audio system the legacy sound table reads these chunks.
bool ReadSOND(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  SyncFlags();
  std::string error;
  if (!Options_NewAudioSystem()) return Sound_Init(data, size, image, imageSize, &error) || Damaged("SOND", error);
  return Audio_Load(data, size, image, imageSize, &error) || Damaged("SOND", error);
}

bool ReadAUDO(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  SyncFlags();
  std::string error;
  if (!Options_NewAudioSystem()) return Wave_Init(data, size, image, imageSize, &error) || Damaged("AUDO", error);
  return Audio_WAVs(data, size, image, imageSize, 0, &error) || Damaged("AUDO", error);
}

bool ReadAGRP(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  SyncFlags();
  if (!Options_NewAudioSystem()) return true;
  std::string error;
  return AudioGroup_Load(data, size, image, imageSize, &error) || Damaged("AGRP", error);
}

}  // namespace

void Audio_StartUp() {
  SyncFlags();
  Audio_Start();
}

// The device's close, begun when the main loop ended, finishes here: the archive the sounds play
// from is freed after this.
void Audio_FreeAll() {
  Sound_Quit();
  Sound_FreeAll();
  SoundHardware_FreeAll();
  Audio_ResetTables();
}

void Audio_BindRunnerOptions(const bool* noAudio, int32_t* debugOverlayFlags) {
  g_noAudio = noAudio;
  g_overlayFlags = debugOverlayFlags;
}

void Audio_SetOverlayFlags(int32_t flags) {
  if (g_overlayFlags != nullptr) *g_overlayFlags = flags;
}

namespace {

constexpr ChunkReaderRow kChunks[] = {{"SOND", &ReadSOND}, {"AUDO", &ReadAUDO}, {"AGRP", &ReadAGRP}};
constexpr ResetStepRow kResets[] = {{kArchiveResetLegacySounds, &Sound_ResetTable}};
constexpr BuiltinGroupRow kBuiltins[] = {{kRZLSound, &Audio_RegisterFunctions}};
constexpr AssetRow kAssets[] = {
    {kAssetAudioSound, &Audio_FindSoundByName,
     {&Audio_GetNameCount, [](int32_t i) { return Audio_GetNameAt(i) != nullptr; }, &Audio_GetNameAt}},
    {kAssetLegacySound, &Sound_FindByName, {&Sound_Count, &Sound_Exists, &Sound_GetName}},
};

}  // namespace

const SubsystemRecord kAudioSubsystem = {
    .name = "audio",
    .chunkReaders = kChunks,
    .resetSteps = kResets,
    .builtins = kBuiltins,
    .assets = kAssets,
};
