// The action builtins of drawing and the window, particles, sound and CD audio, resource
// replacement, messages and the web, through the drawing, audio and input libraries' own functions.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "archive/options.h"
#include "audio/audio_system.h"
#include "audio/cd_audio.h"
#include "audio/legacy_sound.h"
#include "data/file_layer.h"
#include "data/line_breaks.h"
#include "draw/background.h"
#include "draw/draw_state.h"
#include "draw/effects.h"
#include "draw/particles.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "draw/text.h"
#include "input/dialogs.h"
#include "input/window_record.h"
#include "platform/system_info.h"
#include "actions/action_builtins.h"
#include "actions/action_state.h"
#include "actions/screen_save.h"
#include "runtime/builtin_kit.h"
#include "runtime/error.h"
#include "runtime/input_interface.h"
#include "runtime/value.h"
#include "world/instance.h"
#include "input/io_state.h"

namespace {

// As the blend colour, together with alpha 1, white leaves an image's own colours as they are.
constexpr int32_t kWhite = 0xFFFFFF;

// With the flag on and self at x 100, an argument of 20 gives 120. With the flag off, or without
// an instance, the argument is already the absolute position.
float RelX(const CInstance* self, float x) { return g_ActionRelative && self != nullptr ? x + self->m_x : x; }
float RelY(const CInstance* self, float y) { return g_ActionRelative && self != nullptr ? y + self->m_y : y; }

// ---- Drawing and window -----------------------------------------------------------------------

RZL_BUILTIN(F_ActionDrawSprite) {
  const int32_t sprite = Arg_GetInt32(args, 0);
  const float x = RelX(self, Arg_GetFloat(args, 1)), y = RelY(self, Arg_GetFloat(args, 2));
  int32_t subimage = Arg_GetInt32(args, 3);
  if (!Sprite_Exists(sprite)) {
    Error_Report("Trying to draw a non-existing sprite.", false);
    return;
  }
  // A negative subimage stands for the instance's current frame. The cast drops the fraction, so
  // an image index of 2.7 draws frame 2; without self it is frame 0.
  if (subimage < 0) subimage = self != nullptr ? static_cast<int32_t>(self->m_imageIndex) : 0;
  Sprite_DrawFrame(sprite, subimage, x, y, 1, 1, 0, kWhite, 1);
}

RZL_BUILTIN(F_ActionDrawBackground) {
  const int32_t background = Arg_GetInt32(args, 0);
  const float x = RelX(self, Arg_GetFloat(args, 1)), y = RelY(self, Arg_GetFloat(args, 2));
  if (!Background_Exists(background)) {
    Error_Report("Trying to draw a non-existing background.", false);
    return;
  }
  // Any value above 0 tiles the background from the position, otherwise it is drawn once there.
  // The tiled call takes one number fewer, so the two argument lists are not interchangeable.
  if (Arg_GetInt32(args, 3) > 0) {
    Background_DrawTiledExtAt(background, x, y, 1, 1, kWhite, 1);
  } else {
    Background_DrawExtAt(background, x, y, 1, 1, 0, kWhite, 1);
  }
}

// A text argument as the drawer takes it: a missing one draws nothing.
const char* TextOf(const RValue* args, int32_t i) {
  const char* text = Arg_GetString(args, i);
  return text != nullptr ? text : "";
}

// The text is argument 0 and the position follows it, while the drawer takes the position first.
RZL_BUILTIN(F_ActionDrawText) {
  Text_Draw(RelX(self, Arg_GetFloat(args, 1)), RelY(self, Arg_GetFloat(args, 2)), TextOf(args, 0), -1, -1);
}

// Only the position follows the relative flag; arguments 3 to 5 reach the drawer unchanged.
RZL_BUILTIN(F_ActionDrawTextTransformed) {
  Text_DrawTransformed(RelX(self, Arg_GetFloat(args, 1)), RelY(self, Arg_GetFloat(args, 2)), TextOf(args, 0), -1, -1,
                       Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
}

// The text drawer turns "#" into line breaks in games of the older style; a variable is drawn as it
// is, so its marks are escaped first.
std::string KeepHashes(const char* text) {
  // With LayerGame false, "a#b" becomes "a\#b"; with it true the text is copied unchanged. A null
  // text gives an empty string.
  std::string out;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    if (*p == '#' && !LayerGame) out += '\\';
    out += *p;
  }
  return out;
}

// The escaped copy is held in a local because the drawer receives a pointer into it, which must
// stay valid for the whole call.
RZL_BUILTIN(F_ActionDrawVariable) {
  const std::string text = KeepHashes(Arg_GetString(args, 0));
  Text_Draw(RelX(self, Arg_GetFloat(args, 1)), RelY(self, Arg_GetFloat(args, 2)), text.c_str(), -1, -1);
}

// Two opposite corners with the relative offset already applied, so the shape actions need not
// look at the flag themselves.
struct Corners {
  double x1, y1, x2, y2;
};
// Arguments 0 to 3 are x1, y1, x2, y2. Both corners move by the same offset, so the shape keeps
// its size: with the flag on and self at 100,50, the arguments 0,0,10,10 give 100,50 to 110,60.
Corners RelCorners(const CInstance* self, const RValue* args) {
  return {RelX(self, Arg_GetFloat(args, 0)), RelY(self, Arg_GetFloat(args, 1)), RelX(self, Arg_GetFloat(args, 2)),
          RelY(self, Arg_GetFloat(args, 3))};
}

RZL_BUILTIN(F_ActionDrawRectangle) {
  const Corners c = RelCorners(self, args);
  // The last argument is tested as an integer above 0, so a negative value counts as false.
  Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, Arg_GetInt32(args, 4) > 0);
}

