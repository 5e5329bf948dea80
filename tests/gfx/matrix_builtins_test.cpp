// The matrix, frustum and matrix-stack builtins as scripts call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/d3d_builtins.h"
#include "gfx/device.h"
#include "gfx/render_state_cache.h"
#include "runtime/matrix.h"
#include "gfx/matrix_builtins.h"
#include "gfx/recording_device.h"
#include "gfx/transform.h"
#include "runtime/builtin.h"
#include "support/builtin_call.h"
#include "runtime/console.h"
#include "support/script_error_catcher.h"
#include "runtime/value.h"
#include "support/value_makers.h"

using namespace vm;

namespace {

// A one-row array of the given numbers.
RValue RealArray(const std::vector<double>& values) {
  RValue v = OfKind(VALUE_ARRAY);
  v.arr = nullptr;
  RValue n = Num(0);
  // Runs from the last index down, so the first store already gives the row its full length. The
  // i-- > 0 form stops after index 0 without wrapping the unsigned counter, and an empty list
  // makes no store at all, which leaves arr null for the check below.
  for (size_t i = values.size(); i-- > 0;) {
    n.real = values[i];
    Array_SetElement(&v, &n, static_cast<int32_t>(i));
  }
  if (v.arr != nullptr) v.arr->owner = nullptr;  // the value is moved out of this frame
  return v;
}

// Gives an empty vector for a value that is not an array or has no rows, so a failed builtin shows
// up as a wrong size instead of a read through null.
std::vector<double> Row(const RValue& v) {
  std::vector<double> out;
  if (v.Kind() != VALUE_ARRAY || v.arr == nullptr || v.arr->rowCount < 1) return out;
  for (int32_t i = 0; i < v.arr->rows[0].length; ++i) out.push_back(v.arr->rows[0].cells[i].real);
  return out;
}

class state_MatrixBuiltins : public testing::Test {
 protected:
  void SetUp() override {
    savedMode_ = Version2Mode;
    // Has to come before D3D_RegisterFunctions, which adds the matrix_stack builtins only while
    // this is true.
    Version2Mode = true;
    BuiltinFunction_FreeAll();
    D3D_RegisterFunctions();
    g_Device = &device_;
    GPUState::Reset();
    // The viewport size decides the half-pixel shift that matrix_get shows for the projection:
    // -1/640 in x and 1/480 in y.
    Graphics_SetViewport(0, 0, 640, 480);
    // Puts the planes back to their starting values, which the frustum test reads before it builds
    // its own.
    Frustum_Reset();
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    g_Device = nullptr;
    Version2Mode = savedMode_;
  }
  // Calls and frees the arguments; the result belongs to the caller.
  RValue Call(const char* name, std::vector<RValue> args) {
    RValue r = CallBuiltin(name, args);
    FreeAll(args);
    return r;
  }
  // Copies the numbers out before freeing the result, so tests keep plain vectors and have no
  // array to release.
  std::vector<double> CallRow(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    std::vector<double> row = Row(r);
    Value_Free(&r);
    return row;
  }

  // The message of the error raised or reported since the last call, "" when none. A fatal report
  // would silence later errors, so the abort it set is taken back.
  std::string TakeError() {
    // Both sources are emptied on each call, even when the first has a message, so that nothing is
    // left over for the next check.
    const std::string raised = catcher_.TakeOne();
    const std::string report = TakeReportedError();
    g_ErrorState.abortFlag = 0;
    if (!raised.empty() || report.empty()) return raised;
    // Cuts the bare message out of a full report: it starts after the four characters ":\n\n\n"
    // and ends before "\n#". If the end mark is missing, the length becomes huge and substr stops
    // at the end of the text.
    size_t start = report.find(":\n\n\n");
    start = start == std::string::npos ? 0 : start + 4;
    return report.substr(start, report.find("\n#", start) - start);
  }

