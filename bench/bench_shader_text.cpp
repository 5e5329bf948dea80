// Rewriting user shader texts for the GL device: the time per byte stays flat as texts grow, for an
// ordinary text, a statement of identifiers with no ";" and a text of "#extension" lines.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gl_shader_text.h"

namespace {

std::string Repeat(const std::string& piece, int64_t bytes) {
  std::string text;
  text.reserve(static_cast<size_t>(bytes) + piece.size());
  while (static_cast<int64_t>(text.size()) < bytes) text += piece;
  return text;
}

void Run(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::string out = GLShaderText_Prepare(text.c_str(), true);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}

void BM_ShaderText_Ordinary(benchmark::State& state) {
  Run(state, "varying vec2 v_uv;\nuniform sampler2D tex;\n" +
                 Repeat("float f(float x) { return x * 2.0 + texture2D(tex, v_uv).r; }\n", state.range(0)) +
                 "void main() { gl_FragColor = vec4(f(1.0)); }\n");
}

void BM_ShaderText_IdentifiersWithoutSemicolon(benchmark::State& state) {
  Run(state, Repeat("ident ", state.range(0)));
}

void BM_ShaderText_ExtensionLines(benchmark::State& state) {
  Run(state, Repeat("#extension GL_X : enable\n", state.range(0)) + "void main() {}\n");
}

}  // namespace

BENCHMARK(BM_ShaderText_Ordinary)->RangeMultiplier(2)->Range(16 << 10, 128 << 10)->Complexity(benchmark::oN);
BENCHMARK(BM_ShaderText_IdentifiersWithoutSemicolon)->RangeMultiplier(2)->Range(16 << 10, 128 << 10)->Complexity(benchmark::oN);
BENCHMARK(BM_ShaderText_ExtensionLines)->RangeMultiplier(2)->Range(16 << 10, 128 << 10)->Complexity(benchmark::oN);