RZL_BUILTIN(F_ActionDrawGradientHor) {
  const Corners c = RelCorners(self, args);
  const int32_t left = Arg_GetInt32(args, 4), right = Arg_GetInt32(args, 5);
  // The four colours go round the corners from the top left: top left, top right, bottom right,
  // bottom left. Left, right, right, left therefore keeps each side edge in one colour and blends
  // across.
  Draw_RectangleColour(c.x1, c.y1, c.x2, c.y2, left, right, right, left, false);
}

RZL_BUILTIN(F_ActionDrawGradientVert) {
  const Corners c = RelCorners(self, args);
  const int32_t top = Arg_GetInt32(args, 4), bottom = Arg_GetInt32(args, 5);
  // In the same corner order, top, top, bottom, bottom gives the upper and lower edges one colour
  // each, so the blend runs downwards.
  Draw_RectangleColour(c.x1, c.y1, c.x2, c.y2, top, top, bottom, bottom, false);
}

RZL_BUILTIN(F_ActionDrawEllipse) {
  const Corners c = RelCorners(self, args);
  Draw_Ellipse(c.x1, c.y1, c.x2, c.y2, Arg_GetBool(args, 4));
}

RZL_BUILTIN(F_ActionDrawEllipseGradient) {
  const Corners c = RelCorners(self, args);
  Draw_EllipseColour(c.x1, c.y1, c.x2, c.y2, Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), false);
}

RZL_BUILTIN(F_ActionDrawLine) {
  const Corners c = RelCorners(self, args);
  Draw_Line(c.x1, c.y1, c.x2, c.y2);
}

RZL_BUILTIN(F_ActionDrawArrow) {
  const Corners c = RelCorners(self, args);
  // Both ends move with self under the relative flag; argument 4 is a measure, not a position, and
  // is passed as given.
  Draw_Arrow(c.x1, c.y1, c.x2, c.y2, Arg_GetFloat(args, 4));
}

RZL_BUILTIN(F_ActionColour) { Draw_SetColour(Arg_GetInt32(args, 0)); }

// Sets the font and the horizontal alignment together; both remain for text drawn after this
// action.
RZL_BUILTIN(F_ActionFont) {
  Text_SetFont(Arg_GetInt32(args, 0));
  Text_SetHalign(Arg_GetInt32(args, 1));
}