  RecordingDevice device_;
  ScriptErrorCatcher catcher_;
  bool savedMode_ = false;
};

TEST_F(state_MatrixBuiltins, MatrixBuildTurnsPositiveZTowardMinusY) {
  const std::vector<double> m = CallRow("matrix_build", {Num(0), Num(0), Num(0), Num(0), Num(0), Num(90), Num(1),
                                                         Num(1), Num(1)});
  ASSERT_EQ(m.size(), 16u);
  // A turn of 90 degrees about z takes (1,0,0) to (0,-1,0). The tolerance covers the cosine of 90
  // degrees, which is not exactly zero in floating point.
  const std::vector<double> p = CallRow("matrix_transform_vertex", {RealArray(m), Num(1), Num(0), Num(0)});
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0], 0.0, 1e-6);
  EXPECT_NEAR(p[1], -1.0, 1e-6);
  EXPECT_NEAR(p[2], 0.0, 1e-6);

  // No rotation, unit scale: a pure translation in elements 12-14.
  const std::vector<double> t = CallRow("matrix_build", {Num(3), Num(4), Num(5), Num(0), Num(0), Num(0), Num(1),
                                                         Num(1), Num(1)});
  const std::vector<double> expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  EXPECT_EQ(t, expected);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(state_MatrixBuiltins, MultiplyAppliesTheFirstMatrixFirst) {
  const std::vector<double> rot = CallRow("matrix_build", {Num(0), Num(0), Num(0), Num(0), Num(0), Num(90), Num(1),
                                                           Num(1), Num(1)});
  const std::vector<double> move = CallRow("matrix_build", {Num(10), Num(0), Num(0), Num(0), Num(0), Num(0), Num(2),
                                                            Num(2), Num(2)});
  // The two orders give different points, so the operands cannot be swapped unnoticed: moving
  // first would take (1,0,0) to (12,0,0) and then turn it to (0,-12,0).
  const std::vector<double> both = CallRow("matrix_multiply", {RealArray(rot), RealArray(move)});
  const std::vector<double> p = CallRow("matrix_transform_vertex", {RealArray(both), Num(1), Num(0), Num(0)});
  // (1,0,0) turns to (0,-1,0), then scales by 2 and moves by 10 in x.
  EXPECT_NEAR(p[0], 10.0, 1e-5);
  EXPECT_NEAR(p[1], -2.0, 1e-5);
}

TEST_F(state_MatrixBuiltins, GetAndSetAddressTheThreeStoredMatrices) {
  std::vector<double> scale = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
  // Cleared by hand, so the true checked below can only come from matrix_set.
  g_Transform.localDirty = false;
  RValue r = Call("matrix_set", {Num(2), RealArray(scale)});
  Value_Free(&r);
  EXPECT_TRUE(g_Transform.localDirty);
  EXPECT_EQ(CallRow("matrix_get", {Num(2)}), scale);
  // The projection reads back with its half-pixel shift.
  std::vector<double> identity = CallRow("matrix_build_identity", {});
  r = Call("matrix_set", {Num(1), RealArray(identity)});
  Value_Free(&r);
  const std::vector<double> projection = CallRow("matrix_get", {Num(1)});
  // Compared exactly, so the expected value is also worked out in float and then widened; 1/640
  // has no exact binary form and a division in double would differ.
  EXPECT_EQ(projection[12], static_cast<double>(-1.0f / 640.0f));
  EXPECT_EQ(projection[13], static_cast<double>(1.0f / 480.0f));
  EXPECT_EQ(TakeError(), "");
}

