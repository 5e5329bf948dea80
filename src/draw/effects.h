// Effects: ready-made particle bursts in twelve kinds and three sizes, drawn behind everything (the
// below system) or in front of it (the above system), with 35 particle types of their own. Their
// timings are written for 30 steps a second and scaled when the game runs faster.
#pragma once
#include <cstdint>

constexpr int32_t kEffectTypeCount = 35;
constexpr int32_t kEffectKindCount = 12;

// Makes the systems and types when missing, then the kind's particles in the colour (24-bit). A kind
// outside 0-11 does nothing; size 0 is small, 2 large, anything else medium.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
// Takes the particles off both systems (effect_clear and every room start).
void Effect_Clear();
// 30 over the speed the game keeps, when it runs faster than 30; else 1.
double Effect_SpeedFactor();
// speed: the room's (or the game's) steps a second; fps: the frames counted in the last second.
double Effect_SpeedFactorOf(double speed, double fps);
// The systems (-1 before the first effect) and the types' ids (-1 while not made).
int32_t Effect_System(bool below);
int32_t Effect_TypeId(int32_t index);
// The whole type table was freed: the next effect makes its systems and types again.
void Effect_Forget();
