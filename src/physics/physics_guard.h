// The physics library ends the program on a failed assertion (the system's build keeps them), and
// one step of it costs as much as its iteration and sub-step counts allow. Every value a script or
// an archive hands it is checked here first; a refused one is reported as the library's assertion
// handler reports one (the expression, then the empty context text) and the call does nothing.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include <box2d/box2d.h>

// The largest magnitude of any length, speed, force, density or angle handed to the library:
// beyond it the solver's products leave the float range and turn into NaN.
constexpr float kPhysicsValueLimit = 1.0e9f;
// The least mass and inertia about the centre a dynamic body may have: with the largest force or
// torque above, their inverses still give finite speeds (an infinite one becomes NaN in the
// library's speed clamp and fails its contact solver's assertions).
constexpr double kPhysicsMinMass = 1.0e-9;
constexpr double kPhysicsMinInertia = 1.0e-18;
// What one game step may cost: solver iterations per library step, library steps per game step and
// bodies per world.
constexpr int32_t kPhysicsMaxIterations = 100;
constexpr int32_t kPhysicsMaxSubSteps = 64;
constexpr int32_t kPhysicsMaxBodies = 16384;
constexpr int32_t kPhysicsMaxFixtures = 65536;  // shapes of every body (a chain's edges each count)
constexpr int32_t kPhysicsMaxParticles = 16384;
// A game step takes fewer sub-steps (never none) when their estimated work passes this: bodies,
// contacts times iterations and particles times their neighbours, in rough units of one contact
// solved once.
constexpr double kPhysicsStepWork = 2.0e7;

// Reports the expression through Error_Report (not fatal).
void PhysicsGuard_Report(const char* expression);
// The condition; when it fails the expression is reported.
bool PhysicsGuard_Holds(bool condition, const char* expression);
// Finite and within kPhysicsValueLimit.
bool PhysicsGuard_Valid(float v);
inline bool PhysicsGuard_Valid(b2Vec2 v) { return PhysicsGuard_Valid(v.x) && PhysicsGuard_Valid(v.y); }
// Every value valid; else the expression is reported.
bool PhysicsGuard_AllValid(std::initializer_list<float> values, const char* expression);

// Whether b2PolygonShape::Set takes these points without an assertion: it welds points closer than
// half the slop, wraps the rest (a hull of more than 8 points, or one that cannot close, fails),
// and needs an area above b2_epsilon, all reckoned in floats as the library does (fewer than 3
// points left make it fall back to a box, which passes). Reports the failed expression.
bool PhysicsGuard_PolygonFits(const b2Vec2* points, int32_t count);

// A body's fixtures as mass computation sees them: shape and density, in the body's list order.
using PhysicsMassParts = std::vector<std::pair<const b2Shape*, float>>;
PhysicsMassParts PhysicsGuard_MassParts(const b2Body* body);
// Whether the body's mass data recomputed from these parts (as b2Body::ResetMassData does for a
// dynamic body) stays finite, with no negative density, a mass of at least kPhysicsMinMass (or
// none) and an inertia about its centre of at least kPhysicsMinInertia and above what float rounding
// can cross; reports the library's assertion text when not.
bool PhysicsGuard_MassFits(const PhysicsMassParts& parts, bool fixedRotation);
// The same for mass data a script sets (b2Body::SetMassData: a mass of 0 or less counts as 1).
bool PhysicsGuard_MassDataFits(const b2MassData& data, bool fixedRotation);