TEST_F(state_MatrixBuiltins, BadTypesAndMatricesReportTheirErrors) {
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    const char* error;
  };
  // The cases cover a matrix type outside 0 to 2, a wrong argument count, a plain number where an
  // array belongs, arrays that do not have 16 elements, and zero sizes or angles that a projection
  // would have to divide by.
  std::vector<Case> cases;
  cases.push_back({"matrix_get", {Num(3)}, "Illegal matrix type"});
  cases.push_back({"matrix_get", {Num(-1)}, "Illegal matrix type"});
  cases.push_back({"matrix_set", {Num(5), RealArray(std::vector<double>(16, 1.0))}, "Illegal matrix type"});
  cases.push_back({"matrix_set", {Num(0), RealArray(std::vector<double>(15, 1.0))}, "Illegal matrix"});
  cases.push_back({"matrix_build", {Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(1), Num(1), Num(1), Num(1)},
                   "Illegal argument count or type"});
  cases.push_back({"matrix_build_projection_perspective", {Num(0), Num(1), Num(1), Num(10)},
                   "matrix_build_projection_perspective() - can't have width or height of zero"});
  cases.push_back({"matrix_build_projection_perspective_fov", {Num(60), Num(0), Num(1), Num(10)},
                   "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"});
  cases.push_back({"matrix_multiply",
                   {RealArray(std::vector<double>(16, 1.0)), RealArray(std::vector<double>(16, 1.0)), Num(1)},
                   "Illegal argument count expected 2 got 3"});
  cases.push_back({"matrix_multiply", {Num(1), RealArray(std::vector<double>(16, 1.0))},
                   "Illegal argument type expected array"});
  cases.push_back({"matrix_multiply", {RealArray(std::vector<double>(16, 1.0)), RealArray({1, 2})},
                   "Illegal matrix expected array with 16 elements"});
  cases.push_back({"matrix_transform_vertex", {Num(1), Num(0), Num(0), Num(0)}, "Illegal argument type"});
  // Not const, because the arguments are moved into Call, which frees them; a case can run only
  // once.
  for (Case& c : cases) {
    RValue r = Call(c.fn, std::move(c.args));
    EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << c.error;
    // Taking the error also clears the abort flag, without which the cases after a fatal report
    // would stay silent.
    EXPECT_EQ(TakeError(), c.error) << c.fn;
    Value_Free(&r);
  }
}

TEST_F(state_MatrixBuiltins, OrthoWithEqualPlanesIsTheIdentity) {
  // Near and far are both 3, so the depth range is zero and the depth scale would divide by it;
  // the builtin answers with the identity instead.
  EXPECT_EQ(CallRow("matrix_build_projection_ortho", {Num(100), Num(50), Num(3), Num(3)}),
            CallRow("matrix_build_identity", {}));
}

