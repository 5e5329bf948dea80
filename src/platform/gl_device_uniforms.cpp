// The device's states as the default programs' uniforms, the variant a draw takes, and the
// constant registers of the current user program.
#include "platform/gl_device_object.h"

#include <cstring>

namespace gldevice {

// Mirrored rows settle ties without the row shift the plain way needs; attributes are still read
// where that shift put them, so that what lies between edges comes out as it always has.
float GLDevice::SampleShiftY() const {
  const float tieY = plainWay_ ? (windowTies_ ? windowPlainTieY_ : plainTieY_) : windowTies_ ? windowTieY_ : tieShiftY_;
  const float plainY = windowTies_ ? windowPlainTieY_ : plainTieY_;
  const bool windowRows = windowTies_ || (drawingHeld_ && flipY_);  // rows counted from the bottom
  return (plainY - tieY) * (windowRows ? -1.0f : 1.0f);
}

void GLDevice::UploadUniforms(const Program& p, bool matrices) {
  if (matrices) glUniformMatrix4fv(p.matrices, 5, GL_FALSE, &matrices_[0][0]);
  const float w = viewport_.width > 0 ? static_cast<float>(viewport_.width) : 1.0f;
  const float h = viewport_.height > 0 ? static_cast<float>(viewport_.height) : 1.0f;
  // Half a pixel right and down, less the tie shift up and left (clip units are 2 / size a pixel).
  const float tieX = windowTies_ ? windowTieX_ : tieShiftX_;
  const float tieY = plainWay_ ? (windowTies_ ? windowPlainTieY_ : plainTieY_) : windowTies_ ? windowTieY_ : tieShiftY_;
  glUniform2f(p.pixelCentre, (1.0f - 2.0f * tieX) / w, (2.0f * tieY - 1.0f) / h);
  glUniform1i(p.flipY, flipNow_ ? 1 : 0);
  glUniform2f(p.sampleShift, 0.0f, SampleShiftY());
  const bool lighting = rs_[kDevRS_Lighting] != 0;
  glUniform1i(p.lighting, lighting ? 1 : 0);
  if (lighting) {
    float ambient[4];
    ColourOf(rs_[kDevRS_Ambient], ambient);
    glUniform4fv(p.ambient, 1, ambient);
    GLint on[8], type[8];
    float colour[8][4], position[8][3], direction[8][3], attenuation[8][4];
    for (int32_t i = 0; i < 8; ++i) {
      const DeviceLight& l = lights_[i];
      on[i] = lightOn_[i] ? 1 : 0;
      type[i] = l.type;
      std::memcpy(colour[i], l.diffuse, sizeof colour[i]);
      std::memcpy(position[i], l.position, sizeof position[i]);
      std::memcpy(direction[i], l.direction, sizeof direction[i]);
      attenuation[i][0] = l.attenuation[0];
      attenuation[i][1] = l.attenuation[1];
      attenuation[i][2] = l.attenuation[2];
      attenuation[i][3] = l.range;
    }
    glUniform1iv(p.lightOn, 8, on);
    glUniform1iv(p.lightType, 8, type);
    glUniform4fv(p.lightColour, 8, &colour[0][0]);
    glUniform3fv(p.lightPosition, 8, &position[0][0]);
    glUniform3fv(p.lightDirection, 8, &direction[0][0]);
    glUniform4fv(p.lightAttenuation, 8, &attenuation[0][0]);
  }
  glUniform1i(p.baseTexture, 0);
  glUniform1i(p.textured, textured_ && stageTexture_[0] != 0 ? 1 : 0);
  glUniform1i(p.alphaTest, rs_[kDevRS_AlphaTestEnable] != 0 ? 1 : 0);
  glUniform1i(p.alphaFunc, static_cast<GLint>(rs_[kDevRS_AlphaFunc]));
  glUniform1f(p.alphaRef, static_cast<float>(rs_[kDevRS_AlphaRef] & 0xFF));
  const bool fog = rs_[kDevRS_FogEnable] != 0;
  int32_t source = 0;
  if (fog) source = rs_[kDevRS_FogTableMode] != 0 ? 1 : rs_[kDevRS_FogVertexMode] != 0 ? 2 : 0;
  glUniform1i(p.fog, source != 0 ? 1 : 0);
  glUniform1i(p.fogSource, source);
  if (source != 0) {
    float c[4];
    ColourOf(rs_[kDevRS_FogColour], c);
    glUniform4fv(p.fogColour, 1, c);
    glUniform1f(p.fogStart, FloatOf(rs_[kDevRS_FogStart]));
    glUniform1f(p.fogEnd, FloatOf(rs_[kDevRS_FogEnd]));
  }
}

const Program* GLDevice::DefaultProgram() {
  uint32_t v = 0;
  if (rs_[kDevRS_ShadeMode] == 1 || (flatColour_ && !drawingHeld_)) v |= kVariantFlat;
  if (rs_[kDevRS_Lighting] != 0) v |= kVariantLighting;
  if (rs_[kDevRS_FogEnable] != 0) {
    if (rs_[kDevRS_FogTableMode] != 0) v |= kVariantFogDepth;
    else if (rs_[kDevRS_FogVertexMode] != 0) v |= kVariantFogRange;
  }
  if (rs_[kDevRS_AlphaTestEnable] != 0) v |= kVariantAlphaTest;
  if ((textured_ && stageTexture_[0] != 0) || drawingHeld_) v |= kVariantTextured;
  if (overClear_) v |= kVariantOverClear;
  if (SampleShiftY() != 0.0f) v |= kVariantSampleShift;
  return programCache_.Default(v);
}

void GLDevice::SetShaderConstantB(bool, uint32_t first, const int32_t* values, uint32_t count) {
  if (values == nullptr) return;
  // A boolean register holds one value.
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t reg[4] = {values[i] != 0 ? 1 : 0, 0, 0, 0};
    WriteRegisters(first + i, reg, 1, true);
  }
}

}  // namespace gldevice
