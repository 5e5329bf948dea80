#include "platform/audio_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>

struct AudioOutput {
  SDL_AudioDeviceID device = 0;
  AudioOutputFill fill = nullptr;
  void* user = nullptr;
};

namespace {

void Callback(void* user, Uint8* stream, int len) {
  auto* o = static_cast<AudioOutput*>(user);
  o->fill(o->user, stream, len);
}

bool ChannelsUsable(int channels) {
  return channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 8;
}

SDL_AudioDeviceID OpenWith(AudioOutput* o, int32_t frequency, int32_t frames, int allowed, SDL_AudioSpec* have) {
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = frequency;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(frames > 0 && frames < 65536 ? frames : 1600);
  want.callback = &Callback;
  want.userdata = o;
  return SDL_OpenAudioDevice(nullptr, 0, &want, have, allowed);
}

// The system sound library writes its own diagnostics ("ALSA lib ...") to the terminal while the
// library probes for a device, eight lines on a machine without a sound card. The runner says in
// one line of its own when it falls back to silence, so those go nowhere. The library is opened by
// name (the one the audio layer loads itself) and stays open, so the quiet handler stays set.
void QuietSoundLibraryDiagnostics(const char*, int, const char*, int, const char*, ...) {}

void SilenceSoundLibrary() {
  static bool done = false;
  if (done) return;
  done = true;
  void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
  if (set != nullptr) set(&QuietSoundLibraryDiagnostics);
}

}  // namespace

AudioOutput* AudioOutput_Open(int32_t frequency, int32_t frames, AudioOutputFill fill, void* user,
                              AudioOutputSpec* obtained, char* error, size_t errorSize) {
  if (error != nullptr && errorSize > 0) error[0] = '\0';
  SilenceSoundLibrary();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error != nullptr) std::snprintf(error, errorSize, "%s", SDL_GetError());
    return nullptr;
  }
  auto* o = new AudioOutput;
  o->fill = fill;
  o->user = user;
  SDL_AudioSpec have;
  o->device = OpenWith(o, frequency, frames, SDL_AUDIO_ALLOW_FORMAT_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE, &have);
  if (o->device != 0 && ((have.format != AUDIO_S16SYS && have.format != AUDIO_F32SYS) || !ChannelsUsable(have.channels))) {
    // A sample type or layout the mixer has no routine for: let the system convert from stereo 16-bit.
    SDL_CloseAudioDevice(o->device);
    o->device = OpenWith(o, frequency, frames, 0, &have);
  }
  if (o->device == 0) {
    if (error != nullptr) std::snprintf(error, errorSize, "%s", SDL_GetError());
    delete o;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  if (obtained != nullptr) {
    obtained->frequency = have.freq;
    obtained->channels = have.channels;
    obtained->isFloat = have.format == AUDIO_F32SYS;
    obtained->frames = have.samples;
  }
  return o;
}

void AudioOutput_Start(AudioOutput* o) {
  if (o != nullptr) SDL_PauseAudioDevice(o->device, 0);
}

void AudioOutput_Close(AudioOutput* o) {
  if (o == nullptr) return;
  SDL_CloseAudioDevice(o->device);  // waits for a callback in progress
  delete o;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const char* AudioOutput_DriverName() {
  const char* name = SDL_GetCurrentAudioDriver();
  return name != nullptr ? name : "";
}
