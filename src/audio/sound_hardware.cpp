/*
 * Plays the legacy sounds on AL sources and runs the start, frame tick and end of the audio
 * device. A sound image becomes a buffer with four sources, owned by a slot whose index the
 * callers keep, and volume changes are spread over later ticks. Music goes another way: it is
 * turned into text commands for Mci_SendString, which answers each with an error code. Init has to
 * open the device before anything is loaded, and Quit frees the handles while the context is still
 * current.
 */
#include "audio/sound_hardware.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al/audio_device.h"
#include "audio/audio_system.h"
#include "audio/al/kwopenal.h"
#include "audio/legacy_sound.h"
#include "audio/al/mixer.h"
#include "data/file_layer.h"
#include "runtime/console.h"
#include "runtime/devtools_interface.h"

namespace {

// used marks the index as taken even while handle is null, as it is for kind 1 or after a failed
// load.
struct Slot {
  bool used = false;
  int32_t kind = 0;
  HardwareSound* handle = nullptr;
};

// Shared by the whole file. The music fields follow one fade and one media file at a time, while
// each sound keeps its own fade in its handle.
struct LegacyState {
  bool initialised = false;
  bool made = false;  // the SoundHardware object exists
  float masterVolume = 1.0f;
  std::string musicName;
  float musicVolume = 1.0f;
  float musicStep = 0.0f;
  int32_t musicSteps = 0;
  int32_t mediaFileNumber = 0;
  std::vector<Slot> slots;
  ALCdevice_struct* device = nullptr;
  ALCcontext* context = nullptr;
};
LegacyState g_legacy;

bool Disabled() { return Audio_NoAudio(); }

// Reading the AL error also clears it, so checking after each call ties a message to the call that
// caused it.
void CheckErrors() {
  const int32_t code = alGetError();
  if (code != AL_NO_ERROR) DebugConsole.Output("AL Error : %08x(%d)\n", code, code);
}

// The sources go first because AL refuses to delete a buffer that is still attached to a source.
void DeleteHandle(HardwareSound* h) {
  if (h == nullptr) return;
  alDeleteSources(4, h->sources);
  alDeleteBuffers(1, &h->buffer);
  delete h;
}

// The media-command layer's error codes.
constexpr int32_t kMciNotAvailable = 1;
// Zero stands for success throughout, so these codes must stay non-zero.
constexpr int32_t kMciNotOpen = 2;
constexpr int32_t kMciUnknownCommand = 3;

// Overwritten by each failed command, so the text has to be used before the next one is sent.
char g_mciError[1024];

// A program that ends through exit() (the headless run ends after its first room) skips the loop's
// end: the device and the streaming threads must stop before the static objects they use are
// destroyed, and the records go with them.
void QuitAtExit() { SoundHardware::Quit(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start, frame entry, end

void Audio_Start() {
  // Set before the first tick, as SoundTick runs SoundHardware::Tick only when it is true. Init
  // comes before the old handles are deleted, so that a context is current for the AL calls.
  g_legacy.made = true;
  SoundHardware::Init();
  for (Slot& s : g_legacy.slots) DeleteHandle(s.handle);
  g_legacy.slots.clear();
  Audio_Init();
}

bool Audio_SoundPrepare() {
  Sound_Prepare();
  Audio_PrepareSounds();
  return true;
}

void SoundTick() {
  // Measures until the end of the function, so both ticks and the early return fall inside the
  // section.
  const ProfilerSection section(kSectionSoundTick);
  if (Disabled()) return;
  if (g_legacy.made) SoundHardware::Tick();
  Audio_Tick();
}

void Sound_Quit() { SoundHardware::Quit(); }

void Sound_BeginQuit() { SoundHardware::BeginQuit(); }

// ---------------------------------------------------------------------------------------------
// SoundHardware

namespace SoundHardware {

bool Initialised() { return g_legacy.initialised; }

// Can be called again: an open device and its context are kept, and only the music name is
// cleared. With audio disabled initialised stays false, which makes Quit and BeginQuit do nothing.
void Init() {
  if (Disabled()) return;
  g_legacy.initialised = true;
  g_legacy.musicName.clear();
  if (g_legacy.device == nullptr) {
    // A function-local static, so the exit handler is registered once even when the device is
    // closed and opened again.
    static const bool kRegistered = std::atexit(&QuitAtExit) == 0;
    (void)kRegistered;
    g_legacy.device = alcOpenDevice(nullptr);
    g_legacy.context = alcCreateContext(g_legacy.device, nullptr);
    alcMakeContextCurrent(g_legacy.context);
  }
  CheckErrors();
}

// Starts the shutdown without freeing anything here. Quit must still follow to release the handles
// and the device.
void BeginQuit() {
  if (Disabled() || !g_legacy.initialised) return;
  alcBeginCloseDevice(g_legacy.device);
  Audio_BeginShutdown();
}

// Clearing initialised at the end makes a second call return at once, so the exit handler is
// harmless after a normal end. The new audio system shuts down first, while the device is still
// open, and the handles are deleted before the context is released.
void Quit() {
  if (Disabled() || !g_legacy.initialised) return;
  Audio_Shutdown();
  for (Slot& s : g_legacy.slots) DeleteHandle(s.handle);
  g_legacy.slots.clear();
  // The device stops mixing before the context goes, so no pass runs on a freed context.
  alcMakeContextCurrent(nullptr);
  alcCloseDevice(g_legacy.device);
  alcDestroyContext(g_legacy.context);
  Mixer_FreeScratch();
  g_legacy.device = nullptr;
  g_legacy.context = nullptr;
  MP3_Stop();
  g_legacy.initialised = false;
  g_legacy.made = false;
}

// Returns null when audio is off or no buffer could be made from the bytes. The caller owns the
// handle, and DeleteHandle frees it.
HardwareSound* Load(const uint8_t* bytes, size_t size) {
  if (Disabled()) return nullptr;
  const uint32_t buffer = Audio_BufferFromWaveImage(bytes, size);
  if (buffer == 0) {
    DebugConsole.Output("ALUT error on load %08x(%d) : %s\n", 0x200, 0x200, "Unsupported file type");
    return nullptr;
  }
  auto* h = new HardwareSound;
  h->buffer = buffer;
  alGenSources(4, h->sources);
  CheckErrors();
  // All four sources share the one buffer, which lets the same sound overlap itself.
  for (uint32_t s : h->sources) {
    alSourcei(s, AL_BUFFER, static_cast<int32_t>(buffer));
    CheckErrors();
  }
  return h;
}

// Takes the four sources in turn: after source 3 comes (3 + 1) % 4 = 0. A fifth play in quick
// succession therefore restarts the first source.
void Play(HardwareSound* h, bool loop) {
  if (Disabled() || h == nullptr) return;
  const uint32_t source = h->sources[h->nextSource];
  h->nextSource = (h->nextSource + 1) % 4;
  // The master volume is applied here and in fade steps only, so a new value reaches a sounding
  // source no sooner than its next play or fade step.
  alSourcef(source, AL_GAIN, h->volume * g_legacy.masterVolume);
  CheckErrors();
  alSourcei(source, AL_LOOPING, loop ? 1 : 0);
  CheckErrors();
  alSourcePlay(source);
  CheckErrors();
}

void Stop(HardwareSound* h) {
  if (Disabled() || h == nullptr) return;
  for (uint32_t s : h->sources) alSourceStop(s);
}

// True as soon as one of the four sources plays; a paused source does not count.
bool Playing(HardwareSound* h) {
  if (Disabled() || h == nullptr) return false;
  for (uint32_t s : h->sources) {
    int32_t state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  return false;
}

namespace {
// Turns a time into a number of ticks, at least 1. At 60 frames per second a step is 1000 / 60 =
// 16 ms, so 500 ms makes 31 steps.
int32_t StepsFor(int32_t ms) {
  int32_t perStep = 1000 / Audio_FramesPerSecond();
  if (perStep < 1) perStep = 1;
  const int32_t steps = ms / perStep;
  return steps < 1 ? 1 : steps;
}
}  // namespace

// Only sets up the fade, which Tick carries out. From 1.0 to 0.0 in 31 steps the step is about
// -0.032. A new call replaces a running fade and goes on from the volume reached so far.
void SetVolume(HardwareSound* h, float volume, int32_t ms) {
  if (Disabled() || h == nullptr) return;
  const int32_t steps = StepsFor(ms);
  h->volumeStep = (volume - h->volume) / static_cast<float>(steps);
  h->fadeSteps = steps;
}

void SetMusicVolume(float volume, int32_t ms) {
  if (Disabled()) return;
  const int32_t steps = StepsFor(ms);
  g_legacy.musicStep = (volume - g_legacy.musicVolume) / static_cast<float>(steps);
  g_legacy.musicSteps = steps;
}

void SetMasterVolume(float volume) { g_legacy.masterVolume = volume; }

void PlayMP3(const char* file, bool loop) {
  if (Disabled() || file == nullptr) return;
  // The old music has to stop before the new name is stored, since StopMusic clears musicName.
  if (!g_legacy.musicName.empty()) StopMusic();
  g_legacy.musicName = file;
  MP3_Play(g_legacy.musicName.c_str(), loop);
}

void PlayMIDI(const char* file, bool loop) {
  if (Disabled() || file == nullptr) return;
  if (!g_legacy.musicName.empty()) StopMusic();
  std::string name = file;
  // Swaps the last three characters, so "theme.mid" is played as "theme.mp3". A shorter name is
  // left as it is.
  if (name.size() >= 3) name.replace(name.size() - 3, 3, "mp3");
  g_legacy.musicName = name;
  MP3_Play(g_legacy.musicName.c_str(), loop);
}

void StopMusic() {
  if (Disabled()) return;
  g_legacy.musicName.clear();
  MP3_Stop();
}

bool PlayingMP3() { return !Disabled() && MP3_IsPlaying(); }

void Tick() {
  if (Disabled()) return;
  Audio_CheckError("SoundHardware::Tick");
  for (Slot& slot : g_legacy.slots) {
    HardwareSound* h = slot.handle;
    if (!slot.used || h == nullptr || h->fadeSteps <= 0) continue;
    h->volume += h->volumeStep;
    // The clamp keeps rounding in the added steps, or a target outside 0 to 1, from reaching the
    // source.
    h->volume = h->volume < 0.0f ? 0.0f : (h->volume > 1.0f ? 1.0f : h->volume);
    h->fadeSteps -= 1;
    for (uint32_t s : h->sources) {
      int32_t state = 0;
      alGetSourcei(s, AL_SOURCE_STATE, &state);
      // Only sources that are playing get the new gain; the others pick up h->volume when Play
      // next uses them.
      if (state == AL_PLAYING) alSourcef(s, AL_GAIN, h->volume * g_legacy.masterVolume);
    }
  }
  if (g_legacy.musicSteps > 0) {
    g_legacy.musicSteps -= 1;
    g_legacy.musicVolume += g_legacy.musicStep;
    MP3_SetVolume(g_legacy.musicVolume);
  }
}

}  // namespace SoundHardware

// ---------------------------------------------------------------------------------------------
// Slots

int32_t SoundHardware_AddSlot(int32_t kind) {
  // Takes the first unused slot or adds one at the end. Kind 3 is stored as 1, so
  // SoundHardware_LoadMemory gives neither kind a handle.
  size_t i = 0;
  while (i < g_legacy.slots.size() && g_legacy.slots[i].used) ++i;
  if (i == g_legacy.slots.size()) g_legacy.slots.emplace_back();
  g_legacy.slots[i].used = true;
  g_legacy.slots[i].kind = kind == 3 ? 1 : kind;
  g_legacy.slots[i].handle = nullptr;
  return static_cast<int32_t>(i);
}

// Returns a slot even when nothing was loaded. Its handle is then null, which Play, Stop and
// SetVolume accept.
int32_t SoundHardware_LoadMemory(const uint8_t* image, size_t size, int32_t kind) {
  const int32_t slot = SoundHardware_AddSlot(kind);
  if (g_legacy.slots[static_cast<size_t>(slot)].kind != 1 && image != nullptr) {
    g_legacy.slots[static_cast<size_t>(slot)].handle = SoundHardware::Load(image, size);
  }
  return slot;
}

// The slot keeps ownership, so the pointer is good only until the slots are cleared.
HardwareSound* SoundHardware_Handle(int32_t slot) {
  if (slot < 0 || slot >= SoundHardware_SlotCount()) return nullptr;
  return g_legacy.slots[static_cast<size_t>(slot)].handle;
}

int32_t SoundHardware_SlotKind(int32_t slot) {
  if (slot < 0 || slot >= SoundHardware_SlotCount()) return -1;
  return g_legacy.slots[static_cast<size_t>(slot)].kind;
}

int32_t SoundHardware_SlotCount() { return static_cast<int32_t>(g_legacy.slots.size()); }

// Every index handed out before becomes invalid, and new slots count from 0 again.
void SoundHardware_FreeAll() {
  for (Slot& s : g_legacy.slots) DeleteHandle(s.handle);
  g_legacy.slots.clear();
}

// ---------------------------------------------------------------------------------------------
// The media-command stand-in

namespace {

// Splits at spaces and tabs, but keeps a quoted part together without its quotes: open "my
// song.mp3" gives the two words open and my song.mp3. A missing end quote takes in the rest of the
// text.
std::vector<std::string> Words(const char* command) {
  std::vector<std::string> words;
  const char* p = command;
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    std::string w;
    if (*p == '"') {
      ++p;
      while (*p != '\0' && *p != '"') w += *p++;
      if (*p == '"') ++p;
    } else {
      while (*p != '\0' && *p != ' ' && *p != '\t') w += *p++;
    }
    words.push_back(w);
  }
  return words;
}

std::string Lower(std::string s) {
  // The cast is needed because tolower is undefined for negative values other than EOF, which a
  // plain char may hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void Reply(char* reply, size_t size, const char* text) {
  if (reply != nullptr && size > 0) std::snprintf(reply, size, "%s", text);
}

// Prints a failed command and hands its code back. With a null the format holds a single %s, which
// gets the error text; with a set, the name comes first and the error text second.
int32_t MciCheck(int32_t code, const char* format, const char* a, const char* b = nullptr) {
  if (code == 0) return 0;
  Mci_GetErrorString(code, g_mciError, sizeof g_mciError);
  if (b != nullptr) {
    DebugConsole.Output(format, a, b, g_mciError);
  } else {
    DebugConsole.Output(format, a != nullptr ? a : g_mciError, g_mciError);
  }
  return code;
}

}  // namespace

// Empties the reply first, so a caller that ignores the code reads an empty text. A lone "play" is
// an unknown command, "play MediaFile1" is not open, and "open" with a name is not available; no
// path returns 0.
int32_t Mci_SendString(const char* command, char* reply, size_t replySize) {
  Reply(reply, replySize, "");
  if (command == nullptr) return kMciUnknownCommand;
  const std::vector<std::string> w = Words(command);
  if (w.empty()) return kMciUnknownCommand;
  const std::string verb = Lower(w[0]);
  // Only these verbs are understood; none of them reaches the system.
  static const char* const kVerbs[] = {"open", "close", "play", "stop", "pause", "resume", "seek", "set", "setaudio", "status"};
  bool known = false;
  for (const char* v : kVerbs) known = known || verb == v;
  if (!known || w.size() < 2) return kMciUnknownCommand;
  if (verb == "open") return kMciNotAvailable;  // no media files can be opened here
  return kMciNotOpen;  // every alias names a device that never opened
}

void Mci_GetErrorString(int32_t code, char* text, size_t size) {
  const char* message = code == kMciNotAvailable ? "mp3 playback is not available"
                        : code == kMciNotOpen    ? "the device is not open"
                        : code == 0              ? ""
                                                 : "unrecognised command";
  if (text != nullptr && size > 0) std::snprintf(text, size, "%s", message);
}

void MP3_Play(const char* file, bool loop) {
  if (file == nullptr) return;
  std::string path = file;
  // A leading slash or backslash marks a full path; other names are placed under the program
  // directory.
  if (path.empty() || (path[0] != '/' && path[0] != '\\')) {
    path = std::string(LoadSave_GetProgramDirectory() != nullptr ? LoadSave_GetProgramDirectory() : "") + file;
  }
  const int32_t n = g_legacy.mediaFileNumber + 1;
  g_legacy.mediaFileNumber = n;
  char command[2048];
  std::snprintf(command, sizeof command, "open \"%s\" type mpegvideo alias MediaFile%d", path.c_str(), n);
  // The path stands in quotes so that spaces do not split it. A failed open ends the call, as the
  // later commands would name an alias that is not there.
  if (MciCheck(Mci_SendString(command, nullptr, 0), "error opening mp3 file %s - %s\n", path.c_str()) != 0) return;
  std::snprintf(command, sizeof command, "set MediaFile%d time format milliseconds", n);
  MciCheck(Mci_SendString(command, nullptr, 0), "error opening set file time format for %s - %s\n", path.c_str());
  std::snprintf(command, sizeof command, "set MediaFile%d seek exactly on", n);
  MciCheck(Mci_SendString(command, nullptr, 0), "error opening set file seek exactly for %s - %s\n", path.c_str());
  std::snprintf(command, sizeof command, loop ? "play MediaFile%d repeat" : "play MediaFile%d", n);
  MciCheck(Mci_SendString(command, nullptr, 0), "error playing file for %s - %s\n", path.c_str());
  MP3_SetVolume(g_legacy.musicVolume);
}

void MP3_Stop() {
  // The number is tested first, so no status command is sent when no file was ever started.
  if (g_legacy.mediaFileNumber == 0 || !MP3_IsActive()) return;
  const int32_t n = g_legacy.mediaFileNumber;
  char command[64];
  std::snprintf(command, sizeof command, "seek MediaFile%d to start", n);
  MciCheck(Mci_SendString(command, nullptr, 0), "error stopping mp3 file seeking - %s\n", nullptr);
  std::snprintf(command, sizeof command, "stop MediaFile%d", n);
  MciCheck(Mci_SendString(command, nullptr, 0), "error stopping mp3 - %s\n", nullptr);
  std::snprintf(command, sizeof command, "close MediaFile%d", n);
  MciCheck(Mci_SendString(command, nullptr, 0), "error closing mp3 - %s\n", nullptr);
  g_legacy.mediaFileNumber = 0;
}

void MP3_SetVolume(float volume) {
  if (g_legacy.mediaFileNumber == 0) return;
  char command[96];
  // The command takes whole thousandths, so 0.5 is sent as 500.
  const int32_t level = static_cast<int32_t>(volume * 1000.0f);
  std::snprintf(command, sizeof command, "setaudio MediaFile%d volume to %d", g_legacy.mediaFileNumber, level);
  const int32_t code = Mci_SendString(command, nullptr, 0);
  if (code != 0) {
    Mci_GetErrorString(code, g_mciError, sizeof g_mciError);
    DebugConsole.Output("error setting mp3 volume to %g(%d) - %s\n", double(volume), level, g_mciError);
  }
}

namespace {
// Asks for the state of the current media file and compares it in lower case. A failed status
// command counts as no match, and wanted2 may be null.
bool MediaMode(const char* wanted1, const char* wanted2) {
  char command[64];
  char reply[1024];
  std::snprintf(command, sizeof command, "status MediaFile%d mode", g_legacy.mediaFileNumber);
  if (MciCheck(Mci_SendString(command, reply, sizeof reply), "error getting mp3 status - %s\n", nullptr) != 0) {
    return false;
  }
  const std::string mode = Lower(reply);
  return mode == wanted1 || (wanted2 != nullptr && mode == wanted2);
}
}  // namespace

// A paused file counts as active, so MP3_Stop closes it too.
bool MP3_IsActive() { return MediaMode("playing", "paused"); }
bool MP3_IsPlaying() { return MediaMode("playing", nullptr); }
int32_t MP3_MediaFileNumber() { return g_legacy.mediaFileNumber; }
