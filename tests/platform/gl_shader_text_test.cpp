// The GLSL texts of user shaders as the GL device hands them to the compiler: the version line,
// the older spellings, the rz_ declarations and the wrapped main. Drawing with them is checked by
// the graphics tests; these cases pin the text rules that no draw shows.
#include <gtest/gtest.h>

#include <string>

#include "platform/gl_shader_text.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches would count too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(shader_GLText, VersionLinesAndOlderSpellings) {
  struct Case {
    const char* what;
    const char* text;
    // Selects the shader stage, which decides what a varying turns into: an output of the vertex
    // shader, an input of the fragment shader.
    bool fragment;
    const char* mustHave;
    // Catches a rule that adds the new form but leaves the old one behind, such as a second
    // version line above the text's own.
    const char* mustNotHave;
  } cases[] = {
      {"a 3xx text keeps its version", "#version 330 core\nvoid main() {}\n", false, "#version 330 core\n", "#version 330 core\n#version"},
      {"an ES 3xx text keeps its version", "#version 300 es\nvoid main() {}\n", true, "#version 300 es\n", "#version 330"},
      {"an older version is replaced", "#version 120\nvoid main() {}\n", false, "#version 330 core\n", "#version 120"},
      {"no version gets one", "void main() {}\n", false, "#version 330 core\n", "attribute"},
      {"attributes become inputs", "attribute vec3 in_Position;\nvoid main() {}\n", false, "in vec3 in_Position;", "attribute"},
      {"vertex varyings become outputs", "varying vec2 v;\nvoid main() { v = vec2(0.0); }\n", false, "out vec2 v;", "varying"},
      {"fragment varyings become inputs", "varying vec2 v;\nvoid main() {}\n", true, "in vec2 v;", "varying"},
      {"gl_FragColor gets an output", "void main() { gl_FragColor = vec4(1.0); }\n", true, "out vec4 rz_FragColour;",
       "gl_FragColor"},
      {"texture2D is texture", "uniform sampler2D s;\nvoid main() { vec4 c = texture2D(s, vec2(0.0)); }\n", true,
       "texture(s,", "texture2D"},
      {"3xx texts keep their spellings", "#version 330\nuniform sampler2D s;\nvoid main() { texture2D(s, vec2(0.0)); }\n",
       true, "texture2D(s", "texture(s"},
      {"comments are left alone", "// main attribute\nvoid main() {}\n", false, "// main attribute\n", "// rz_UserMain"},
  };
  for (const Case& c : cases) {
    const std::string out = GLShaderText_Prepare(c.text, c.fragment);
    EXPECT_NE(out.find(c.mustHave), std::string::npos) << c.what << "\n" << out;
    EXPECT_EQ(out.find(c.mustNotHave), std::string::npos) << c.what << "\n" << out;
    // rfind from position 0 can match only at the very start. The version line must come before
    // any declaration, and here it also goes ahead of a text that opens with a comment.
    EXPECT_EQ(out.rfind("#version", 0), 0u) << c.what << "\n" << out;
    // A replaced version must be gone, not merely preceded by the new one.
    EXPECT_EQ(Count(out, "#version"), 1u) << c.what;
  }
}

TEST(shader_GLText, RzUniformsAreDeclaredOnlyWhenTheTextLacksThem) {
  // The text indexes the array with 4 and the declaration sizes it with 5, so searching for the
  // declaration cannot hit the use.
  const std::string used = GLShaderText_Prepare("void main() { gl_Position = rz_Matrices[4] * vec4(0.0); }\n", false);
  EXPECT_EQ(Count(used, "uniform mat4 rz_Matrices[5];"), 1u) << used;
  const std::string declared = GLShaderText_Prepare(
      "#version 330 core\nuniform mat4 rz_Matrices[5];\nvoid main() { gl_Position = rz_Matrices[4] * vec4(0.0); }\n",
      false);
  // Leaving out the type makes the count catch a second declaration however it is spelled.
  EXPECT_EQ(Count(declared, "rz_Matrices[5]"), 1u) << declared;
  // Names not used are not declared, except what the wrapper itself reads.
  const std::string plain = GLShaderText_Prepare("void main() {}\n", false);
  EXPECT_EQ(plain.find("rz_Matrices"), std::string::npos);
  // The vertex wrapper adds this offset to gl_Position, so it needs the uniform even when the
  // text's main is empty.
  EXPECT_NE(plain.find("uniform vec2 rz_PixelCentre;"), std::string::npos);
}

TEST(shader_GLText, ExtensionsMoveAboveTheDeclarations) {
  // GLSL wants extension lines before any other code, so declarations put in under the version
  // line would otherwise land above this one and break the compile.
  const std::string out = GLShaderText_Prepare(
      "#version 330 core\n#extension GL_ARB_shading_language_420pack : enable\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n",
      true);
  const size_t extension = out.find("#extension");
  ASSERT_NE(extension, std::string::npos);
  // The text has no uniform of its own, so the first one found is a declaration that was added.
  EXPECT_LT(extension, out.find("uniform"));
  // The line is moved, not copied.
  EXPECT_EQ(Count(out, "#extension"), 1u);
}

TEST(shader_GLText, MainIsWrappedForPixelCentresAndTheAlphaTest) {
  const std::string vertex = GLShaderText_Prepare("void main() { gl_Position = vec4(0.0); }\n", false);
  EXPECT_NE(vertex.find("void rz_UserMain()"), std::string::npos) << vertex;
  // Multiplying by w makes the shift survive the perspective division unchanged. With x = 1, w = 2
  // and an offset of 0.25, (1 + 0.25 * 2) / 2 = 0.75, which is 1 / 2 + 0.25.
  EXPECT_NE(vertex.find("gl_Position.xy += rz_PixelCentre * gl_Position.w;"), std::string::npos) << vertex;
  const std::string fragment =
      GLShaderText_Prepare("#version 330 core\nlayout(location = 0) out vec4 result;\nvoid main() { result = vec4(1.0); }\n", true);
  // The alpha test reads the output under the name the text gave it, found here behind a layout
  // qualifier.
  EXPECT_NE(fragment.find("floor(result.a"), std::string::npos) << fragment;
  // Without an output it can see, the wrapper only calls the text's main.
  const std::string none = GLShaderText_Prepare("#version 330 core\nvoid main() {}\n", true);
  // With no output there is no alpha to test, so no discard may appear.
  EXPECT_EQ(none.find("discard"), std::string::npos) << none;
  EXPECT_TRUE(GLShaderText_Uses("uniform vec4 u; // v\n", "u"));
  // The name v stands only in the comment, and a mention there does not count as a use.
  EXPECT_FALSE(GLShaderText_Uses("uniform vec4 u; // v\n", "v"));
}

}  // namespace
