/*
 * Turns a request for an effect into particles: the particle types of the chosen kind are set up
 * afresh, then particles are made from them in the system below or above. Effect_Create runs Init
 * first, since the recipes need the systems and type ids kept in g_effects, then fills a Maker
 * with position, size band, colour and speed factor and calls one recipe by kind. The speed factor
 * is worked out at each call, so an effect fits the speed at which it is made. Effect_Forget drops
 * the shared ids, after which the next effect makes everything again.
 */
#include "draw/effects.h"

#include <cmath>

#include "data/line_breaks.h"
#include "draw/particles.h"
#include "room/running_room.h"
#include "runtime/frame_clock.h"
#include "runtime/random.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "world/world_room.h"

namespace {

// The order the types are made in, each family's first id at its entry.
enum EffectFamily : int32_t {
  kExplosion = 0,  // 6: size x 2 + (0 the burst, 1 the black core)
  kRing = 6,
  kEllipse = 9,
  kFirework = 12,
  kSmoke = 15,
  kSmokeUp = 18,
  kStar = 21,
  kSpark = 24,
  kFlare = 27,
  kCloud = 30,
  kRain = 33,
  kSnow = 34,
};

// The ids shared by all effects. typesMade tells whether the entries of types are real, since
// their initial 0 can't be told from an id.
struct EffectState {
  int32_t below = -1, above = -1;
  bool typesMade = false;
  int32_t types[kEffectTypeCount] = {};
};
EffectState g_effects;

// v rounded to the nearest integer, halves to even.
int32_t R(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
float F(double v) { return static_cast<float>(v); }

// Reads fps through the builtin variable table. A missing row, a missing getter, a failed read or
// a value that is not a real gives 0, which Effect_SpeedFactorOf turns into a factor of 1.
double FpsVariable() {
  const int32_t row = BuiltinVariable_Find("fps");
  if (row < 0 || BuiltinVariableTable.rows[row].getter == nullptr) return 0;
  RValue v;
  Value_Clear(&v);
  if (!BuiltinVariableTable.rows[row].getter(nullptr, static_cast<int32_t>(0x80000000u), &v)) return 0;
  const double fps = v.kind == VALUE_REAL ? v.real : 0;
  Value_Free(&v);
  return fps;
}

// Keeps a system that still exists; otherwise makes one and stores its id through the pointer. The
// depth depends on LayerGame, as the two kinds of game get different values.
void MakeSystem(int32_t* id, float depth, float layerDepth) {
  if (ParticleSystem_Exists(*id)) return;
  *id = ParticleSystem_Create(-1, true);
  ParticleSystem_SetDepth(*id, LayerGame ? layerDepth : depth);
}

// The systems are checked at every effect, so one destroyed in the meantime is replaced. The types
// are made only once, until Effect_Forget clears the flag.
void Init() {
  MakeSystem(&g_effects.below, 100000, 50);
  MakeSystem(&g_effects.above, -100000, -15000);
  if (g_effects.typesMade) return;
  for (int32_t& t : g_effects.types) t = ParticleType_Create();
  g_effects.typesMade = true;
}

int32_t RoomWidth() { return g_WorldRoom != nullptr ? g_WorldRoom->m_width : 0; }
int32_t RoomHeight() { return g_WorldRoom != nullptr ? g_WorldRoom->m_height : 0; }

// One effect being made. k is the speed factor: distances and growth per step are multiplied by it
// and lifetimes divided by it, so the result looks alike at any speed. With k 0.5 a speed of 4
// over 12 steps becomes 2 over 24, still 48 pixels.
struct Maker {
  int32_t system;
  float x, y;
  int32_t size;  // 0, 1, 2
  int32_t colour;
  double k;

  int32_t T(int32_t index) const { return g_effects.types[index]; }
  template <typename V>
  V Pick(V small, V medium, V large) const {
    return size == 0 ? small : size == 2 ? large : medium;
  }
  void Make(int32_t type, int32_t number) const {
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, number);
  }

  void Explosion() const {
    // Each size owns a pair of types: the large explosion (size 2) takes entries 4 and 5.
    const int32_t a = T(kExplosion + size * 2), b = T(kExplosion + size * 2 + 1);
    ParticleType_SetShape(a, 10);
    ParticleType_SetOrientation(a, 0, 360, 0, 0, false);
    ParticleType_SetDirection(a, 0, 360, 0, 0);
    ParticleType_SetAlpha2(a, 0.6f, 0);
    const double s = Pick(0.1, 0.3, 0.4), grow = Pick(0.05, 0.1, 0.2) * k;
    ParticleType_SetSize(a, F(s), F(s), F(grow), 0);
    const double speed = Pick(2.0, 4.0, 7.0) * k, slow = Pick(-0.1, -0.18, -0.2) * k;
    ParticleType_SetSpeed(a, F(speed), F(speed), F(slow), 0);
    ParticleType_SetLife(a, R(Pick(10, 12, 15) / k), R(Pick(15, 17, 20) / k));
    ParticleType_SetShape(b, 10);
    ParticleType_SetOrientation(b, 0, 360, 0, 0, false);
    ParticleType_SetAlpha2(b, 0.8f, 0);
    ParticleType_SetSize(b, F(s), F(s), F(Pick(0.1, 0.2, 0.4) * k), 0);
    // The core lives exactly as long as the longest-lived burst particle of the same size, 17
    // steps for a medium one at k 1.
    const int32_t life = R(Pick(15, 17, 20) / k);
    ParticleType_SetLife(b, life, life);
    Make(a, 20);
    // The core is made in colour 0, black, whatever colour was asked for.
    ParticleSystem_CreateParticlesColour(system, x, y, b, 0, 1);
  }

  // Serves rings and ellipses: one particle that starts at size 0 and grows while it fades. flat
  // halves the height and grows faster.
  void Ring(int32_t family, bool flat) const {
    const int32_t t = T(family + size);
    ParticleType_SetShape(t, 6);
    ParticleType_SetAlpha2(t, 1, 0);
    if (flat) ParticleType_SetScale(t, 1, 0.5f);
    const double grow = flat ? Pick(0.2, 0.35, 0.6) : Pick(0.15, 0.25, 0.4);
    ParticleType_SetSize(t, 0, 0, F(grow * k), 0);
    ParticleType_SetLife(t, R(Pick(10, 13, 18) / k), R(Pick(12, 15, 20) / k));
    Make(t, 1);
  }

  void Firework() const {
    // One type serves all three sizes, so its settings are those of the latest firework.
    const int32_t t = T(kFirework);
    ParticleType_SetShape(t, 8);
    ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetAlpha2(t, 1, 0.4f);
    ParticleType_SetSpeed(t, F(0.5 * k), F(Pick(3.0, 6.0, 8.0) * k), 0, 0);
    ParticleType_SetLife(t, R(Pick(15, 20, 30) / k), R(Pick(25, 30, 40) / k));
    // Direction 270 is straight down, so the sparks sink after the burst.
    ParticleType_SetGravity(t, F(Pick(0.1, 0.15, 0.17) * k), 270);
    Make(t, Pick(75, 150, 250));
  }

  void Smoke(bool up) const {
    const int32_t t = T((up ? kSmokeUp : kSmoke) + size);
    ParticleType_SetShape(t, 10);
    ParticleType_SetAlpha2(t, 0.4f, 0);
    ParticleType_SetSize(t, F(Pick(0.2, 0.4, 0.4)), F(Pick(0.4, 0.7, 1.0)), F(-0.01 * k), 0);
    const int32_t life = R(Pick(25, 30, 50) / k);
    ParticleType_SetLife(t, life, life);
    if (up) {
      ParticleType_SetDirection(t, 90, 90, 0, 0);
      ParticleType_SetSpeed(t, F(Pick(3, 5, 6) * k), F(Pick(4, 6, 7) * k), 0, 0);
    }
    // Half the side of the square the puffs are scattered over; taking d off each draw centres
    // that square on the position.
    const int32_t d = Pick(5, 15, 30);
    const int32_t count = Pick(6, 11, 16);
    for (int32_t n = 0; n < count; ++n) {
      // The vertical offset is drawn before the horizontal one. Separate statements fix that
      // order; swapping them would place the puffs differently for the same random seed.
      const int32_t j = static_cast<int32_t>(Random_Mod(2 * d));
      const int32_t i = static_cast<int32_t>(Random_Mod(2 * d));
      ParticleSystem_CreateParticlesColour(system, x - d + i, y - d + j, t, colour, 1);
    }
  }

  // Star, spark and flare: one turning particle that shrinks away.
  void Glint(int32_t family, int32_t shape) const {
    const int32_t t = T(family + size);
    ParticleType_SetShape(t, shape);
    ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
    const double s = Pick(0.4, 0.75, 1.2);
    // The small star keeps a maximum below its minimum: every one starts at the minimum.
    const double max = family == kStar && size == 0 ? 0.3 : s;
    // The shrinking uses up the whole size just as the life ends: 0.4 - 20 x 0.02, 0.75 - 25 x
    // 0.03 and 1.2 - 30 x 0.04 are all 0. Change size, step and life together.
    ParticleType_SetSize(t, F(s), F(max), F(Pick(-0.02, -0.03, -0.04) * k), 0);
    const int32_t life = R(Pick(20, 25, 30) / k);
    ParticleType_SetLife(t, life, life);
    Make(t, 1);
  }

  void Cloud() const {
    const int32_t t = T(kCloud + size);
    ParticleType_SetShape(t, 10);
    ParticleType_SetScale(t, 1, 0.5f);
    // Fades in from nothing to 0.3 and out again, so a cloud neither pops up nor vanishes
    // abruptly.
    ParticleType_SetAlpha3(t, 0, 0.3f, 0);
    const int32_t life = R(100 / k);
    ParticleType_SetLife(t, life, life);
    const float s = Pick(2.0f, 4.0f, 8.0f);
    ParticleType_SetSize(t, s, s, 0, 0);
    Make(t, 1);
  }

  // Rain and snow fall over the whole room, whatever the position given.
  void Weather(bool snow) const {
    const int32_t t = T(snow ? kSnow : kRain);
    if (snow) {
      ParticleType_SetShape(t, 13);
      ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
      ParticleType_SetAlpha1(t, 0.6f);
      ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
      ParticleType_SetSpeed(t, F(2.5 * k), F(3 * k), 0, 0);
      ParticleType_SetDirection(t, 240, 300, 0, 20);
    } else {
      ParticleType_SetShape(t, 3);
      ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
      ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
      ParticleType_SetSpeed(t, F(7 * k), F(7 * k), 0, 0);
      ParticleType_SetDirection(t, 260, 260, 0, 0);
      ParticleType_SetAlpha1(t, 0.4f);
    }
    // Long enough to cross the room: at height 480 and k 1, rain lives 96 steps at speed 7, a path
    // of 672 pixels, and snow 240 steps at 2.5 or more, at least 600.
    const int32_t life = R(RoomHeight() * (snow ? 0.5 : 0.2) / k);
    ParticleType_SetLife(t, life, life);
    const int32_t count = snow ? Pick(1, 3, 7) : Pick(2, 5, 9);
    for (int32_t n = 0; n < count; ++n) {
      // As with smoke, the order of the two draws decides where a given seed puts the particles.
      const double u2 = Random_Uniform(20);
      const double u1 = Random_Uniform(1);
      // The start spans 1.2 room widths, as the fall is slanted. In a room 640 wide rain starts
      // between 0 and 768, snow 60 further left; both start 10 to 30 pixels above the top.
      const double px = u1 * 1.2 * RoomWidth() - (snow ? 60 : 0);
      ParticleSystem_CreateParticlesColour(system, F(px), F(u2 - 30), t, colour, 1);
    }
  }
};

}  // namespace

