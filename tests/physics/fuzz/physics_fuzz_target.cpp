// The physics builtins over arbitrary bytes: each input is a sequence of operations on a running
// room with a world (make an instance, call any physics builtin but the drawing ones with values
// and ids taken from the bytes, write a phy_* variable, drop a body, step the world), so both the
// values and the orders of calls reach the library. Built with -fsanitize=fuzzer as physics_fuzzer
// (clang, LUMENAR_FUZZ); the physics tests replay its saved inputs (tests/physics/fuzz_corpus)
// through the same function under another name.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "physics/physics_body.h"
#include "physics/physics_fixture.h"
#include "physics/physics_install.h"
#include "physics/physics_joints.h"
#include "physics/physics_game.h"
#include "runtime/builtin.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "world/instance.h"

#ifdef LUMENAR_FUZZ_REPLAY
#define LUMENAR_FUZZ_ENTRY PhysicsFuzz_Run
#else
#define LUMENAR_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

constexpr size_t kMaxOperations = 96;
constexpr size_t kMaxInstances = 24;
constexpr int32_t kMaxSteps = 8;  // game steps an input may take (each is bounded on its own)

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  double Raw() {
    uint8_t b[8] = {};
    for (uint8_t& x : b) x = Byte();
    double d;
    std::memcpy(&d, b, sizeof d);
    return d;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Values a script might hand over, the ones near the library's limits among them.
const double kValues[] = {0,    1,     -1,    2,     0.5,   8,      100,    -100,    1e-8,     1.1920929e-7,
                          1e9,  1e12,  1e300, -1e300, 45,   360,    0.005,  -0.005,  16,       1e-30};

const char* const kVariables[] = {"phy_rotation",         "phy_position_x",       "phy_position_y",
                                  "phy_angular_velocity", "phy_linear_velocity_x", "phy_linear_velocity_y",
                                  "phy_speed_x",          "phy_speed_y",          "phy_angular_damping",
                                  "phy_linear_damping",   "phy_bullet",           "phy_fixed_rotation",
                                  "phy_active"};

bool Drawing(const char* name) { return std::strstr(name, "draw") != nullptr; }

struct Run {
  phyfix::PhysicsGame& game;
  Bytes& in;
  std::vector<CInstance*> instances;
  std::vector<double> results;  // ids the builtins answered: fixtures, joints, particle groups
  int32_t steps = 0;

  CInstance* Pick() { return instances.empty() ? nullptr : instances[in.Byte() % instances.size()]; }

  double Value() {
    const uint8_t s = in.Byte();
    if (s < 64) return kValues[s % (sizeof kValues / sizeof kValues[0])];
    if (s < 96) {
      CInstance* i = Pick();
      return i != nullptr ? i->m_id : -1;
    }
    if (s < 128) return results.empty() ? 0 : results[in.Byte() % results.size()];
    if (s < 136) return std::numeric_limits<double>::quiet_NaN();
    if (s < 144) return s & 1 ? HUGE_VAL : -HUGE_VAL;
    if (s < 200) return static_cast<double>(static_cast<int8_t>(in.Byte()));
    return in.Raw();
  }

  void Operation(const std::vector<const BuiltinFunction*>& builtins) {
    switch (in.Byte() % 8) {
      case 0:
      case 1:
        if (instances.size() < kMaxInstances) {
          const int32_t object = in.Byte() % 4;
          const auto x = static_cast<float>(in.Byte() * 4), y = static_cast<float>(in.Byte() * 4);
          instances.push_back(game.Make(object, x, y));
        }
        break;
      case 2:
        if (steps++ < kMaxSteps) game.Step(in.Byte() & 1);
        break;
      case 3: {
        CInstance* self = Pick();
        const double v = Value();
        if (self != nullptr && self->m_physicsBody != nullptr) {
          phyfix::Write(self, kVariables[in.Byte() % (sizeof kVariables / sizeof kVariables[0])], v);
        }
        break;
      }
      case 4:
        if (CInstance* i = Pick()) PhysicsBody_Destroy(i);
        break;
      default: {
        if (builtins.empty()) break;
        const BuiltinFunction* f = builtins[in.Byte() % builtins.size()];
        CInstance* self = Pick();
        std::vector<RValue> args;
        for (int32_t k = 0; k < f->argc; ++k) args.push_back(vm::Num(Value()));
        vm::Result r = vm::Call(f->name, std::move(args), self, self);
        if (r.Kind() == VALUE_REAL && results.size() < 64) results.push_back(r.Real());
        break;
      }
    }
  }
};

}  // namespace

extern "C" int LUMENAR_FUZZ_ENTRY(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  {
    // The first byte picks the world's scale and speeds, as a room's settings would.
    const uint8_t setup = in.Byte();
    const float scales[] = {0.1f, 0.01f, 1.0f, 32.0f};
    phyfix::PhysicsGame game(scales[setup & 3], (setup & 4) != 0 ? 30 : 60, (setup & 8) != 0 ? 30 : 60);
    ScriptErrorCatcher catcher;
    const int32_t start = BuiltinFunctionTable.count;
    Physics_RegisterFunctions();
    std::vector<const BuiltinFunction*> builtins;
    for (int32_t i = start; i < BuiltinFunctionTable.count; ++i) {
      const BuiltinFunction* f = &BuiltinFunctionTable.records[i];
      if (!Drawing(f->name)) builtins.push_back(f);
    }
    Run run{game, in, {}, {}, 0};
    for (size_t n = 0; n < kMaxOperations && in.More(); ++n) run.Operation(builtins);
    game.Step();
    game.TakeError();
  }
  // The definitions and joint records outlive a room; each input starts without them.
  PhysicsFixture_DeleteAll();
  PhysicsJoint_ForgetAll();
  return 0;
}