RZL_BUILTIN(F_ActionFullscreen) {
  // Mode 1 asks for a window and 2 for full screen. Any other number toggles, so 0 given while in
  // a window switches to full screen.
  const int32_t mode = Arg_GetInt32(args, 0);
  bool full = false;
  if (mode == 1) {
    full = false;
  } else if (mode == 2) {
    full = true;
  } else {
    full = !Window_GetFullscreen();
  }
  Window_SetFullscreen(full);
}

RZL_BUILTIN(F_ActionSnapshot) { Command_ScreenSave(Arg_GetString(args, 0)); }

RZL_BUILTIN(F_ActionEffect) {
  // Argument 5 is the opposite of what Effect_Create asks first, so it is inverted: 0 puts the
  // effect below.
  const bool below = !Arg_GetBool(args, 5);
  Effect_Create(below, Arg_GetInt32(args, 0), RelX(self, Arg_GetFloat(args, 1)), RelY(self, Arg_GetFloat(args, 2)),
                Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
}

RZL_BUILTIN(F_ActionSetCursor) {
  // The value goes through the builtin variable rather than into a field, so the variable's own
  // setter does the work, as it would for a script.
  ActionRun_SetReal("cursor_sprite", Arg_GetInt32(args, 0));
  // cr_default shows the window's cursor, cr_none hides it.
  Window_SetCursor(Arg_GetInt32(args, 1) > 0 ? 0 : -1);
}

// ---- Particles --------------------------------------------------------------------------------

ActionParticleState& P() { return g_ActionParticles; }

// Gives the one particle system that the actions share and makes it on first use. The id is kept
// until action_partsyst_destroy or ActionState_Reset puts -1 back, after which the next call makes
// another.
int32_t System() {
  if (P().system < 0) P().system = ParticleSystem_Create(-1, true);
  return P().system;
}

// The type of an action number, made when its slot is empty.
int32_t MakeType(int32_t n) {
  // n indexes the array directly, so callers must check it with ActionParticles_SlotOk first. A
  // filled slot is reused: creating type 3 twice changes the settings of one and the same type.
  if (P().types[n] < 0) P().types[n] = ParticleType_Create();
  return P().types[n];
}

// Works as a fresh start too: a system that already exists is kept, emptied of particles and given
// the new depth. With the slots emptied at the end, the type setters do nothing until a type is
// created again.
RZL_BUILTIN(F_ActionPartsystCreate) {
  const int32_t system = System();
  ParticleSystem_ClearParticles(system);
  ParticleSystem_SetDepth(system, Arg_GetFloat(args, 0));
  for (int32_t i = 0; i < kActionParticleSlots; ++i) P().types[i] = P().emitters[i] = -1;
}

// Does nothing without a system. The type slots are left filled, because types do not belong to
// the system; once a system exists again they can be used without being recreated, while emitters
// have to be made anew.
RZL_BUILTIN(F_ActionPartsystDestroy) {
  if (P().system < 0) return;
  ParticleSystem_Destroy(P().system);
  P().system = -1;
  // The emitters went with their system.
  for (int32_t& e : P().emitters) e = -1;
}

RZL_BUILTIN(F_ActionPartsystClear) {
  // The id is tested instead of calling System(), so clearing does not create a system just to
  // empty it.
  if (P().system >= 0) ParticleSystem_ClearParticles(P().system);
}

RZL_BUILTIN(F_ActionParttypeCreateOld) {
  const int32_t n = Arg_GetInt32(args, 0);
  if (!ActionParticles_SlotOk(n)) return;
  // Called only for its side effect: the system is brought up together with the first type.
  System();
  const int32_t type = MakeType(n);
  ParticleType_SetShape(type, Arg_GetInt32(args, 1));
  // This older form passes 0 where action_parttype_create passes its argument 5, and it reads
  // arguments 4 and 5 as colours. The two actions agree only on the slot number and the shape.
  ParticleType_SetSize(type, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), 0, 0);
  ParticleType_SetColour2(type, Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
}

RZL_BUILTIN(F_ActionParttypeCreate) {
  const int32_t n = Arg_GetInt32(args, 0);
  if (!ActionParticles_SlotOk(n)) return;
  System();
  const int32_t type = MakeType(n);
  ParticleType_SetShape(type, Arg_GetInt32(args, 1));
  // The sprite is argument 2 here, which moves the size range to arguments 3 and 4, one place
  // later than in the older form.
  ParticleType_SetSprite(type, Arg_GetInt32(args, 2), true, false, false);
  ParticleType_SetSize(type, Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), 0);
}