// While the game roughly keeps up, the wanted speed counts, else the frames really counted. Speed
// 60 at 55 fps is a ratio of 1.09 and gives 30 / 60 = 0.5; at 40 fps the ratio is 1.5 and gives 30
// / 40 = 0.75.
double Effect_SpeedFactorOf(double speed, double fps) {
  if (!(speed > 30 && fps > 30)) return 1;
  return 30 / (speed / fps < 1.2 ? speed : fps);
}

// Without a running room, and outside a layer game, the speed stays 0 and the factor is 1.
double Effect_SpeedFactor() {
  double speed = 0;
  if (LayerGame) {
    speed = g_GameClock.GetSpeed();
  } else if (g_RunRoom != nullptr) {
    speed = g_RunRoom->m_speed;
  }
  return Effect_SpeedFactorOf(speed, FpsVariable());
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
  // Runs before the kind is looked at, so even an unknown kind leaves the systems and types made.
  Init();
  const int32_t band = size == 0 ? 0 : size == 2 ? 2 : 1;
  const Maker m{below ? g_effects.below : g_effects.above, x, y, band, colour, Effect_SpeedFactor()};
  switch (kind) {
    case 0: m.Explosion(); break;
    case 1: m.Ring(kRing, false); break;
    case 2: m.Ring(kEllipse, true); break;
    case 3: m.Firework(); break;
    case 4: m.Smoke(false); break;
    case 5: m.Smoke(true); break;
    case 6: m.Glint(kStar, 4); break;
    case 7: m.Glint(kSpark, 9); break;
    case 8: m.Glint(kFlare, 8); break;
    case 9: m.Cloud(); break;
    case 10: m.Weather(false); break;
    case 11: m.Weather(true); break;
    default: break;
  }
}

void Effect_Clear() {
  ParticleSystem_ClearParticles(g_effects.below);
  ParticleSystem_ClearParticles(g_effects.above);
}

int32_t Effect_System(bool below) { return below ? g_effects.below : g_effects.above; }

int32_t Effect_TypeId(int32_t index) {
  // Before the types are made the array holds zeros, which would pass for ids.
  if (!g_effects.typesMade || index < 0 || index >= kEffectTypeCount) return -1;
  return g_effects.types[index];
}

// Only forgets the ids; nothing is destroyed here.
void Effect_Forget() { g_effects = EffectState{}; }