TEST_F(state_MatrixBuiltins, FrustumTestsSpheresAgainstTheLastBuild) {
  // Before any build the planes are (-99999, -99999, -99999, 0).
  auto test = [this](double x, double y, double z, double r) {
    RValue v = Call("frustum_test_sphere", {Num(x), Num(y), Num(z), Num(r)});
    return v.real;
  };
  EXPECT_EQ(test(0, 0, 0, 0), 1.0);  // on every plane: e = 0 is not outside
  // With those planes e = -99999 * (x + y + z): the point (1,0,0) gives -99999 and is outside,
  // (-1,-1,-1) gives 299997 and is inside.
  EXPECT_EQ(test(1, 0, 0, 0), 0.0);
  EXPECT_EQ(test(-1, -1, -1, 0), 1.0);

  // An identity view with an orthographic projection of 200 x 100, depth 1..100.
  g_Transform.halfPixel = false;
  std::vector<double> identity = CallRow("matrix_build_identity", {});
  RValue r = Call("matrix_set", {Num(0), RealArray(identity)});
  Value_Free(&r);
  std::vector<double> ortho = CallRow("matrix_build_projection_ortho", {Num(200), Num(100), Num(1), Num(100)});
  r = Call("matrix_set", {Num(1), RealArray(ortho)});
  Value_Free(&r);
  // The fixture does not restore this flag, so the test sets it again itself. It was off while the
  // projection was stored to keep the half-pixel shift out of the planes.
  g_Transform.halfPixel = true;
  // Takes the planes from the view and projection set above, so it must follow both matrix_set
  // calls.
  r = Call("frustum_build", {});
  EXPECT_EQ(r.real, 0.0);
  EXPECT_EQ(test(0, 0, 50, 0), 1.0);
  EXPECT_EQ(test(150, 0, 50, 0), 0.0);
  // The right plane is at 200 / 2 = 100, so a centre at 150 lies 50 outside it: radius 51 still
  // reaches in, radius 0 does not.
  EXPECT_EQ(test(150, 0, 50, 51), 1.0);  // straddles the right plane
  EXPECT_EQ(test(0, 0, 0.5, 0), 0.0);   // before the near plane
  // The far plane is at 100; the centre is 1 beyond it and a radius of 0.5 does not bridge that.
  EXPECT_EQ(test(0, 0, 101, 0.5), 0.0);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(state_MatrixBuiltins, TheStackHoldsFiftyPushesAboveItsBase) {
  RValue r = Call("matrix_stack_clear", {});
  // top counts the pushes above the base in slot 0, so fifty of them use slots 1 to 50.
  for (int32_t i = 0; i < 50; ++i) {
    r = Call("matrix_stack_push", {});
  }
  EXPECT_EQ(g_MatrixStack.top, 50);
  r = Call("matrix_stack_push", {});
  EXPECT_EQ(TakeError(), "matrix_stack_push() - stack is full");
  // The refused push leaves top where it was instead of stepping past the last slot.
  EXPECT_EQ(g_MatrixStack.top, 50);
  r = Call("matrix_stack_is_empty", {});
  EXPECT_EQ(r.real, 0.0);
  Call("matrix_stack_clear", {});
  r = Call("matrix_stack_is_empty", {});
  EXPECT_EQ(r.real, 1.0);
}

TEST_F(state_MatrixBuiltins, PushMultipliesThePushedMatrixFirst) {
  Call("matrix_stack_clear", {});
  const std::vector<double> move = CallRow("matrix_build", {Num(10), Num(0), Num(0), Num(0), Num(0), Num(0), Num(1),
                                                            Num(1), Num(1)});
  const std::vector<double> scale = CallRow("matrix_build", {Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(2),
                                                             Num(2), Num(2)});
  Call("matrix_stack_push", {RealArray(scale)});
  Call("matrix_stack_push", {RealArray(move)});
  // move x scale: (1,0,0) -> (11,0,0) -> (22,0,0).
  const std::vector<double> top = CallRow("matrix_stack_top", {});
  const std::vector<double> p = CallRow("matrix_transform_vertex", {RealArray(top), Num(1), Num(0), Num(0)});
  // The other order would double first and then move, giving 2 + 10 = 12.
  EXPECT_EQ(p[0], 22.0);

  // Errors leave the top alone.
  Call("matrix_stack_push", {RealArray(std::vector<double>(15, 1.0))});
  // The wrong length is reported under the multiply name although the script called push.
  EXPECT_EQ(TakeError(), "matrix_stack_multiply() - matrix not valid");
  Call("matrix_stack_push", {Num(4)});
  EXPECT_EQ(TakeError(), "matrix_stack_push() - argument must be matrix");
  Call("matrix_stack_set", {Num(4)});
  EXPECT_EQ(TakeError(), "matrix_stack_set() - expects matrix");
  Call("matrix_stack_set", {RealArray({1, 2, 3})});
  EXPECT_EQ(TakeError(), "matrix_stack_set() - Illegal matrix");
  // Two pushes succeeded; the four refused calls since then have not moved top.
  EXPECT_EQ(g_MatrixStack.top, 2);

  // Set replaces the top entry without adding one, so the two pops below still empty the stack.
  Call("matrix_stack_set", {RealArray(move)});
  EXPECT_EQ(CallRow("matrix_stack_top", {}), move);
  Call("matrix_stack_pop", {});
  Call("matrix_stack_pop", {});
  // Popping an empty stack resets its base to the identity.
  g_MatrixStack.slot[0].m[0] = 9.0f;
  // Slot 0 was spoilt by hand just above, so reading the identity back shows that this pop rewrote
  // it, and top stays at 0 instead of going negative.
  Call("matrix_stack_pop", {});
  EXPECT_EQ(g_MatrixStack.top, 0);
  EXPECT_EQ(CallRow("matrix_stack_top", {}), CallRow("matrix_build_identity", {}));
}

TEST(state_MatrixRegistration, TheStackBuiltinsExistOnlyInLayerGames) {
  // This test does not use the fixture, so it saves and restores the mode itself.
  const bool saved = Version2Mode;
  for (bool layer : {false, true}) {
    Version2Mode = layer;
    // Emptied on each pass, so a name found below was registered in this mode and is no leftover
    // of the pass before.
    BuiltinFunction_FreeAll();
    D3D_RegisterFunctions();
    int32_t id = -1;
    EXPECT_TRUE(BuiltinFunction_FindId("matrix_build", &id));
    EXPECT_TRUE(BuiltinFunction_FindId("frustum_test_sphere", &id));
    EXPECT_EQ(BuiltinFunction_FindId("matrix_stack_push", &id), layer);
  }
  BuiltinFunction_FreeAll();
  Version2Mode = saved;
}

}  // namespace