// The type of an action number for the setters: -1 (nothing is set) for an empty slot or a number
// outside 0..15.
int32_t TypeFor(const RValue* args) {
  const int32_t n = Arg_GetInt32(args, 0);
  if (!ActionParticles_SlotOk(n)) return -1;
  // Runs before the slot is looked at, so a setter with a valid number leaves a system in place
  // even when the type turns out to be missing.
  System();
  return P().types[n];
}

RZL_BUILTIN(F_ActionParttypeColour) {
  const int32_t type = TypeFor(args);
  if (type < 0) return;
  const int32_t c1 = Arg_GetInt32(args, 2), c2 = Arg_GetInt32(args, 3);
  // Argument 1 chooses how the two colours are used: 0 takes the mixing form, any other value the
  // two-colour form. The alpha pair below is set in both cases.
  if (Arg_GetInt32(args, 1) == 0) {
    ParticleType_SetColourMix(type, c1, c2);
  } else {
    ParticleType_SetColour2(type, c1, c2);
  }
  ParticleType_SetAlpha2(type, Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
}

RZL_BUILTIN(F_ActionParttypeLife) {
  const int32_t type = TypeFor(args);
  if (type >= 0) ParticleType_SetLife(type, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

RZL_BUILTIN(F_ActionParttypeSpeed) {
  const int32_t type = TypeFor(args);
  if (type < 0) return;
  // Argument 5 is negated, so a positive value makes particles slow down: 0.5 goes in as a speed
  // change of -0.5. Arguments 3 and 4 are the direction range and belong to the next call.
  ParticleType_SetSpeed(type, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), -Arg_GetFloat(args, 5), 0);
  ParticleType_SetDirection(type, Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), 0, 0);
}

RZL_BUILTIN(F_ActionParttypeGravity) {
  const int32_t type = TypeFor(args);
  if (type >= 0) ParticleType_SetGravity(type, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

RZL_BUILTIN(F_ActionParttypeSecondary) {
  const int32_t type = TypeFor(args);
  if (type < 0) return;
  // The action gives the type before the number, the library takes the number before the type. The
  // types come as action numbers and must be translated to ids; an empty slot or a number outside
  // 0..15 becomes -1. Arguments 3 and 4 follow the same pattern for the death of a particle.
  ParticleType_SetStep(type, Arg_GetInt32(args, 2), ActionParticles_Type(Arg_GetInt32(args, 1)));
  ParticleType_SetDeath(type, Arg_GetInt32(args, 4), ActionParticles_Type(Arg_GetInt32(args, 3)));
}

RZL_BUILTIN(F_ActionPartemitCreate) {
  const int32_t n = Arg_GetInt32(args, 0);
  if (!ActionParticles_SlotOk(n)) return;
  const int32_t system = System();
  // An emitter is made only for an empty slot. Repeating the action with the same number keeps the
  // emitter and gives it a new region.
  if (P().emitters[n] < 0) P().emitters[n] = ParticleEmitter_Create(system);
  // The region uses arguments 2 to 5 as absolute positions: the relative flag is not applied here,
  // unlike in action_effect. The shape is argument 1 but comes after the coordinates in the call.
  ParticleEmitter_SetRegion(system, P().emitters[n], Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                            Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetInt32(args, 1), 0);
}

RZL_BUILTIN(F_ActionPartemitDestroy) {
  const int32_t n = Arg_GetInt32(args, 0);
  if (!ActionParticles_SlotOk(n)) return;
  // The library needs the system's id along with the emitter's, so it is fetched before the slot
  // is read.
  const int32_t system = System();
  if (P().emitters[n] < 0) return;
  ParticleEmitter_Destroy(system, P().emitters[n]);
  // An emptied slot lets action_partemit_create make the emitter again.
  P().emitters[n] = -1;
}

// Common body of the burst and stream actions, which differ only in the library function handed
// in. Arguments are the emitter number, the type number and the particle number. Slot numbers
// outside 0..15 are dropped silently; only an emitter that has not been created is reported.
void Emit(void (*emit)(int32_t system, int32_t emitter, int32_t type, int32_t number), const RValue* args) {
  const int32_t n = Arg_GetInt32(args, 0), t = Arg_GetInt32(args, 1);
  if (!ActionParticles_SlotOk(n) || !ActionParticles_SlotOk(t)) return;
  const int32_t system = System();
  if (P().emitters[n] < 0) {
    Error_Report("The particle emitter must first be created.", false);
    return;
  }
  emit(system, P().emitters[n], P().types[t], Arg_GetInt32(args, 2));
}

RZL_BUILTIN(F_ActionPartemitBurst) { Emit(&ParticleEmitter_Burst, args); }
RZL_BUILTIN(F_ActionPartemitStream) { Emit(&ParticleEmitter_Stream, args); }

// ---- Sound, CD, resources, messages and web ---------------------------------------------------

// A legacy sound the action may use; a missing one is reported in the action's own words.
bool LegacySoundThere(int32_t sound, const char* missing) {
  if (SoundResource_Exists(sound)) return true;
  Error_Report(missing, false);
  return false;
}

// With no audio at all (-noaudio) the sound actions do nothing and report nothing.
RZL_BUILTIN(F_ActionSound) {
  const int32_t sound = Arg_GetInt32(args, 0);
  const bool loop = Arg_GetBool(args, 1);
  if (Audio_NoAudio()) return;
  // With the new audio system the id goes straight to the audio library, so the missing-sound
  // message belongs to the legacy branch alone.
  if (Options_NewAudioSystem()) {
    Audio_PlaySimpleSound(sound, 1, loop ? 1 : 0);
  } else if (LegacySoundThere(sound, "Trying to play non-existing sound.")) {
    Sound_PlayIndex(sound, loop);
  }
}

RZL_BUILTIN(F_ActionEndSound) {
  const int32_t sound = Arg_GetInt32(args, 0);
  if (Audio_NoAudio()) return;
  // Makes the same choice as F_ActionSound, so a sound is stopped in the system that started it.
  if (Options_NewAudioSystem()) {
    Audio_StopSound(sound);
  } else if (LegacySoundThere(sound, "Trying to stop non-existing sound.")) {
    Sound_StopIndex(sound);
  }
}

RZL_BUILTIN(F_ActionCdPlay) { CDAudio_Play(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
RZL_BUILTIN(F_ActionCdStop) { CDAudio_Stop(); }
RZL_BUILTIN(F_ActionCdPause) { CDAudio_Pause(); }
RZL_BUILTIN(F_ActionCdResume) { CDAudio_Resume(); }
// The answer is a real 1 or 0 rather than a boolean value; action_cd_playing does the same.
RZL_BUILTIN(F_ActionCdPresent) { Result_Real(result, CDAudio_IsPresent() ? 1 : 0); }
RZL_BUILTIN(F_ActionCdPlaying) { Result_Real(result, CDAudio_IsPlaying() ? 1 : 0); }

// The checks of the replace actions: the resource, then the file (save area, then program folder).
bool CanReplace(bool exists, const char* file) {
  // The resource is checked first, so a call that is wrong on both counts gives one message, the
  // one about the resource.
  if (!exists) {
    Error_Report("Trying to replace non-existing resource.", false);
    return false;
  }
  // An empty path from LoadSave_ReadPath means the file was found in neither place. The tests for
  // null and empty text come first, so those values do not reach the lookup.
  if (file == nullptr || file[0] == '\0' || LoadSave_ReadPath(file).empty()) {
    Error_Report("File does not exist.", false);
    return false;
  }
  return true;
}

RZL_BUILTIN(F_ActionReplaceSprite) {
  const int32_t sprite = Arg_GetInt32(args, 0);
  const char* file = Arg_GetString(args, 1);
  // This must stay ahead of Sprite_Get, because the fields of s are read below without a null
  // test.
  if (!CanReplace(Sprite_Exists(sprite), file)) return;
  // The sprite keeps its flags and origin.
  const CSprite* s = Sprite_Get(sprite);
  // Of the sprite's settings, only argument 2 comes from the caller; the rest is read back from
  // the present sprite.
  Sprite_ReplaceFromFile(sprite, file, Arg_GetInt32(args, 2), s->m_precise, s->m_transparent, s->m_smooth,
                         s->m_preload, s->m_xOrigin, s->m_yOrigin);
}

RZL_BUILTIN(F_ActionReplaceSound) {
  const int32_t sound = Arg_GetInt32(args, 0);
  const char* file = Arg_GetString(args, 1);
  if (!CanReplace(SoundResource_Exists(sound), file)) return;
  // Only the legacy table's sounds are replaced; the sound keeps its kind and preload setting.
  const LegacySound* s = Audio_IsNewSystem() ? nullptr : Sound_Data(sound);
  // Without a legacy entry nothing is replaced and nothing is reported, even though both checks
  // passed.
  if (s != nullptr) Sound_Replace(sound, file, s->kind, s->preload);
}

RZL_BUILTIN(F_ActionReplaceBackground) {
  const int32_t background = Arg_GetInt32(args, 0);
  const char* file = Arg_GetString(args, 1);
  // As with sprites, the check has to come before b is read, since there is no null test on it.
  if (!CanReplace(Background_Exists(background), file)) return;
  // The background keeps its flags.
  const Background* b = Background_Get(background);
  Background_ReplaceFromFile(background, file, b->m_transparent, b->m_smooth, b->m_preload);
}

RZL_BUILTIN(F_ActionMessage) {
  const char* given = Arg_GetString(args, 0);
  std::string text = given != nullptr ? given : "";
  // The conversion writes into the text it is given, so it works on a copy and not on the string
  // held by the argument.
  String_ConvertHashNewlines(text.data());
  Dialog_Message(Dialog_Caption(), text.c_str());
  // The input state is cleared once the dialog has returned, so that keys or clicks from that time
  // do not carry over into the game.
  IO_ClearState();
}

// Nothing is shown; the action only clears the input state, as action_message does after its
// dialog.
RZL_BUILTIN(F_ActionShowInfo) { IO_ClearState(); }

// No video is played: only the window mode is kept for a player to read.
bool g_videoWindowed = false;
RZL_BUILTIN(F_ActionShowVideo) {
  g_videoWindowed = Arg_GetBool(args, 1);
  IO_ClearState();
}

// Only web addresses go to the desktop's opener, as one argument and never through a shell.
RZL_BUILTIN(F_ActionWebpage) {
  const char* address = Arg_GetString(args, 0);
  // The address test comes first and the || stops there, so a null or refused text does not reach
  // the desktop opener. Refusal and a failed opening give the same message.
  if (!Action_IsWebAddress(address) || !Platform_DesktopOpen(address)) {
    Error_Report("Failed to open the webpage.", false);
  }
}

}  // namespace

// Handlers read args by fixed index without checking how many were passed, so the number after the
// handler has to cover the highest index used: F_ActionEffect reads up to argument 5 and has 6.
// The color and colour spellings are separate rows with one handler, so a change to either row
// usually belongs in both. The order of the rows is the order of registration.
void Action_AddDrawingToWebRows(BuiltinHandler nothing) {
  const BuiltinRow rows[] = {
      {"action_draw_sprite", F_ActionDrawSprite, 4, 0},
      {"action_draw_background", F_ActionDrawBackground, 4, 0},
      {"action_draw_text", F_ActionDrawText, 3, 0},
      {"action_draw_text_transformed", F_ActionDrawTextTransformed, 6, 1},
      {"action_draw_variable", F_ActionDrawVariable, 3, 0},
      {"action_draw_rectangle", F_ActionDrawRectangle, 5, 0},
      {"action_draw_gradient_hor", F_ActionDrawGradientHor, 6, 1},
      {"action_draw_gradient_vert", F_ActionDrawGradientVert, 6, 1},
      {"action_draw_ellipse", F_ActionDrawEllipse, 5, 0},
      {"action_draw_ellipse_gradient", F_ActionDrawEllipseGradient, 6, 1},
      {"action_draw_line", F_ActionDrawLine, 4, 0},
      {"action_draw_arrow", F_ActionDrawArrow, 5, 0},
      {"action_color", F_ActionColour, 1, 0},
      {"action_colour", F_ActionColour, 1, 0},
      {"action_font", F_ActionFont, 2, 0},
      {"action_fullscreen", F_ActionFullscreen, 1, 0},
      {"action_snapshot", F_ActionSnapshot, 1, 1},
      {"action_effect", F_ActionEffect, 6, 1},
      {"action_set_cursor", F_ActionSetCursor, 2, 1},
      {"action_draw_font", nothing, -1, 0},
      {"action_draw_font_old", nothing, -1, 0},
      {"action_fill_color", nothing, -1, 0},
      {"action_fill_colour", nothing, -1, 0},
      {"action_line_color", nothing, -1, 0},
      {"action_line_colour", nothing, -1, 0},
      {"action_partsyst_create", F_ActionPartsystCreate, 1, 1},
      {"action_partsyst_destroy", F_ActionPartsystDestroy, 0, 1},
      {"action_partsyst_clear", F_ActionPartsystClear, 0, 1},
      {"action_parttype_create_old", F_ActionParttypeCreateOld, 6, 1},
      {"action_parttype_create", F_ActionParttypeCreate, 6, 1},
      {"action_parttype_color", F_ActionParttypeColour, 6, 1},
      {"action_parttype_colour", F_ActionParttypeColour, 6, 1},
      {"action_parttype_life", F_ActionParttypeLife, 3, 1},
      {"action_parttype_speed", F_ActionParttypeSpeed, 6, 1},
      {"action_parttype_gravity", F_ActionParttypeGravity, 3, 1},
      {"action_parttype_secondary", F_ActionParttypeSecondary, 5, 1},
      {"action_partemit_create", F_ActionPartemitCreate, 6, 1},
      {"action_partemit_destroy", F_ActionPartemitDestroy, 1, 1},
      {"action_partemit_burst", F_ActionPartemitBurst, 3, 1},
      {"action_partemit_stream", F_ActionPartemitStream, 3, 1},
      {"action_sound", F_ActionSound, 2, 0},
      {"action_end_sound", F_ActionEndSound, 1, 0},
      {"action_cd_play", F_ActionCdPlay, 2, 1},
      {"action_cd_stop", F_ActionCdStop, 0, 1},
      {"action_cd_pause", F_ActionCdPause, 0, 1},
      {"action_cd_resume", F_ActionCdResume, 0, 1},
      {"action_cd_present", F_ActionCdPresent, 0, 1},
      {"action_cd_playing", F_ActionCdPlaying, 0, 1},
      {"action_replace_sprite", F_ActionReplaceSprite, 3, 1},
      {"action_replace_sound", F_ActionReplaceSound, 2, 1},
      {"action_replace_background", F_ActionReplaceBackground, 3, 1},
      {"action_message", F_ActionMessage, 1, 0},
      {"action_show_info", F_ActionShowInfo, 0, 0},
      {"action_show_video", F_ActionShowVideo, 3, 1},
      {"action_webpage", F_ActionWebpage, 1, 1},
  };
  Builtin_AddRows(rows);
}
